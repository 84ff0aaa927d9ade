#pragma once

#include <array>
#include <cstddef>

// Bytes per scan over the last 40 samples; starts as if 40 samples of 2000 had been seen.
class ByteAverage {
public:
    static constexpr std::size_t kSampleCount = 40;
    static constexpr long long kInitialSample = 2000;

    ByteAverage();
    void add(long long sample);
    long long average() const { return m_average; }

private:
    std::array<long long, kSampleCount> m_samples;
    std::size_t m_oldest = 0;
    long long m_sum;
    long long m_average;
};
