// 1-Wire line writers for the tests (OneWireLines.h).
#include "OneWireLines.h"

#include <algorithm>
#include <cmath>

uint32_t OneWireSamples(double microseconds, uint32_t sampleRate) {
    const double samples = std::round(microseconds * sampleRate / 1e6);
    return std::max<uint32_t>(1, static_cast<uint32_t>(samples));
}

uint32_t PickOneWireSamples(const double (&range)[2], uint32_t sampleRate, std::mt19937& random) {
    std::uniform_real_distribution<double> microseconds(range[0], range[1]);
    return OneWireSamples(microseconds(random), sampleRate);
}

OneWireTiming NominalOneWireTiming(uint32_t sampleRate, bool overdrive) {
    const auto at = [sampleRate](double microseconds) {
        return OneWireSamples(microseconds, sampleRate);
    };
    if (overdrive) {
        return OneWireTiming{at(70), at(2.5), at(10), at(48.5), at(1), at(7.5), at(10)};
    }
    return OneWireTiming{at(480), at(30), at(120), at(480), at(6), at(60), at(70)};
}

void WriteOneWireLow(TestCapture& capture, uint32_t channel, uint32_t start, uint32_t low) {
    SetLevel(capture, channel, start, start + low, false);
}

uint32_t WriteOneWireReset(TestCapture& capture, uint32_t channel, uint32_t start,
                           const OneWireTiming& timing, bool presence) {
    WriteOneWireLow(capture, channel, start, timing.resetLow);
    const uint32_t release = start + timing.resetLow;
    if (presence) {
        WriteOneWireLow(capture, channel, release + timing.presenceDelay, timing.presenceLow);
    }
    return release + timing.resetHigh;
}

uint32_t WriteOneWireBits(TestCapture& capture, uint32_t channel, uint32_t start,
                          const OneWireTiming& timing, uint32_t value, uint32_t bits) {
    for (uint32_t i = 0; i < bits; ++i) {
        const bool one = ((value >> i) & 1u) != 0;
        WriteOneWireLow(capture, channel, start, one ? timing.oneLow : timing.zeroLow);
        start += timing.slot;
    }
    return start;
}

static uint32_t OneWireChannel(uint32_t line) {
    return line == kNoLine ? 0 : line + 1;
}

void ConfigureOneWire(uint32_t data, bool overdrive, uint32_t displayFormat) {
    QUOR_EXP_setConfiguration(kOneWireInterpreterNumber, 1, 0, displayFormat);
    QUOR_EXP_setConfiguration(kOneWireInterpreterNumber, 2, OneWireChannel(data), 0);
    QUOR_EXP_setConfiguration(kOneWireInterpreterNumber, 3, 0, overdrive ? 2 : 1);
}
