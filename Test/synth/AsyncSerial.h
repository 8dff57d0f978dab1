// The asynchronous serial test line: idle high, frames of a start bit, eight data bits
// (least significant first), an optional parity bit and stop bits, timed from the capture's
// sample rate and the line's baud rate. Every bit goes through the library's SetBit.
#pragma once

#include "CaptureRecords.h"

#include <cstdint>

enum : uint32_t {
    kParityNone = 1,
    kParityOdd = 2,
    kParityEven = 3,
    kParityMark = 4, // always 1
    kParitySpace = 5 // always 0; any other mode also writes a 0 parity bit
};

// Six 32-bit words, passed by value.
struct AsyncSerialSettings {
    int32_t lineChannel; // from 0
    uint32_t baudRate;   // bits per second
    int32_t dataBits;    // not read: frames always carry eight data bits
    uint32_t parityMode; // kParity*
    uint32_t unusedWord5;
    float stopBits; // fractions allowed; 0 or less writes no stop sample
};

static_assert(sizeof(AsyncSerialSettings) == 24, "AsyncSerialSettings is six words");

// Writes one frame of value (modulo 256) from sample start on, sampleRate / baudRate whole
// samples per bit. A baud rate of 0 or above the sample rate writes no sample at all.
// Answers false, writing nothing, when the buffer is missing.
bool WriteAsyncSerialFrame(SampleBufferInfo info, CaptureSettings capture,
                           AsyncSerialSettings settings, uint8_t* buffer, uint32_t start,
                           uint32_t value);

// Sets the line to 1 on every sample, then writes the frames 0x00 at sample 5, 0xFF at 65
// and 0x03 at 125. Answers false, writing nothing, when the buffer is missing.
bool GenerateAsyncSerialPattern(SampleBufferInfo info, CaptureSettings capture,
                                AsyncSerialSettings settings, uint8_t* buffer);
