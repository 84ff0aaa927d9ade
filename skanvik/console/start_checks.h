#pragma once

#include <QString>

// Checks made before connecting, for what no retry can mend. Each returns the reason for the
// operator, or an empty text when all is well.

// The folder exists, is a folder, and a file can be created in it (asked by creating one, so
// a read-only mount or missing permission shows even for root).
QString outputFolderProblem(const QString& folder);

// An IPv4 address in dotted form, or a host name that resolves to one; `address` receives the
// dotted form.
QString ipv4AddressProblem(const QString& host, QString* address);
