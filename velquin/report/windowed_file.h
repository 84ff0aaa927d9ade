#pragma once

#include <QFile>
#include <QIODevice>

// A read-only view of a file that serves reads and seeks from a 1 MiB window and
// reads the file a window at a time: the record reader asks for each record's parts
// with a seek and a read, which on the file itself are system calls each.
class WindowedFile : public QIODevice {
public:
    explicit WindowedFile(QFile* file) : file_(file) {}

    bool open(OpenMode mode) override;
    bool isSequential() const override { return false; }
    qint64 size() const override { return size_; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    static constexpr qint64 kWindow = 1 << 20; // bytes

    QFile* file_;
    qint64 size_ = 0;
    QByteArray window_;
    qint64 windowStart_ = 0;
};
