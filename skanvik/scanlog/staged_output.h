#pragma once

#include <QString>

// A new version of a file, written beside it under a temporary name that keeps the ending and
// put in its place by one rename when complete. A run that fails or is refused leaves any old
// file, and every other name linked to it, as it was. The output is always a regular file of its
// own: a link under the name is replaced as a name (the file it points at keeps its bytes), and a
// device, FIFO, socket or folder under the name is refused.
class StagedOutput {
public:
    explicit StagedOutput(const QString& target);
    ~StagedOutput(); // removes the temporary file unless committed
    StagedOutput(const StagedOutput&) = delete;
    StagedOutput& operator=(const StagedOutput&) = delete;

    // Why nothing may be written under target ("it is a FIFO, not a regular file"); empty when
    // it is free, a regular file or a link.
    static QString refusal(const QString& target);

    // Creates the empty temporary file; false: errorString (the refusal above, or the system's).
    bool create();
    QString path() const { return m_staging; }
    // Replaces the target; false: errorString, and the target is untouched.
    bool commit();
    QString errorString() const { return m_error; }

private:
    QString m_target;
    QString m_staging;
    QString m_error;
    bool m_committed = false;
};
