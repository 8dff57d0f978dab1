// The run's clear loop over any SetBit-shaped function (CallLoops.h).
#include "CallLoops.h"

// The description and the bounds are copied to locals once, as in the test program's
// generators: read from the parameter inside the loop, GCC 12 rebuilds its stack copy on
// every iteration and each call stalls on store forwarding.
void ClearSamples(SetBitFunction setBit, SampleBufferInfo info, uint8_t* buffer, uint32_t first,
                  uint32_t count) {
    const SampleBufferInfo description = info;
    const uint32_t channelCount = info.channelCount;
    const uint32_t end = first + count;
    for (uint32_t sample = first; sample < end; ++sample) {
        for (uint32_t channel = 0; channel < channelCount; ++channel) {
            setBit(description, buffer, channel, sample, 0);
        }
    }
}
