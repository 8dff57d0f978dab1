#include "synth/ClockedSerial.h"

#include "DecoderLibrary.h"

namespace {

constexpr uint32_t kSamplesPerBit = 8;
constexpr uint32_t kBitsPerWord = 8;
constexpr uint32_t kClockHighFirst = 2; // first sample of a bit cell with the clock high
constexpr uint32_t kClockHighLast = 5;  // last sample of a bit cell with the clock high

} // namespace

void ClearSampleBuffer(SampleBufferInfo info, uint8_t* buffer) {
    for (uint32_t sample = 0; sample < info.sampleCount; ++sample) {
        for (uint32_t channel = 0; channel < info.channelCount; ++channel) {
            SetBit(info, buffer, channel, sample, 0);
        }
    }
}

bool WriteClockedSerialByte(SampleBufferInfo info, ClockedSerialSettings settings, uint8_t* buffer,
                            uint32_t start, uint32_t value) {
    if (buffer == nullptr) {
        return false;
    }
    for (uint32_t bit = 0; bit < kBitsPerWord; ++bit) {
        const uint8_t level = static_cast<uint8_t>((value >> (kBitsPerWord - 1 - bit)) & 1u);
        const uint32_t cell = start + kSamplesPerBit * bit;
        for (uint32_t sample = cell; sample < cell + kSamplesPerBit; ++sample) {
            SetBit(info, buffer, settings.selectChannel, sample, 0);
            SetBit(info, buffer, settings.dataChannel, sample, level);
            SetBit(info, buffer, settings.clockChannel, sample, 0);
        }
        for (uint32_t sample = cell + kClockHighFirst; sample <= cell + kClockHighLast; ++sample) {
            SetBit(info, buffer, settings.clockChannel, sample, 1);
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
    for (uint32_t sample = 0; sample < info.sampleCount; ++sample) {
        SetBit(info, buffer, settings.clockChannel, sample, 0);
    }
    for (uint32_t sample = 0; sample < info.sampleCount; ++sample) {
        SetBit(info, buffer, settings.selectChannel, sample, 1);
    }
    WriteClockedSerialByte(info, settings, buffer, 4, 0xAA);
    WriteClockedSerialByte(info, settings, buffer, 80, 0x00);
    WriteClockedSerialByte(info, settings, buffer, 150, 0x7B);
    return true;
}
