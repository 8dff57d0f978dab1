// The sample excerpt: a window of the capture as rows of channel bits, read through IsSet.
#include "report/SampleExcerpt.h"

#include "DecoderLibrary.h"

#include <iostream>

namespace {

constexpr uint32_t kChannelsPerGroup = 8;

// The numbers of the view are shown like C's "%d" shows them: as signed 32-bit decimals.
int32_t AsSigned(uint32_t value) {
    return static_cast<int32_t>(value);
}

void PrintRow(const SampleBufferInfo& info, const uint8_t* buffer, uint32_t sample) {
    for (uint32_t channel = 0; channel < info.channelCount; ++channel) {
        if (channel % kChannelsPerGroup == 0 && channel != 0) {
            std::cout << '.';
        }
        std::cout << (IsSet(info, buffer, channel, sample) != 0 ? '1' : '0');
    }
    std::cout << "    \t t = " << AsSigned(sample) << "\n";
}

} // namespace

void PrintSampleExcerpt(SampleBufferInfo info, const uint8_t* buffer, uint32_t begin, uint32_t end,
                        uint32_t step) {
    if (end > info.sampleCount) {
        return;
    }
    std::cout << "\n\n------------------------------------\n"
              << " Sample-Ausschnitt:\n"
              << " Beginn :  " << AsSigned(begin) << "\n"
              << " Ende   :  " << AsSigned(end) << "\n"
              << " Channel:  " << AsSigned(info.channelCount) << "\n"
              << "------------------------------------\n";
    if (step == 0) {
        return; // a stride of 0 would show the first row forever
    }
    for (uint32_t sample = begin; sample < end;) {
        PrintRow(info, buffer, sample);
        if (end - sample <= step) {
            break; // the next row would lie at or past end, or wrap around 2^32
        }
        sample += step;
    }
}
