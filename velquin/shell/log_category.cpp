/*
 * Defines shell and view log categories; warnings and above shown by default.
 */
#include "shell/log_category.h"

Q_LOGGING_CATEGORY(lcShell, "velquin.shell", QtWarningMsg)
Q_LOGGING_CATEGORY(lcView, "velquin.view", QtWarningMsg)
