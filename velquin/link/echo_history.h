#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The last three echo lines: L0 oldest, L1 previous, L2 newest. Only the first 250 bytes of a
// line carry echoes; the rest keep whatever was copied with them.
class EchoHistory {
public:
    static constexpr std::size_t kLineSize = 640;
    using Line = std::array<std::uint8_t, kLineSize>;

    EchoHistory();

    // After a clear the next line seeds all three lines; otherwise L0 = L1, L1 = L2, L2 = line.
    void shift(const Line& line);
    // Zeroes the three lines and sets the first-shot flag.
    void clear();
    // Only sets the first-shot flag: the next shift seeds all three lines.
    void requestReseed() { m_firstShot = true; }

    const Line& line(int index) const { return m_lines[static_cast<std::size_t>(index)]; }
    const Line& oldest() const { return m_lines[0]; }
    const Line& previous() const { return m_lines[1]; }
    const Line& newest() const { return m_lines[2]; }
    bool firstShot() const { return m_firstShot; }

private:
    std::array<Line, 3> m_lines{};
    bool m_firstShot = true;
};
