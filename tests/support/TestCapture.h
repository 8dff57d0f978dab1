// A capture built in memory for a test, and its lines set sample range by sample range.
#pragma once

#include "CaptureRecords.h"

#include <cstdint>
#include <random>
#include <vector>

// A capture and its settings; channel c of sample t is bit c % 8 of byte t x
// bytesPerSample + c / 8.
struct TestCapture {
    SampleBufferInfo info;
    CaptureSettings settings;
    std::vector<uint8_t> bytes;
};

// A line that is not given (0-based channels elsewhere).
inline constexpr uint32_t kNoLine = UINT32_MAX;

// The library's number of a 0-based line: line + 1, 0 for kNoLine.
inline uint32_t ChannelParameter(uint32_t line) {
    return line == kNoLine ? 0 : line + 1;
}

// All channels low.
TestCapture MakeCapture(uint32_t channelCount, uint32_t sampleCount, uint32_t sampleRate);

// Sets channel `channel` (0-based) to `level` on samples from ... to - 1.
void SetLevel(TestCapture& capture, uint32_t channel, uint32_t from, uint32_t to, bool level);
bool LevelOf(const TestCapture& capture, uint32_t channel, uint32_t sample);

// Sets `channel` to alternating levels, the first chosen at random, in runs of 1 ...
// `longestRun` samples up to the capture's end: a line of random traffic.
void SetRandomRuns(TestCapture& capture, uint32_t channel, uint32_t longestRun,
                   std::mt19937& random);
