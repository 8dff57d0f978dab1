// The asynchronous serial generator: frames written bit by bit through SetBit at the exact
// bit times of the line's baud rate.
#include "synth/AsyncSerial.h"

#include "DecoderLibrary.h"

#include <cstdint>

namespace {

constexpr uint32_t kDataBits = 8;

// Stop samples: the exact samples per bit times the float stop bit count, multiplied in
// double precision (the float is widened, never rounded) and truncated toward zero. NaN and
// products of 0 or less give none; a product beyond the 32-bit range is clamped instead of
// converted (which would be undefined).
int32_t StopSampleCount(uint32_t samplesPerBit, float stopBits) {
    const double product = static_cast<double>(samplesPerBit) * static_cast<double>(stopBits);
    if (!(product > 0.0)) {
        return 0;
    }
    if (product >= static_cast<double>(INT32_MAX)) {
        return INT32_MAX;
    }
    return static_cast<int32_t>(product);
}

// The parity bit after a byte with `ones` ones, or 0 for modes that do not define one.
uint8_t ParityLevel(uint32_t parityMode, uint32_t ones) {
    const bool evenOnes = ones % 2 == 0;
    const bool high = (parityMode == kParityOdd && evenOnes) ||
                      (parityMode == kParityEven && !evenOnes) || parityMode == kParityMark;
    return high ? 1 : 0;
}

} // namespace

bool WriteAsyncSerialFrame(SampleBufferInfo info, CaptureSettings capture,
                           AsyncSerialSettings settings, uint8_t* buffer, uint32_t start,
                           uint32_t value) {
    if (buffer == nullptr) {
        return false;
    }
    if (settings.baudRate == 0) {
        return true; // no bit time: nothing can be written
    }
    const uint32_t samplesPerBit = capture.sampleRate / settings.baudRate;
    // The description copied once, as in the clocked pattern's loops (see there).
    const SampleBufferInfo description = info;
    const uint32_t line = static_cast<uint32_t>(settings.lineChannel);
    uint32_t position = start;

    for (uint32_t end = position + samplesPerBit; position != end; ++position) {
        SetBit(description, buffer, line, position, 0);
    }
    uint32_t ones = 0;
    for (uint32_t bit = 0; bit < kDataBits; ++bit) {
        const uint8_t level = static_cast<uint8_t>((value >> bit) & 1u);
        ones += level;
        for (uint32_t end = position + samplesPerBit; position != end; ++position) {
            SetBit(description, buffer, line, position, level);
        }
    }
    if (settings.parityMode != kParityNone) {
        const uint8_t parity = ParityLevel(settings.parityMode, ones);
        for (uint32_t end = position + samplesPerBit; position != end; ++position) {
            SetBit(description, buffer, line, position, parity);
        }
    }
    const int32_t stopSamples = StopSampleCount(samplesPerBit, settings.stopBits);
    for (int32_t written = 0; written < stopSamples; ++written, ++position) {
        SetBit(description, buffer, line, position, 1);
    }
    return true;
}

bool GenerateAsyncSerialPattern(SampleBufferInfo info, CaptureSettings capture,
                                AsyncSerialSettings settings, uint8_t* buffer) {
    if (buffer == nullptr) {
        return false;
    }
    const SampleBufferInfo description = info;
    const uint32_t sampleCount = info.sampleCount;
    const uint32_t line = static_cast<uint32_t>(settings.lineChannel);
    for (uint32_t sample = 0; sample < sampleCount; ++sample) {
        SetBit(description, buffer, line, sample, 1);
    }
    WriteAsyncSerialFrame(info, capture, settings, buffer, 5, 0x00);
    WriteAsyncSerialFrame(info, capture, settings, buffer, 65, 0xFF);
    WriteAsyncSerialFrame(info, capture, settings, buffer, 125, 0x03);
    return true;
}
