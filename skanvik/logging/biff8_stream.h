#pragma once

#include <QByteArray>

class XlsWorkbook;

// The BIFF8 record stream of a workbook: globals, shared strings, then one substream per sheet.
QByteArray buildBiff8Stream(const XlsWorkbook& book);
