// 1-Wire in overdrive sampled at 10 MHz: resets answered by a presence, each followed by a
// run of bytes in slots of varying timing inside the standard's figures, now and then a
// reset after a few bits.
#include "ProtocolCaptures.h"

#include <algorithm>
#include <cstdio>
#include <random>

namespace {

constexpr uint32_t kInterpreter = 3;
constexpr uint32_t kLine = 3; // 0-based; records carry channel 4
constexpr uint32_t kSampleRate = 10000000;
constexpr uint32_t kSamples = 5000000;
// Samples at 10 MHz: a slot is read 19 samples after its fall.
constexpr uint32_t kSamplingPoint = 19;

void ConfigureOneWire() {
    QUOR_EXP_setConfiguration(kInterpreter, 1, 0, QUOR_FORMAT_HEX);
    QUOR_EXP_setConfiguration(kInterpreter, 2, kLine + 1, 0);
    QUOR_EXP_setConfiguration(kInterpreter, 3, 0, 2); // overdrive
    QUOR_EXP_setInterpreter(kInterpreter, 1, 3);
}

std::string Hex(uint32_t value) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

ProtocolCapture OverdriveTraffic() {
    ProtocolCapture capture = MakeProtocolCapture("1-Wire overdrive 10 MHz", 5.0, kSamples,
                                                  kSampleRate, ConfigureOneWire);
    SetLevels(capture, kLine, 0, kSamples, true);
    std::mt19937 random(1234);
    const auto between = [&](uint32_t low, uint32_t high) {
        return low + static_cast<uint32_t>(random() % (high - low + 1));
    };
    const auto low = [&](uint32_t from, uint32_t samples) {
        SetLevels(capture, kLine, from, from + samples, false);
    };
    const uint8_t channel = kLine + 1;
    uint32_t at = 100;
    // A reset with its presence and recovery, 16 bytes and 7 bits take less than this.
    constexpr uint32_t kRoom = 1500 + (16 * 8 + 7) * 160 + 200;
    while (at + kRoom < kSamples) {
        // Reset of 50 ... 75 us, presence 2 ... 5 us after its release for 8 ... 20 us, the
        // first slot 48 ... 55 us after the release.
        const uint32_t resetLow = between(500, 750);
        const uint32_t presenceAt = at + resetLow + between(20, 50);
        const uint32_t presenceLow = between(80, 200);
        low(at, resetLow);
        low(presenceAt, presenceLow);
        capture.expected.push_back(
            {QUOR_RECORD_RESET_PRESENCE, channel, "RP", at, presenceAt + presenceLow - at});
        at += resetLow + between(480, 550);
        // Whole bytes, then sometimes a few bits cut short by the next reset.
        const uint32_t bytes = between(1, 16);
        const uint32_t leftover = random() % 4 == 0 ? between(1, 7) : 0;
        for (uint32_t b = 0; b <= bytes; ++b) {
            const uint32_t bits = b < bytes ? 8 : leftover;
            if (bits == 0) {
                break;
            }
            const uint32_t value = random() & ((1u << bits) - 1);
            const uint32_t start = at;
            uint32_t last = at;
            for (uint32_t i = 0; i < bits; ++i) {
                // A 1: low 1.0 ... 1.5 us; a 0: low 6 ... 15 us; slots of 8 ... 16 us with at
                // least 1 us of recovery.
                const bool one = ((value >> i) & 1u) != 0;
                const uint32_t pulse = one ? between(10, 15) : between(60, 150);
                low(at, pulse);
                last = one ? at + kSamplingPoint : at + pulse - 1;
                at += std::max(between(80, 160), pulse + 10);
            }
            capture.expected.push_back(
                {bits == 8 ? uint8_t{QUOR_RECORD_DATA} : uint8_t{QUOR_RECORD_INCOMPLETE_WORD},
                 channel, Hex(value), start, last - start + 1});
        }
        at += between(0, 200);
    }
    return capture;
}

} // namespace

std::vector<ProtocolCapture> OneWireCaptures() {
    std::vector<ProtocolCapture> captures;
    captures.push_back(OverdriveTraffic());
    return captures;
}
