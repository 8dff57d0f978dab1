// The floor of the test run's wall time: the run's 195,000,000 bit calls, in the run's order
// and loop shapes and with SetBit's signature, made into a function that does nothing.
// Everything else the run does (reports, interpretation) is left out.
#include "EmptySetBit.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr uint32_t kSelect = 1;
constexpr uint32_t kClock = 2;
constexpr uint32_t kData = 3;
constexpr uint32_t kUartLine = 6;
constexpr uint32_t kSamplesPerUartBit = 5;

void ClearBuffer(SampleBufferInfo info, uint8_t* buffer) {
    for (uint32_t sample = 0; sample < info.sampleCount; ++sample) {
        for (uint32_t channel = 0; channel < info.channelCount; ++channel) {
            EmptySetBit(info, buffer, channel, sample, 0);
        }
    }
}

void SetLine(SampleBufferInfo info, uint8_t* buffer, uint32_t channel, uint8_t level) {
    for (uint32_t sample = 0; sample < info.sampleCount; ++sample) {
        EmptySetBit(info, buffer, channel, sample, level);
    }
}

void WriteWord(SampleBufferInfo info, uint8_t* buffer, uint32_t start, uint32_t value) {
    for (uint32_t bit = 0; bit < 8; ++bit) {
        const uint8_t level = static_cast<uint8_t>((value >> (7 - bit)) & 1u);
        const uint32_t cell = start + 8 * bit;
        for (uint32_t sample = cell; sample < cell + 8; ++sample) {
            EmptySetBit(info, buffer, kSelect, sample, 0);
            EmptySetBit(info, buffer, kData, sample, level);
            EmptySetBit(info, buffer, kClock, sample, 0);
        }
        for (uint32_t sample = cell + 2; sample <= cell + 5; ++sample) {
            EmptySetBit(info, buffer, kClock, sample, 1);
        }
    }
}

void WriteFrame(SampleBufferInfo info, uint8_t* buffer, uint32_t start, uint32_t value) {
    uint32_t position = start;
    uint32_t ones = 0;
    for (uint32_t bit = 0; bit < 11; ++bit) {
        uint8_t level = bit == 10 ? 1 : 0;
        if (bit >= 1 && bit <= 8) {
            level = static_cast<uint8_t>((value >> (bit - 1)) & 1u);
            ones += level;
        } else if (bit == 9) {
            level = ones % 2 == 0 ? 1 : 0;
        }
        for (uint32_t end = position + kSamplesPerUartBit; position != end; ++position) {
            EmptySetBit(info, buffer, kUartLine, position, level);
        }
    }
}

} // namespace

int main() {
    const SampleBufferInfo info{1, 36, 5000000, 5, 0};
    auto* buffer = static_cast<uint8_t*>(std::malloc(size_t{5} * 5000000));
    ClearBuffer(info, buffer);
    SetLine(info, buffer, kClock, 0);
    SetLine(info, buffer, kSelect, 1);
    WriteWord(info, buffer, 4, 0xAA);
    WriteWord(info, buffer, 80, 0x00);
    WriteWord(info, buffer, 150, 0x7B);
    SetLine(info, buffer, kUartLine, 1);
    WriteFrame(info, buffer, 5, 0x00);
    WriteFrame(info, buffer, 65, 0xFF);
    WriteFrame(info, buffer, 125, 0x03);
    std::printf("%s\n", buffer != nullptr ? "done" : "no buffer");
    return 0;
}
