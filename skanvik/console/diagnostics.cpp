/*
 * Sets the Qt logging filter rules: every category off, or only skanvik categories on.
 */
#include "diagnostics.h"

#include <QLoggingCategory>

void quietDiagnostics()
{
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
}

void showDiagnostics()
{
    QLoggingCategory::setFilterRules(QStringLiteral("skanvik.*=true"));
}
