// Dense captures of the protocols beyond the test run's, each with its slot set-up, its
// ground truth and its speed target. Each protocol adds its captures from a file of its own
// (bench/<Protocol>Captures.cpp) and one line in ProtocolBenchmark.cpp.
#pragma once

#include "DecoderLibrary.h"

#include <cstdint>
#include <string>
#include <vector>

// One decoded unit as its record must show it.
struct ExpectedRecord {
    uint8_t type;      // QUOR_RECORD_*
    uint8_t channel;   // 1-based
    std::string value; // value text in the capture's display format
    uint32_t start;
    uint32_t length; // nLength
};

struct ProtocolCapture {
    const char* name;
    double targetRatio; // interpretation + retrieval in at most this many plain reads
    SampleBufferInfo info;
    CaptureSettings settings;
    std::vector<uint8_t> bytes;
    // Sets up the slots for this capture, from an empty library set-up.
    void (*configure)();
    std::vector<ExpectedRecord> expected; // every record, in retrieval order
};

// A capture of `channelCount` channels (the test run's 5-byte samples for up to 40) and
// `sampleCount` samples, all bits clear.
ProtocolCapture MakeProtocolCapture(const char* name, double targetRatio, uint32_t sampleCount,
                                    uint32_t sampleRate, void (*configure)());

// Sets channel `channel` (0-based) to `level` on samples from ... to - 1.
void SetLevels(ProtocolCapture& capture, uint32_t channel, uint32_t from, uint32_t to, bool level);

// Empty when the records are exactly the expected ones, else what differs first.
std::string FirstDifference(const ProtocolCapture& capture,
                            const std::vector<DecodedRecord>& records);
