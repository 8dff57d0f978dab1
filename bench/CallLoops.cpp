#include "CallLoops.h"

void ClearSamples(SetBitFunction setBit, SampleBufferInfo info, uint8_t* buffer, uint32_t first,
                  uint32_t count) {
    for (uint32_t sample = first; sample < first + count; ++sample) {
        for (uint32_t channel = 0; channel < info.channelCount; ++channel) {
            setBit(info, buffer, channel, sample, 0);
        }
    }
}
