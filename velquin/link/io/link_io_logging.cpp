/*
 * Defines the link I/O logging category, with warnings and above enabled by default.
 */
#include "link/io/link_io_logging.h"

Q_LOGGING_CATEGORY(lcLinkIo, "velquin.link.io", QtWarningMsg)
