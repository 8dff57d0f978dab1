// What the tests and benchmarks share (TestSupport.h): the library's set-up, interpret and
// fetch, record fields, and the run's capture.
#include "TestSupport.h"
#include "CanLines.h"

#include "I2cLines.h"
#include "OneWireLines.h"
#include "ParallelLines.h"

#include "CaptureReader.h"
#include "ExpectedCatalogue.h"
#include "run/RunSetup.h"

#include <cstdio>
#include <cstring>
#include <string>

TestCapture ReadTestCapture(const std::string& path, std::string& error) {
    const CaptureReading reading = ReadCapture(path, CaptureReadOptions{});
    TestCapture capture{};
    if (reading.failure.problem != CaptureProblem::kNone) {
        error = reading.failure.message;
        return capture;
    }
    capture.info = reading.capture.info;
    capture.settings.sampleRate = reading.capture.sampleRate;
    const uint8_t* bytes = CaptureSamples(reading.capture);
    capture.bytes.assign(bytes, bytes + CaptureByteCount(reading.capture));
    return capture;
}

void ResetLibrary() {
    for (uint32_t slot = 1; slot <= QUOR_SLOT_COUNT; ++slot) {
        QUOR_EXP_setInterpreter(0, slot, 0);
    }
    const std::vector<ExpectedInterpreter>& catalogue = ExpectedCatalogue();
    for (uint32_t i = 0; i < catalogue.size(); ++i) {
        for (uint32_t p = 0; p < catalogue[i].parameters.size(); ++p) {
            QUOR_EXP_setConfiguration(i + 1, p + 1, 0, catalogue[i].parameters[p].defaultSelection);
        }
    }
}

Interpretation InterpretAndFetch(const SampleBufferInfo& info, const CaptureSettings& settings,
                                 const uint8_t* bytes) {
    Interpretation interpretation{};
    interpretation.result = quor_exp_interprete_data(info, settings, bytes, 0);
    const int32_t count = quor_exp_get_data(0, 0, nullptr, 0, 0);
    interpretation.records.resize(static_cast<size_t>(count > 0 ? count : 0));
    interpretation.fetched = count;
    if (count > 0) {
        interpretation.fetched =
            quor_exp_get_data(1, static_cast<uint32_t>(count), interpretation.records.data(), 0, 0);
    }
    return interpretation;
}

Interpretation Interpret(const TestCapture& capture) {
    return InterpretAndFetch(capture.info, capture.settings, capture.bytes.data());
}

static uint32_t LoadLittleEndian(const uint8_t bytes[4]) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

uint32_t StartOf(const DecodedRecord& record) {
    return LoadLittleEndian(record.start);
}

uint32_t LengthOf(const DecodedRecord& record) {
    return LoadLittleEndian(record.nLength);
}

std::string ValueOf(const DecodedRecord& record) {
    const void* end = std::memchr(record.value, '\0', sizeof record.value);
    const size_t length = end == nullptr
                              ? sizeof record.value
                              : static_cast<size_t>(static_cast<const char*>(end) - record.value);
    return std::string(record.value, length);
}

std::string Describe(const DecodedRecord& record) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "{text %u type %u color %u channel %u value '%s' start %u length %u}",
                  record.text, record.type, record.color, record.channel, ValueOf(record).c_str(),
                  StartOf(record), LengthOf(record));
    return line;
}

TestCapture MakeRunCapture() {
    TestCapture capture{RunCaptureInfo(), RunCaptureSettings(), {}};
    capture.bytes.resize(static_cast<size_t>(capture.info.sampleCount) *
                         capture.info.bytesPerSample);
    GenerateRunPatterns(capture.bytes.data());
    return capture;
}

void ConfigureRun() {
    ApplyRunSetup();
}
