#pragma once

#include <bitset>

// When failed captures end a part. Sporadic bad scans are skipped; only dense failures (a
// scanner or link that has gone bad) end it: `limit` failures within the last `window`
// captures. Per file instead counts every failure since the part began, however rare.
class CaptureFailures {
public:
    static constexpr int window = 100; // captures
    enum class Rule { Dense, PerFile };

    explicit CaptureFailures(int limit, Rule rule = Rule::Dense);
    // One capture's outcome; true when the failures now end the part.
    bool add(bool failed);
    // A new part: the per-file rule starts counting again.
    void newPart();
    // Starts afresh (after a reconnect).
    void reset();
    // The failures that count now: within the window, or in this part.
    int count() const { return count_; }
    Rule rule() const { return rule_; }

private:
    int limit_;
    Rule rule_;
    std::bitset<window> recent_; // ring of the last captures: set = failed
    int next_ = 0;
    int count_ = 0;
};
