#pragma once

// The two text datagrams sent for every painted shot, each ending with carriage return and
// line feed. The label is the shot's time stamp: date "," time "." milliseconds.

#include <QByteArray>
#include <QString>

constexpr int kXyzDatagramMax = 256; // characters before the line end
constexpr int kRangeBearingDatagramMax = 512;

QString datagramLabel(const QString& date, const QString& time, const QString& milliseconds);

// "label,x,y,z" with three decimals each.
QByteArray xyzDatagram(const QString& label, double x, double y, double z);

// "label,pitch,roll,depth,range,bearing"; a bearing of 360 or more has 360 taken off once.
QByteArray rangeBearingDatagram(const QString& label, double averagePitch, double averageRoll, double depth,
                                double range, double bearing);
