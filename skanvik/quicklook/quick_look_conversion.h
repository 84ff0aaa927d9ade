#pragma once

#include "scanlog/qlf_conversion.h"

// qlf-convert's picture: reads the scan log (.qlf or .qlf.zst) and writes the quick look as PNG.
ConversionResult convertToQuickLook(const QString& inputFile, const QString& outputFile);
