#pragma once

#include <array>
#include <cstddef>

// Bytes per scan over the last 40 samples; starts as if 40 samples of 2000 had been seen.
class ByteAverage {
public:
    static constexpr std::size_t sampleCount = 40;
    static constexpr long long initialSample = 2000;

    ByteAverage();
    void add(long long sample);
    long long average() const { return average_; }

private:
    std::array<long long, sampleCount> samples_;
    std::size_t oldest_ = 0;
    long long sum_;
    long long average_;
};
