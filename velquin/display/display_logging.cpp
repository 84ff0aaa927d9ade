/*
 * Defines the display logging category; by default only warnings and more severe messages are
 * emitted.
 */
#include "display/display_logging.h"

Q_LOGGING_CATEGORY(lcDisplay, "velquin.display", QtWarningMsg)
