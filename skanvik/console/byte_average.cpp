/*
 * Keeps a running mean of the last 40 bytes-per-scan samples in a ring buffer, updating the sum by
 * swapping out the oldest sample rather than re-adding all forty.
 */
#include "byte_average.h"

ByteAverage::ByteAverage()
    : m_sum(kInitialSample * static_cast<long long>(kSampleCount)), m_average(kInitialSample)
{
    m_samples.fill(kInitialSample);
}

void ByteAverage::add(long long sample)
{
    m_sum += sample - m_samples[m_oldest];
    m_samples[m_oldest] = sample;
    m_oldest = (m_oldest + 1) % kSampleCount;
    m_average = m_sum / static_cast<long long>(kSampleCount);
}
