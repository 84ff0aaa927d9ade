#pragma once

#include "runtime/ports/serial_ports.h"

#include <QStringList>

// What the operator is told when a serial port did not open, in the order it is shown.
// The orientation port: only refused settings are told; a missing or busy device is silent.
QStringList orientationPortTexts(CommPortFailure failure, int comNumber);
// The sonar port: refused settings first, then that the port is not available (always).
QStringList sonarPortTexts(CommPortFailure failure, int comNumber);
