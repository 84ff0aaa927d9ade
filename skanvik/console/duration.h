#pragma once

#include <QString>

// "[[[[1m]:1h]:1d]:1w]": components separated by ":", each a number with an optional unit
// m, h, d or w (minutes when none). A component that does not convert counts 0 minutes.
qint64 parseDurationMinutes(const QString& text);

// Whether at least one component of the text converts by the rules above; a duration none of
// whose components converts ("abc", "1.5h", "1h30m") is a typo, not "no limit".
bool durationConverts(const QString& text);
