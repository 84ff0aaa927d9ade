#pragma once

#include <bitset>

// When failed captures end a part. Sporadic bad scans are skipped; only dense failures (a
// scanner or link that has gone bad) end it: `limit` failures within the last `window`
// captures. Per file instead counts every failure since the part began, however rare.
class CaptureFailures {
public:
    static constexpr int kWindow = 100; // captures
    enum class Rule { Dense, PerFile };

    explicit CaptureFailures(int limit, Rule rule = Rule::Dense);
    // One capture's outcome; true when the failures now end the part.
    bool add(bool failed);
    // A new part: the per-file rule starts counting again.
    void newPart();
    // Starts afresh (after a reconnect).
    void reset();
    // The failures that count now: within the window, or in this part.
    int count() const { return m_count; }
    Rule rule() const { return m_rule; }

private:
    int m_limit;
    Rule m_rule;
    std::bitset<kWindow> m_recent; // ring of the last captures: set = failed
    int m_next = 0;
    int m_count = 0;
};
