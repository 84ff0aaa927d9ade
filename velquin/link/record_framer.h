#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// Cuts the byte stream from the head into return records. A record starts at an accepted
// marker ("Y", one of "ABCD", "Q"), is as long as its marker says, carries the data-byte count
// of that length and ends in the head's end byte. A marker whose record disagrees is a false one
// (stray bytes or data that happen to spell it): it is dropped and the search goes on from the
// next marker after it, so a real record behind it is still found. Bytes that cannot start a
// record are dropped and counted, so stray bytes never end up inside a record.
//
// Holds at most one incomplete record (or the one or two bytes that may begin a marker) between
// calls, so its memory is bounded by the longest record kind plus what was appended last.
class RecordFramer {
public:
    // Adds bytes as they arrived.
    void append(const std::uint8_t* data, std::size_t size);

    // The next whole record with an accepted marker and agreeing fields, dropping the bytes in
    // front of it; empty when what is left is not a whole record. What is left then may start a
    // record, or is empty.
    std::optional<std::vector<std::uint8_t>> next();

    // Bytes held back as the start of a record whose rest has not arrived.
    std::size_t pendingBytes() const { return m_buffer.size() - m_start; }
    // Drops the held-back start (its tail is not coming); the bytes count as dropped.
    void discardPending();

    // Every byte dropped so far, for the diagnostics.
    std::uint64_t droppedBytes() const { return m_dropped; }

private:
    // Drops bytes up to the first position that begins, or may begin, an accepted marker.
    void skipToRecordStart();
    void compact();

    std::vector<std::uint8_t> m_buffer;
    std::size_t m_start = 0; // first byte not yet consumed
    std::uint64_t m_dropped = 0;
};
