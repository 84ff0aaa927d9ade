#include "byte_average.h"

ByteAverage::ByteAverage()
    : sum_(initialSample * static_cast<long long>(sampleCount)), average_(initialSample)
{
    samples_.fill(initialSample);
}

void ByteAverage::add(long long sample)
{
    sum_ += sample - samples_[oldest_];
    samples_[oldest_] = sample;
    oldest_ = (oldest_ + 1) % sampleCount;
    average_ = sum_ / static_cast<long long>(sampleCount);
}
