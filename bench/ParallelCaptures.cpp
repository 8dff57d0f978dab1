// Parallel bus captures for ProtocolBenchmark: eight lines with a new value every 8 samples,
// read on a clock's rising edges and without a clock.
#include "ProtocolCaptures.h"

#include <cstdio>

namespace {

constexpr uint32_t kParallel = 1;
constexpr uint32_t kSamples = 5000000;
constexpr uint32_t kSampleRate = 8000000;
// A new bus value every this many samples: 625,000 values.
constexpr uint32_t kSpan = 8;
// D0 ... D7 on channels 16 ... 23 (the sample's third byte), the clock on channel 33 (its
// fifth): the extraction gathers two bytes of each sample.
constexpr uint32_t kFirstDataChannel = 16;
constexpr uint32_t kClockChannel = 33;

// Channels are 0-based here, 1-based in the set-up; clock 0: none.
void ConfigureBus(uint32_t clockParameter) {
    QUOR_EXP_setInterpreter(kParallel, 1, 5);
    QUOR_EXP_setConfiguration(kParallel, 1, 0, QUOR_FORMAT_HEX);
    QUOR_EXP_setConfiguration(kParallel, 2, clockParameter, 1); // rising edges
    for (uint32_t bit = 0; bit < 8; ++bit) {
        QUOR_EXP_setConfiguration(kParallel, 3 + bit, kFirstDataChannel + bit + 1, 0);
    }
}

void ConfigureClocked() {
    ConfigureBus(kClockChannel + 1);
}

void ConfigureUnclocked() {
    ConfigureBus(0);
}

std::string Hex(uint32_t value) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

// 8 data lines holding a new value every 8 samples, each value differing from the one
// before (a xorshift sequence, a zero step skipped). Clocked: the clock rises in the middle
// of each value (4 samples low, 4 high), so every rising edge takes one value; unclocked:
// every value is a stretch of its own.
ProtocolCapture MakeBusCapture(const char* name, bool clocked) {
    ProtocolCapture capture = MakeProtocolCapture(name, 8, kSamples, kSampleRate,
                                                  clocked ? ConfigureClocked : ConfigureUnclocked);
    uint32_t state = 0x9E3779B9u;
    uint32_t value = 0;
    capture.expected.reserve(kSamples / kSpan);
    for (uint32_t from = 0; from < kSamples; from += kSpan) {
        uint32_t next;
        do {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            next = state >> 24;
        } while (next == value && from > 0);
        value = next;
        for (uint32_t bit = 0; bit < 8; ++bit) {
            SetLevels(capture, kFirstDataChannel + bit, from, from + kSpan,
                      ((value >> bit) & 1u) != 0);
        }
        const uint32_t start = clocked ? from + kSpan / 2 : from;
        if (clocked) {
            SetLevels(capture, kClockChannel, start, from + kSpan, true);
        }
        const uint32_t end = from + kSpan < kSamples ? start + kSpan : kSamples;
        capture.expected.push_back(ExpectedRecord{QUOR_RECORD_DATA, kFirstDataChannel + 1,
                                                  Hex(value), start, end - start});
    }
    return capture;
}

} // namespace

std::vector<ProtocolCapture> ParallelCaptures() {
    std::vector<ProtocolCapture> captures;
    captures.push_back(MakeBusCapture("parallel clock", true));
    captures.push_back(MakeBusCapture("parallel no clock", false));
    return captures;
}
