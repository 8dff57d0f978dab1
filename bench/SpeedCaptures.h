// The two captures the speed figures are taken on, built directly in the library's bit layout
// (channel c of sample t is bit c mod 8 of byte t x bytesPerSample + c / 8), with the units
// they carry, and the set-up of the test run that decodes them.
#pragma once

#include "DecoderLibrary.h"

#include <cstdint>
#include <vector>

// One unit a capture carries, as its record must show it.
struct ExpectedUnit {
    uint32_t start;   // first sample of the unit
    uint32_t channel; // 1-based data line
    uint32_t value;   // the 8-bit word or frame value
};

struct SpeedCapture {
    SampleBufferInfo info;
    CaptureSettings settings;
    std::vector<uint8_t> bytes;
    std::vector<ExpectedUnit> units; // in record order: by start, UART (slot 1) first on ties
};

// The test run's capture: 36 channels, 5,000,000 samples of 5 bytes, three SPI words and
// three UART frames in the first 215 samples, idle after them.
SpeedCapture MakeRunCapture();

// The same shape filled from end to end: SPI words (a bit every 8 samples, the clock high in
// the second half of each bit, select low over each word, 16 idle samples between words)
// and UART frames at 9600 baud (8 data bits, odd parity, one stop bit, one idle bit between
// frames) with pseudo-random values.
SpeedCapture MakeDenseCapture();

// The test run's set-up: SPI in slot 2 (colour 6) on clock 3, MOSI 4 and select 2, mode 0,
// MSB first; UART in slot 1 (colour 7) on line 7, 9600 baud, 8 data bits, odd parity, one
// stop bit; hex values. Made through the given calls, by default the linked library's
// (a comparison of two builds passes each build's own).
void ApplyRunSetup(
    decltype(&QUOR_EXP_setInterpreter) setInterpreter = QUOR_EXP_setInterpreter,
    decltype(&QUOR_EXP_setConfiguration) setConfiguration = QUOR_EXP_setConfiguration);

// Interprets the capture and fetches its records: count, then a buffer of exactly that many.
std::vector<DecodedRecord> InterpretAndFetch(const SpeedCapture& capture);

// The same as the test run's timed span does it, into a buffer that is not cleared first;
// answers the record count.
size_t InterpretAndFetchLikeTheRun(const SpeedCapture& capture);

// Empty when the records are exactly the capture's units (data records with two-digit hex
// values, the right starts and lines, nothing else), else what differs first.
std::vector<char> FirstMismatch(const SpeedCapture& capture,
                                const std::vector<DecodedRecord>& records);
