/*
 * Defines lcDocumentIo as velquin.document.io, showing warnings and above by default.
 */
#include "runtime/ports/document_io_logging.h"

Q_LOGGING_CATEGORY(lcDocumentIo, "velquin.document.io", QtWarningMsg)
