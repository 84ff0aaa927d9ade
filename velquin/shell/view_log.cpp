/*
 * Defines the lcView logging category, enabled from warnings up by default.
 */
#include "shell/view_log.h"

Q_LOGGING_CATEGORY(lcView, "velquin.view", QtWarningMsg)
