#pragma once

#include <QIcon>

// The toolbar pictures, drawn rather than loaded so the program needs no image files.
QIcon toolbarIcon(int commandId);
