#include "ProtocolCaptures.h"

#include <cstdio>
#include <cstring>

ProtocolCapture MakeProtocolCapture(const char* name, double targetRatio, uint32_t sampleCount,
                                    uint32_t sampleRate, void (*configure)()) {
    ProtocolCapture capture{};
    capture.name = name;
    capture.targetRatio = targetRatio;
    capture.info = SampleBufferInfo{1, 36, sampleCount, 5, 0};
    capture.settings.sampleRate = sampleRate;
    capture.bytes.assign(static_cast<size_t>(sampleCount) * capture.info.bytesPerSample, 0);
    capture.configure = configure;
    return capture;
}

void SetLevels(ProtocolCapture& capture, uint32_t channel, uint32_t from, uint32_t to, bool level) {
    const uint8_t mask = static_cast<uint8_t>(1u << (channel % 8));
    for (uint32_t t = from; t < to && t < capture.info.sampleCount; ++t) {
        uint8_t& byte =
            capture.bytes[static_cast<size_t>(t) * capture.info.bytesPerSample + channel / 8];
        byte = static_cast<uint8_t>(level ? byte | mask : byte & ~mask);
    }
}

void ResetLibrarySetup() {
    for (uint32_t slot = 1; slot <= QUOR_SLOT_COUNT; ++slot) {
        QUOR_EXP_setInterpreter(0, slot, 0);
    }
    char name[100];
    char text[100];
    const int32_t interpreters = QUOR_EXP_GetInterpreterNames(0, name, sizeof name);
    for (int32_t i = 1; i <= interpreters; ++i) {
        const auto interpreter = static_cast<uint32_t>(i);
        const int32_t parameters =
            QUOR_EXP_GetConfigurationInfo(interpreter, 0, nullptr, 0, nullptr, 0);
        for (int32_t p = 1; p <= parameters; ++p) {
            const auto parameter = static_cast<uint32_t>(p);
            const int32_t kind = QUOR_EXP_GetConfigurationInfo(interpreter, parameter, name,
                                                               sizeof name, text, sizeof text);
            // A channel parameter back to none; a selection to 1 unless the catalogue
            // says otherwise, which only the interpreters' own defaults know: leave those.
            if (kind == QUOR_PARAMETER_CHANNEL) {
                QUOR_EXP_setConfiguration(interpreter, parameter, 0, 0);
            }
        }
    }
}

std::string FirstDifference(const ProtocolCapture& capture,
                            const std::vector<DecodedRecord>& records) {
    char text[300];
    if (records.size() != capture.expected.size()) {
        std::snprintf(text, sizeof text, "%zu records, %zu expected", records.size(),
                      capture.expected.size());
        return text;
    }
    for (size_t i = 0; i < records.size(); ++i) {
        const DecodedRecord& record = records[i];
        const ExpectedRecord& expected = capture.expected[i];
        const uint32_t start = record.start[0] | record.start[1] << 8 | record.start[2] << 16 |
                               static_cast<uint32_t>(record.start[3]) << 24;
        const uint32_t length = record.nLength[0] | record.nLength[1] << 8 |
                                record.nLength[2] << 16 |
                                static_cast<uint32_t>(record.nLength[3]) << 24;
        const std::string value(record.value, strnlen(record.value, sizeof record.value));
        if (record.type != expected.type || record.channel != expected.channel ||
            value != expected.value || start != expected.start || length != expected.length) {
            std::snprintf(text, sizeof text,
                          "record %zu: type %u channel %u value %s start %u length %u, expected "
                          "type %u channel %u value %s start %u length %u",
                          i, record.type, record.channel, value.c_str(), start, length,
                          expected.type, expected.channel, expected.value.c_str(), expected.start,
                          expected.length);
            return text;
        }
    }
    return "";
}
