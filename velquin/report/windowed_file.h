#pragma once

#include <QFile>
#include <QIODevice>

// A read-only view of a file that serves reads and seeks from a 1 MiB window and
// reads the file a window at a time: the record reader asks for each record's parts
// with a seek and a read, which on the file itself are system calls each.
class WindowedFile : public QIODevice {
public:
    explicit WindowedFile(QFile* file) : m_file(file) {}

    bool open(OpenMode mode) override;
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    static constexpr qint64 kWindow = 1 << 20; // bytes

    QFile* m_file;
    qint64 m_size = 0;
    QByteArray m_window;
    qint64 m_windowStart = 0;
};
