/*
 * Defines the lcLinkIo category "velquin.link.io", on from warnings up by default.
 */
#include "runtime/live/log_category.h"

Q_LOGGING_CATEGORY(lcLinkIo, "velquin.link.io", QtWarningMsg)
