/*
 * Defines the display logging category; by default only warnings and more severe messages are
 * emitted.
 */
#include "display/log_category.h"

Q_LOGGING_CATEGORY(lcDisplay, "velquin.display", QtWarningMsg)
