#pragma once

#include <QDateTime>
#include <QString>

// The time stamp texts stored in every sonar data file record and used to name recordings.
struct TimeStamp {
    QString date;         // "05-JAN-2026"
    QString time;         // "10:15:30"
    QString milliseconds; // "042"
    QString fileName;     // "05JAN2026-101530", without extension
};

// Upper-case three-letter month name, 1 = "JAN" .. 12 = "DEC"; empty outside that range.
QString monthAbbreviation(int month);

TimeStamp makeTimeStamp(const QDateTime& localTime);
