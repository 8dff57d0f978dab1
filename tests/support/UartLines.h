// UART frames written into a capture at the exact bit times of a baud rate, with faults on
// demand, and the interpreter's parameters for them.
#pragma once

#include "DecoderLibrary.h"
#include "TestCapture.h"

#include <cstdint>

inline constexpr uint32_t kUartInterpreterNumber = 6;

struct UartFormat {
    uint32_t baud;
    uint32_t dataBits;   // 2 ... 9
    uint32_t parity;     // 1 none, 2 odd, 3 even, 4 mark, 5 space
    uint32_t stopHalves; // 0 none, 1 = 0.5, 2 = 1, 3 = 1.5, 4 = 2
};

enum UartFault : uint32_t {
    kNoFault = 0,
    kWrongParity = 1, // the parity bit inverted
    kLowStop = 2,     // the last stop bit (or half) low
};

// The sample at which half bit `halves` of a frame at `start` begins:
// start + floor(halves x sampleRate / (2 x baud)), the exact bit time spread over samples.
uint32_t UartBoundary(const TestCapture& capture, uint32_t baud, uint32_t start, uint32_t halves);

// Writes one frame on an idle-high line and answers the sample after its last stop half.
// Stop halves count as half a bit each.
uint32_t WriteUartFrame(TestCapture& capture, uint32_t channel, const UartFormat& format,
                        uint32_t start, uint32_t value, UartFault fault = kNoFault);

// Samples from a frame's start to its last sample, inclusive: ceil(bits x rate / baud).
uint32_t UartFrameLength(const TestCapture& capture, const UartFormat& format);

// The selection of `baud` in the interpreter's baud rate list (0 when not listed).
uint32_t BaudSelection(uint32_t baud);

// Sets the UART parameters: channels 0-based (kNoLine for none).
void ConfigureUart(uint32_t rx, uint32_t tx, const UartFormat& format,
                   uint32_t displayFormat = QUOR_FORMAT_HEX);
