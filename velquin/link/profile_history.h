#pragma once

#include <array>

// (raw profile range, head angle) of the last three shots. e2 is the current shot, e1 the
// previous, e0 two shots back: the profile point is drawn from e0. The fourth slot is never
// written; each push moves e1 to e0, e2 to e1 and e3 to e2 before e2 takes the new pair.
class ProfileHistory {
public:
    struct Entry {
        double rawRange = 0.0; // 0.0005 m counts
        double angle = 0.0;    // degrees
    };

    void push(double rawRange, double angle);
    void clear() { m_entries = {}; }

    const Entry& entry(int index) const { return m_entries[static_cast<std::size_t>(index)]; }
    const Entry& twoShotsBack() const { return m_entries[0]; }
    const Entry& current() const { return m_entries[2]; }

private:
    std::array<Entry, 4> m_entries{};
};
