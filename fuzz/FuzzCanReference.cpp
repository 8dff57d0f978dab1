#include "FuzzCanReference.h"

#include "CanReference.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t kCan = 4;

// The levels of 1-based channel `channel`, one a sample.
std::vector<uint8_t> LevelsOf(const SampleBufferInfo& info, const uint8_t* buffer,
                              uint32_t channel) {
    std::vector<uint8_t> levels(info.sampleCount);
    const uint32_t bit = channel - 1;
    for (uint32_t t = 0; t < info.sampleCount; ++t) {
        levels[t] = (buffer[size_t{t} * info.bytesPerSample + bit / 8] >> (bit % 8)) & 1u;
    }
    return levels;
}

void PrintRecord(const char* what, const DecodedRecord& record) {
    char value[DECODED_RECORD_VALUE_SIZE + 1] = {};
    std::memcpy(value, record.value, DECODED_RECORD_VALUE_SIZE);
    std::fprintf(stderr,
                 "  %s: text %u type %u color %u channel %u value '%s' start %u length %u\n", what,
                 record.text, record.type, record.color, record.channel, value, StartOf(record),
                 LengthOf(record));
}

} // namespace

void CheckCanAgainstReference(const std::vector<DecodedRecord>& records,
                              const SampleBufferInfo& info, const CaptureSettings& settings,
                              const uint8_t* buffer, const SetupSnapshot& accepted) {
    const InterpreterDescriptor& can = *FindInterpreter(kCan);
    for (uint32_t s = 0; s < QUOR_SLOT_COUNT; ++s) {
        const SlotSetting& slot = accepted.slots[s];
        if (slot.interpreter != kCan) {
            continue;
        }
        bool shared = false;
        for (uint32_t other = 0; other < QUOR_SLOT_COUNT; ++other) {
            shared = shared || (other != s && accepted.slots[other].interpreter != 0 &&
                                accepted.slots[other].color == slot.color);
        }
        if (shared) {
            continue;
        }
        const ParameterValue* values = accepted.parameters[kCan - 1];
        const CanReferenceSetup setup{settings.sampleRate,
                                      ValueOf(can.parameters[2], values[2]),
                                      ValueOf(can.parameters[3], values[3]),
                                      ValueOf(can.parameters[0], values[0]),
                                      slot.color,
                                      static_cast<uint8_t>(values[1].channel)};
        std::vector<DecodedRecord> expected;
        Require(CanReferenceRecords(LevelsOf(info, buffer, values[1].channel), setup, expected),
                "the CAN reference works with every set-up the library accepts");
        std::vector<DecodedRecord> ours;
        for (const DecodedRecord& record : records) {
            if (record.color == slot.color) {
                ours.push_back(record);
            }
        }
        for (size_t i = 0; i < ours.size() || i < expected.size(); ++i) {
            if (i < ours.size() && i < expected.size() &&
                std::memcmp(&ours[i], &expected[i], sizeof(DecodedRecord)) == 0) {
                continue;
            }
            std::fprintf(stderr, "CAN record %zu of %zu (reference: %zu):\n", i, ours.size(),
                         expected.size());
            if (i < ours.size()) {
                PrintRecord("ours", ours[i]);
            }
            if (i < expected.size()) {
                PrintRecord("reference", expected[i]);
            }
            Require(false, "a CAN slot's records are those of the per-sample reference");
        }
    }
}
