#include "RunFloorCalls.h"

#include "EmptySetBit.h"

namespace {

constexpr uint32_t kData = 3;
constexpr uint32_t kSamplesPerUartBit = 5;

} // namespace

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
            EmptySetBit(info, buffer, kFloorSelect, sample, 0);
            EmptySetBit(info, buffer, kData, sample, level);
            EmptySetBit(info, buffer, kFloorClock, sample, 0);
        }
        for (uint32_t sample = cell + 2; sample <= cell + 5; ++sample) {
            EmptySetBit(info, buffer, kFloorClock, sample, 1);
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
            EmptySetBit(info, buffer, kFloorUartLine, position, level);
        }
    }
}
