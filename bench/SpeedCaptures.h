// The two captures the speed figures are taken on, built directly in the library's bit layout
// (channel c of sample t is bit c mod 8 of byte t x bytesPerSample + c / 8), with the units
// they carry, and the set-up of the test run that decodes them.
#pragma once

#include "DecoderLibrary.h"
#include "TestSupport.h"
#include "run/RunSetup.h"

#include <chrono>
#include <cstdint>
#include <vector>

// One unit a capture carries, as its record must show it.
struct ExpectedUnit {
    uint32_t start;   // first sample of the unit
    uint32_t channel; // 1-based data line
    uint32_t value;   // the 8-bit word or frame value
};

struct SpeedCapture : TestCapture {
    std::vector<ExpectedUnit> units; // in record order: by start, UART (slot 1) first on ties
};

// The test run's capture, written by its own generators (MakeRunCapture): 36 channels,
// 5,000,000 samples of 5 bytes, three SPI words and three UART frames in the first 215
// samples, idle after them.
SpeedCapture MakeRunSpeedCapture();

// The same shape filled from end to end: SPI words (a bit every 8 samples, the clock high in
// the second half of each bit, select low over each word, 16 idle samples between words)
// and UART frames at 9600 baud (8 data bits, odd parity, one stop bit, one idle bit between
// frames) with pseudo-random values.
SpeedCapture MakeDenseSpeedCapture();

// Interpretation and retrieval as the test run's timed span makes them: the count, a buffer
// of that many that is not cleared first, the records; answers the record count and copies
// the records to `kept` when given. (The run's set-up: ApplyRunSetup in run/RunSetup.h.)
size_t InterpretAndFetchLikeTheRun(const SampleBufferInfo& info, const CaptureSettings& settings,
                                   const uint8_t* bytes,
                                   std::vector<DecodedRecord>* kept = nullptr);
// Empty when the records are exactly the capture's units (data records with two-digit hex
// values, the right starts and lines, nothing else), else what differs first.
std::vector<char> FirstMismatch(const SpeedCapture& capture,
                                const std::vector<DecodedRecord>& records);

// XOR of the buffer in 8-byte words: a plain sequential read of every byte, the measure the
// benchmarks set interpretation against.
uint64_t FoldWords(const std::vector<uint8_t>& bytes);

// The wall time of one call of `work`.
template <typename Work> double Milliseconds(Work&& work) {
    const auto begin = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin)
        .count();
}

// The middle value (the upper one of an even count).
double Median(std::vector<double> values);
