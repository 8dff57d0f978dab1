// What the protocol captures share (ProtocolCaptures.h): an empty capture of the run's
// layout, setting lines, and the comparison with the ground truth.
#include "ProtocolCaptures.h"

#include "TestSupport.h"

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
        const uint32_t start = StartOf(record);
        const uint32_t length = LengthOf(record);
        const std::string value = ValueOf(record);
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
