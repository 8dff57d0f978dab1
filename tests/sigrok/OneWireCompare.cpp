// Comparing 1-Wire traffic with sigrok-cli's onewire_link annotations (OneWireCompare.h).
#include "OneWireCompare.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

bool StartsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// A slot as sigrok-cli reports it: '0', '1', or '?' for a warned slot without a bit.
struct SigrokSlot {
    uint32_t start;
    char bit;
};

std::string Describe(const OneWireUnit& unit) {
    return "{type " + std::to_string(unit.type) + " start " + std::to_string(unit.start) +
           " bits '" + unit.bits + "'}";
}

} // namespace

uint32_t OneWireSamplingOffset(uint32_t sampleRate, bool overdrive) {
    const uint64_t tenths = overdrive ? 20 : 150;
    return static_cast<uint32_t>((tenths * sampleRate + 9999999u) / 10000000u - 1);
}

std::vector<OneWireUnit> SigrokOneWireUnits(const std::vector<Annotation>& annotations,
                                            const TestCapture& capture, uint32_t channel,
                                            uint32_t samplingOffset) {
    std::vector<OneWireUnit> units;
    std::vector<SigrokSlot> slots;
    const auto closeBits = [&] {
        for (size_t i = 0; i < slots.size(); i += 8) {
            const size_t end = std::min(slots.size(), i + 8);
            OneWireUnit unit{end - i == 8 ? uint8_t{QUOR_RECORD_DATA}
                                          : uint8_t{QUOR_RECORD_INCOMPLETE_WORD},
                             slots[i].start, ""};
            for (size_t k = i; k < end; ++k) {
                unit.bits.insert(unit.bits.begin(), slots[k].bit);
            }
            units.push_back(unit);
        }
        slots.clear();
    };
    const auto addSlot = [&](uint32_t start, char bit) {
        if (!slots.empty() && start > slots.back().start &&
            start <= slots.back().start + samplingOffset) {
            return; // a falling edge before the sampling point: inside the slot for us
        }
        if (bit == '?') {
            const uint32_t point = start + samplingOffset;
            bit = point < capture.info.sampleCount && LevelOf(capture, channel, point) ? '1' : '0';
        }
        slots.push_back({start, bit});
    };
    bool resetOpen = false;
    for (const Annotation& annotation : annotations) {
        const std::string& text = annotation.text;
        if (text == "Reset") {
            closeBits();
            units.push_back({QUOR_RECORD_RESET_NO_PRESENCE, annotation.start, ""});
            resetOpen = true;
        } else if (StartsWith(text, "Presence: ")) {
            if (resetOpen && text == "Presence: true") {
                units.back().type = QUOR_RECORD_RESET_PRESENCE;
            }
            resetOpen = false;
        } else if (text == "Bit: 0" || text == "Bit: 1") {
            addSlot(annotation.start, text.back());
        } else if (text == "Time slot not long enough") {
            addSlot(annotation.start, '?');
        } else {
            ADD_FAILURE() << "sigrok-cli annotation outside the compared traffic: "
                          << annotation.start << "-" << annotation.end << " " << text;
        }
    }
    // Slots after sigrok-cli's last annotation: it reads none whose slot time runs past the
    // capture's end.
    uint32_t reported = 0;
    for (const Annotation& annotation : annotations) {
        reported = std::max(reported, annotation.end);
    }
    const uint32_t count = capture.info.sampleCount;
    for (uint32_t t = std::max<uint32_t>(reported, 1); t + samplingOffset < count; ++t) {
        if (!LevelOf(capture, channel, t) && LevelOf(capture, channel, t - 1)) {
            addSlot(t, '?');
        }
    }
    closeBits();
    return units;
}

std::vector<OneWireUnit> OurOneWireUnits(const std::vector<DecodedRecord>& records,
                                         uint8_t channel) {
    std::vector<OneWireUnit> units;
    for (const DecodedRecord& record : records) {
        if (record.channel != channel) {
            continue;
        }
        const bool reset = record.type == QUOR_RECORD_RESET_PRESENCE ||
                           record.type == QUOR_RECORD_RESET_NO_PRESENCE;
        units.push_back({record.type, StartOf(record), reset ? "" : ValueOf(record)});
    }
    return units;
}

void ExpectSameOneWireUnits(const std::vector<OneWireUnit>& ours,
                            const std::vector<OneWireUnit>& theirs) {
    EXPECT_EQ(ours.size(), theirs.size());
    const size_t common = std::min(ours.size(), theirs.size());
    for (size_t i = 0; i < common; ++i) {
        if (ours[i].type != theirs[i].type || ours[i].start != theirs[i].start ||
            ours[i].bits != theirs[i].bits) {
            ADD_FAILURE() << "unit " << i << ": ours " << Describe(ours[i]) << ", sigrok-cli's "
                          << Describe(theirs[i]);
            return; // the first difference tells; the rest follow from it
        }
    }
    if (ours.size() != theirs.size()) {
        const std::vector<OneWireUnit>& longer = ours.size() > theirs.size() ? ours : theirs;
        ADD_FAILURE() << "first unit beyond the other's: " << Describe(longer[common]);
    }
}
