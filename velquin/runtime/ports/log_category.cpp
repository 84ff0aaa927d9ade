/*
 * Defines the lcDocumentIo category, logging at warning level and above by default.
 */
#include "runtime/ports/log_category.h"

Q_LOGGING_CATEGORY(lcDocumentIo, "velquin.document.io", QtWarningMsg)
