// The clocked serial generator: the buffer cleared, then clock, data and select written bit
// by bit through SetBit.
#include "synth/ClockedSerial.h"

#include "DecoderLibrary.h"

namespace {

constexpr uint32_t kSamplesPerBit = 8;
constexpr uint32_t kBitsPerWord = 8;
constexpr uint32_t kClockHighFirst = 2; // first sample of a bit cell with the clock high
constexpr uint32_t kClockHighLast = 5;  // last sample of a bit cell with the clock high

} // namespace

// The loops below copy the description and their bounds to locals once: read from the
// parameter instead, GCC rebuilds its stack copy piecewise on every iteration, and each call
// then stalls on a load that store forwarding cannot serve.

void ClearSampleBuffer(SampleBufferInfo info, uint8_t* buffer) {
    const SampleBufferInfo description = info;
    const uint32_t sampleCount = info.sampleCount;
    const uint32_t channelCount = info.channelCount;
    for (uint32_t sample = 0; sample < sampleCount; ++sample) {
        for (uint32_t channel = 0; channel < channelCount; ++channel) {
            SetBit(description, buffer, channel, sample, 0);
        }
    }
}

bool WriteClockedSerialByte(SampleBufferInfo info, ClockedSerialSettings settings, uint8_t* buffer,
                            uint32_t start, uint32_t value) {
    if (buffer == nullptr) {
        return false;
    }
    const SampleBufferInfo description = info;
    const uint32_t select = settings.selectChannel;
    const uint32_t data = settings.dataChannel;
    const uint32_t clock = settings.clockChannel;
    for (uint32_t bit = 0; bit < kBitsPerWord; ++bit) {
        const uint8_t level = static_cast<uint8_t>((value >> (kBitsPerWord - 1 - bit)) & 1u);
        const uint32_t cell = start + kSamplesPerBit * bit;
        for (uint32_t sample = cell; sample < cell + kSamplesPerBit; ++sample) {
            SetBit(description, buffer, select, sample, 0);
            SetBit(description, buffer, data, sample, level);
            SetBit(description, buffer, clock, sample, 0);
        }
        for (uint32_t sample = cell + kClockHighFirst; sample <= cell + kClockHighLast; ++sample) {
            SetBit(description, buffer, clock, sample, 1);
        }
    }
    return true;
}

bool GenerateClockedSerialPattern(SampleBufferInfo info, ClockedSerialSettings settings,
                                  uint8_t* buffer) {
    if (buffer == nullptr) {
        return false;
    }
    ClearSampleBuffer(info, buffer);
    const SampleBufferInfo description = info;
    const uint32_t sampleCount = info.sampleCount;
    const uint32_t clock = settings.clockChannel;
    const uint32_t select = settings.selectChannel;
    for (uint32_t sample = 0; sample < sampleCount; ++sample) {
        SetBit(description, buffer, clock, sample, 0);
    }
    for (uint32_t sample = 0; sample < sampleCount; ++sample) {
        SetBit(description, buffer, select, sample, 1);
    }
    WriteClockedSerialByte(info, settings, buffer, 4, 0xAA);
    WriteClockedSerialByte(info, settings, buffer, 80, 0x00);
    WriteClockedSerialByte(info, settings, buffer, 150, 0x7B);
    return true;
}
