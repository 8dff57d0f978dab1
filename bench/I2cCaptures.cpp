// The dense I2C capture: SCL toggling every 4 samples from the first sample to the last,
// carrying back-to-back transactions of random length (7-bit addresses, reads and writes,
// repeated starts, NACKs) with no idle pulse between a stop and the next start.
#include "ProtocolCaptures.h"

#include <cstdio>
#include <random>

namespace {

constexpr uint32_t kSclChannel = 10; // 0-based, byte 1 of the sample
constexpr uint32_t kSdaChannel = 27; // byte 3
constexpr uint8_t kSdaNumber = kSdaChannel + 1;
constexpr uint32_t kPulse = 8; // samples of a clock pulse: 4 low, then 4 high
constexpr uint32_t kRise = 4;  // the rise's offset in its pulse
// A transaction's largest number of pulses: start, then up to three parts of an address and
// eight bytes, each part after the first behind a repeated start, then the stop.
constexpr uint32_t kLongestTransaction = 1 + 3 * (1 + 9 * 9) + 1;

void ConfigureI2c() {
    QUOR_EXP_setInterpreter(2, 1, 3);
    QUOR_EXP_setConfiguration(2, 1, 0, QUOR_FORMAT_HEX);
    QUOR_EXP_setConfiguration(2, 2, kSclChannel + 1, 0);
    QUOR_EXP_setConfiguration(2, 3, kSdaNumber, 0);
    QUOR_EXP_setConfiguration(2, 4, 0, 1);
}

// Writes clock pulse after pulse, the data line changing one sample into the low phase or,
// for a condition, two samples into the high phase; and the records they must give.
struct DenseBus {
    ProtocolCapture* capture;
    uint32_t pulse;                // the next pulse
    bool sda;                      // the data level the last pulse left
    std::vector<uint32_t> toggles; // samples at which the data line changes, from high
};

void SetSdaFrom(DenseBus& bus, uint32_t sample, bool level) {
    if (level != bus.sda) {
        bus.toggles.push_back(sample);
        bus.sda = level;
    }
}

// Writes the data line's levels from its toggles, each sample once.
void WriteSda(const DenseBus& bus) {
    ProtocolCapture& capture = *bus.capture;
    uint32_t from = 0;
    bool level = true;
    for (const uint32_t toggle : bus.toggles) {
        SetLevels(capture, kSdaChannel, from, toggle, level);
        from = toggle;
        level = !level;
    }
    SetLevels(capture, kSdaChannel, from, capture.info.sampleCount, level);
}

std::string Hex(uint32_t value) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

// A start (or repeated start, or with `stop` a stop) in one pulse.
void Condition(DenseBus& bus, uint8_t type, const char* text) {
    const bool stop = type == QUOR_RECORD_STOP;
    const uint32_t base = bus.pulse * kPulse;
    SetSdaFrom(bus, base + 1, !stop);
    const uint32_t edge = base + kRise + 2;
    SetSdaFrom(bus, edge, stop);
    bus.capture->expected.push_back(ExpectedRecord{type, kSdaNumber, text, edge, 1});
    ++bus.pulse;
}

// Eight bits and the acknowledge; the record of the byte is `type` with value `shown`.
void Byte(DenseBus& bus, uint32_t byte, bool nack, uint8_t type, uint32_t shown) {
    const uint32_t first = bus.pulse * kPulse + kRise;
    for (uint32_t b = 0; b < 9; ++b) {
        const bool level = b == 8 ? nack : ((byte >> (7 - b)) & 1u) != 0;
        SetSdaFrom(bus, bus.pulse * kPulse + 1, level);
        ++bus.pulse;
    }
    // A byte to the last high sample of its eighth pulse; the acknowledge over its high phase.
    bus.capture->expected.push_back(
        ExpectedRecord{type, kSdaNumber, Hex(shown), first, 7 * kPulse + kPulse - kRise});
    bus.capture->expected.push_back(ExpectedRecord{nack ? QUOR_RECORD_NACK : QUOR_RECORD_ACK,
                                                   kSdaNumber, nack ? "N" : "A", first + 8 * kPulse,
                                                   kPulse - kRise});
}

ProtocolCapture DenseI2c() {
    ProtocolCapture capture = MakeProtocolCapture("I2C dense", 5.0, 5000000, 1000000, ConfigureI2c);
    const uint32_t pulses = capture.info.sampleCount / kPulse;
    for (uint32_t p = 0; p < pulses; ++p) {
        SetLevels(capture, kSclChannel, p * kPulse + kRise, (p + 1) * kPulse, true);
    }
    DenseBus bus{&capture, 1, true, {}};
    std::mt19937 random(2);
    const auto between = [&random](uint32_t low, uint32_t high) {
        return std::uniform_int_distribution<uint32_t>(low, high)(random);
    };
    while (bus.pulse + kLongestTransaction < pulses) {
        Condition(bus, QUOR_RECORD_START, "S");
        for (uint32_t part = between(1, 3); part > 0; --part) {
            const uint32_t address = between(0x08, 0x77);
            const uint32_t rw = between(0, 1);
            Byte(bus, address << 1 | rw, between(0, 15) == 0,
                 rw != 0 ? QUOR_RECORD_ADDRESS_READ : QUOR_RECORD_ADDRESS_WRITE, address);
            const uint32_t bytes = between(0, 8);
            for (uint32_t b = 0; b < bytes; ++b) {
                // A read ends with the master's NACK; any byte may be refused now and then.
                const bool nack = (rw != 0 && b + 1 == bytes) || between(0, 19) == 0;
                const uint32_t value = between(0, 255);
                Byte(bus, value, nack, QUOR_RECORD_DATA, value);
            }
            if (part > 1) {
                Condition(bus, QUOR_RECORD_REPEATED_START, "Sr");
            }
        }
        Condition(bus, QUOR_RECORD_STOP, "P");
    }
    // The clock runs on to the capture's end with no start: nothing more.
    WriteSda(bus);
    return capture;
}

} // namespace

std::vector<ProtocolCapture> I2cCaptures() {
    std::vector<ProtocolCapture> captures;
    captures.push_back(DenseI2c());
    return captures;
}
