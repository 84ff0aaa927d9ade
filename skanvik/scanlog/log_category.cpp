/*
 * Defines the scanLog category under the name skanvik.logging.
 */
#include "scanlog/log_category.h"

Q_LOGGING_CATEGORY(scanLog, "skanvik.logging")
