// Helpers for tests and benchmarks that drive the decoder library through its exported
// functions: captures built in memory, each protocol's line writers, the library's set-up
// and its records.
#pragma once

#include "CaptureRecords.h"
#include "DecoderLibrary.h"
#include "SpiLines.h"
#include "TestCapture.h"
#include "UartLines.h"
#include "ValueTexts.h"

#include <cstdint>
#include <string>
#include <vector>

// A capture file read by the capture reader, as a TestCapture; sets `error` when it fails.
TestCapture ReadTestCapture(const std::string& path, std::string& error);

// Empties all slots and puts every interpreter's parameters back to their defaults.
void ResetLibrary();

// The result of one interpretation and the records it stored.
struct Interpretation {
    int32_t result;
    std::vector<DecodedRecord> records;
    int32_t fetched; // what the retrieval answered: the record count unless it failed
};

// Interprets a capture and fetches its records: the count, then a buffer of exactly that
// many.
Interpretation InterpretAndFetch(const SampleBufferInfo& info, const CaptureSettings& settings,
                                 const uint8_t* bytes);
Interpretation Interpret(const TestCapture& capture);

uint32_t StartOf(const DecodedRecord& record);
uint32_t LengthOf(const DecodedRecord& record);
std::string ValueOf(const DecodedRecord& record);
// One line of text naming every field, for readable failure messages.
std::string Describe(const DecodedRecord& record);

// The test run's capture (36 channels, 5,000,000 samples at 50,000 per second), written by
// the run's own generators, and its interpreter and parameter set-up.
TestCapture MakeRunCapture();
void ConfigureRun();
