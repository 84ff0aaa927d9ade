/*
 * Defines the logging category zsdLog named skanvik.zsd, enabled from warnings up.
 */
#include "zsd/log_category.h"

Q_LOGGING_CATEGORY(zsdLog, "skanvik.zsd", QtWarningMsg)
