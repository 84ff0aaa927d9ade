#pragma once

#include <QString>

// A new version of a file, written beside it under a temporary name that keeps the ending and
// put in its place by one rename when complete. A run that fails or is refused leaves any old
// file, and every other name linked to it, as it was.
class StagedOutput {
public:
    explicit StagedOutput(const QString& target);
    ~StagedOutput(); // removes the temporary file unless committed
    StagedOutput(const StagedOutput&) = delete;
    StagedOutput& operator=(const StagedOutput&) = delete;

    // Creates the empty temporary file; false: errorString.
    bool create();
    QString path() const { return staging_; }
    // Replaces the target; false: errorString, and the target is untouched.
    bool commit();
    QString errorString() const { return error_; }

private:
    QString target_;
    QString staging_;
    QString error_;
    bool committed_ = false;
};
