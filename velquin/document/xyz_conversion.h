#pragma once

#include "document/output_files.h"
#include "document/profile_point.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>

// A profile point in metres across the pipe section.
struct XyzPoint {
    float x = 0;              // m, to the right of the head on the image
    float y = 0;              // m
    float z = 0;              // m, external depth
    float correctedRange = 0; // m, range after the sound-speed correction
    double angle = 0;         // degrees, the point's head angle as handed over
};

// The point's coordinates: angle turned so 90 degrees lies on +x, pixels back to
// metres at the shot's zoom and range, corrected for the speed of sound.
XyzPoint xyzForProfilePoint(const ProfilePoint& point, float depth);

// Time stamp label of an XYZ line: date, a tab, time, a point and the milliseconds.
QByteArray xyzLabel(const QString& date, const QString& time, const QString& milliseconds);
// One line of an XYZ file, ending in carriage return and line feed like the files
// the field software has always produced.
QByteArray xyzLine(const QByteArray& label, const XyzPoint& point);
// The XYZ file belonging to a sonar data file: its path with the last three
// characters replaced by "xyz".
QString xyzFileName(const QString& playbackPath);

// The XYZ file of a running conversion. Lines go to a temporary file beside the named one,
// which replaces the named file only when the conversion is finished or closed; until then an
// older file of that name, or a file it is a link to, stays as it was; a link is replaced by the
// new file, never written through. A device, FIFO or folder under the name is refused.
class XyzConversion {
public:
    // Starts the file; false with errorString() on failure.
    bool create(const QString& path);
    bool isOpen() const { return m_file.isOpen(); }
    // Appends one line. False when the file is not open, or the line could not be written:
    // then failed() holds, every later line is refused, finish() leaves the named file as it
    // was, and errorString() gives the system's reason.
    bool writeLine(const QByteArray& label, const XyzPoint& point);
    // Puts the lines in place under the file's name; false (with errorString()) when they
    // could not all be written.
    bool finish();
    // Ends the conversion early keeping the lines written so far.
    void close() { finish(); }
    // Ends the conversion leaving the named file as it was.
    void discard();
    bool failed() const { return m_failed; }
    QString fileName() const { return m_file.fileName(); }
    QString errorString() const { return m_error; }
    qint64 linesWritten() const { return m_lines; }

private:
    StagedFile m_file;
    qint64 m_lines = 0;
    qint64 m_bytes = 0; // of whole lines
    bool m_failed = false;
    QString m_error;
};

// The document's profile point output: every painted shot's point becomes metric
// coordinates, an XYZ line while a conversion runs (playback only), and whatever the
// point hook (the UDP datagrams) makes of it. Called on the painting thread; the
// hook must hand work for other threads over itself.
class ProfilePointOutput : public ProfilePointSink {
public:
    using PointHook = std::function<void(const ProfilePoint&, const XyzPoint&)>;

    // The conversion to write into; null when none runs (always null in real time).
    void setConversion(XyzConversion* conversion) { m_conversion = conversion; }
    XyzConversion* conversion() const { return m_conversion; }
    // Time stamp label of the record being played; set before the record's shot.
    void setLabel(const QByteArray& label) { m_label = label; }
    // External depth (m); 0 until the orientation sensor supplies one.
    void setDepth(float depth) { m_depth.store(depth); }
    void setPointHook(PointHook hook) { m_hook = std::move(hook); }

    void profilePoint(const ProfilePoint& point) override;
    const XyzPoint& lastPoint() const { return m_last; }

private:
    XyzConversion* m_conversion = nullptr;
    QByteArray m_label;
    std::atomic<float> m_depth{0.0f};
    PointHook m_hook;
    XyzPoint m_last;
};
