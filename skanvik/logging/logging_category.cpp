/*
 * Defines the scanLog logging category under the name skanvik.logging.
 */
#include "logging/logging_category.h"

Q_LOGGING_CATEGORY(scanLog, "skanvik.logging")
