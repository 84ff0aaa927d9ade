/*
 * Defines the console's logging category, enabled for warnings and worse.
 */
#include "log_category.h"

Q_LOGGING_CATEGORY(consoleLog, "skanvik.console", QtWarningMsg)
