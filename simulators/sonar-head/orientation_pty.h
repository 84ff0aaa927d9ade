#pragma once

// The orientation sensor's serial line, played by a pseudo-terminal whose serial side is
// reachable through a symlink (what VELQUIN_COM<n> names).

#include <QByteArray>
#include <QString>

namespace sim {

class OrientationPty {
public:
    explicit OrientationPty(QString linkPath);
    ~OrientationPty();
    OrientationPty(const OrientationPty&) = delete;
    OrientationPty& operator=(const OrientationPty&) = delete;

    bool open(QString* error);
    // Bytes nobody is there to read are lost, as on a real line: with no client holding the
    // serial side open, or with its input queue full, the sentence is dropped.
    void send(const QByteArray& sentence);

private:
    QString m_linkPath;
    int m_master = -1;
    bool m_linked = false;
};

} // namespace sim
