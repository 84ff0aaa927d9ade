/*
 * Defines the vqk reader's logging category, enabled from warnings upward.
 */
#include "document/log_category.h"

Q_LOGGING_CATEGORY(lcVqkReader, "velquin.document.vqk", QtWarningMsg)
