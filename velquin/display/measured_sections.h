#pragma once

// The figures library's run, for code that also sees Qt's keywords: the run has a member
// named emit, which Qt's keyword macro of that name would erase. The keywords are defined first:
// Qt's headers guard them, so a definition made between push and pop would be lost.
#include <QObject>

#pragma push_macro("emit")
#undef emit
#include "document/pipe_run.h"
#pragma pop_macro("emit")
