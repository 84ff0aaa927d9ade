#pragma once

#include "link/return_record.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// Cuts the byte stream from the head into return records. A record starts at an accepted
// marker ("Y", one of "ABCD", "Q"), is as long as its marker says and ends in the head's end
// byte. A marker whose record does not end so is a false one (stray bytes or data that happen to
// spell it): it is dropped and the search goes on from the next marker after it, so a real
// record behind it is still found. Bytes that cannot start a record are dropped and counted, so
// stray bytes never end up inside a record. The data-byte count is the head's to choose (heads
// send other counts than the length implies): it never refuses a record, it only decides
// between a waiting start and a whole record behind it.
//
// The end byte is expected to be return_record::kEndByte, but that value is ours, not the
// head's documented one: a head that ends its replies otherwise would lose every record. So when
// kAdoptAfter records in a row agree in everything but the end byte, end exactly where the bytes
// do (a reply, not a tear) and share one end byte, that byte becomes the expected one.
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

    // The end byte records must carry.
    std::uint8_t endByte() const { return m_endByte; }
    static constexpr int kAdoptAfter = 3;

private:
    // Drops bytes up to the first position that begins, or may begin, an accepted marker.
    void skipToRecordStart();
    void compact();
    // Whether a whole record with the end byte starts after the current, incomplete start and
    // should be taken instead of waiting for the start's tail.
    bool wholeRecordBehindStart() const;
    // Whether the header at start carries the data-byte count of its marker's length.
    static bool countFitsLength(const std::uint8_t* start, std::size_t size);
    // Whether a record of this length from the current start ends where a reply would.
    bool endsAReply(std::size_t length) const;
    void noteOtherEndByte(std::uint8_t byte);

    std::vector<std::uint8_t> m_buffer;
    std::size_t m_start = 0; // first byte not yet consumed
    std::uint64_t m_dropped = 0;
    std::uint8_t m_endByte = return_record::kEndByte;
    int m_otherEndRun = 0;           // whole replies in a row refused only for their end byte
    std::uint8_t m_otherEndByte = 0; // the end byte they share
};
