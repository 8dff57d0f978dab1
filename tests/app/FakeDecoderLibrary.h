// A stand-in for the decoder library: the nine boundary functions over a catalogue and
// records the test sets, with a log of every call. SetBit and IsSet use the real library's
// bit layout (channel c is bit c mod 8 of byte c / 8 of its sample).
#pragma once

#include "DecoderLibrary.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#if defined(_WIN32)
#if defined(FAKE_DECODER_BUILDING)
#define FAKE_DECODER_API __declspec(dllexport)
#else
#define FAKE_DECODER_API __declspec(dllimport)
#endif
#else
#define FAKE_DECODER_API __attribute__((visibility("default")))
#endif

struct FakeParameter {
    int32_t kind; // answered as is, also kinds the real library never has
    std::string name;
    std::string text; // written for every kind, so tests see which kinds show it
};

struct FakeInterpreter {
    std::string name;
    std::vector<FakeParameter> parameters;
};

struct FakeInterpretCall {
    SampleBufferInfo info;
    CaptureSettings settings;
    bool bufferGiven;
    int32_t reserved;
};

struct FakeGetDataCall {
    uint32_t mode;
    uint32_t count;
    bool bufferGiven;
    int32_t reserved1;
    int32_t reserved2;
};

struct FakeDecoderLog {
    uint32_t nameRequests = 0;          // calls of QUOR_EXP_GetInterpreterNames
    uint32_t configurationRequests = 0; // calls of QUOR_EXP_GetConfigurationInfo
    std::vector<uint32_t> bufferSizes;  // every non-zero size given with a buffer to fill
    std::vector<std::array<uint32_t, 3>> interpreterSettings;
    std::vector<std::array<uint32_t, 4>> parameterSettings;
    std::vector<FakeInterpretCall> interpretCalls;
    std::vector<FakeGetDataCall> getDataCalls;
    uint64_t setBitCalls = 0;
};

// Back to an empty catalogue, no records, version 0 and an empty log.
FAKE_DECODER_API void FakeDecoderReset();
FAKE_DECODER_API void FakeDecoderSetVersion(uint32_t version);
FAKE_DECODER_API void FakeDecoderSetCatalogue(const std::vector<FakeInterpreter>& catalogue);
FAKE_DECODER_API void FakeDecoderSetRecords(const std::vector<DecodedRecord>& records);
// Makes the record count request answer `count` whatever records are stored.
FAKE_DECODER_API void FakeDecoderSetReportedRecordCount(uint32_t count);
FAKE_DECODER_API const FakeDecoderLog& FakeDecoderCalls();
