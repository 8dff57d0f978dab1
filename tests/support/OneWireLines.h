// 1-Wire line writers for tests: resets with a presence answer and time slots on an idle-high
// line, at the standard's nominal figures or at durations of a test's choosing.
#pragma once

#include "TestSupport.h"

#include <cstdint>
#include <random>

inline constexpr uint32_t kOneWireInterpreterNumber = 3;

// Durations of one master and its devices, in samples.
struct OneWireTiming {
    uint32_t resetLow;      // the reset pulse
    uint32_t presenceDelay; // high samples from the reset's release to the presence pulse
    uint32_t presenceLow;   // the presence pulse
    uint32_t resetHigh;     // from the reset's release to the first slot
    uint32_t oneLow;        // low time of a slot that reads 1 (write 1, or read with no answer)
    uint32_t zeroLow;       // low time of a slot that reads 0
    uint32_t slot;          // from a slot's fall to the next slot's fall
};

// The standard's nominal figures (standard: 480 us reset, presence 30 us after release for
// 120 us, 480 us to the first slot, 6 / 60 us low in 70 us slots; overdrive: 70 us reset,
// presence 2.5 us after for 10 us, 48.5 us to the first slot, 1 / 7.5 us low in 10 us slots)
// at `sampleRate`, each at least one sample.
OneWireTiming NominalOneWireTiming(uint32_t sampleRate, bool overdrive);

// `microseconds` at `sampleRate`, rounded to whole samples, at least one.
uint32_t OneWireSamples(double microseconds, uint32_t sampleRate);

// Ranges of random traffic in microseconds, least and most.
struct OneWireRanges {
    double resetLow[2];
    double presenceDelay[2]; // from the reset's release
    double presenceLow[2];
    double resetHigh[2]; // from the reset's release to the first slot
    double oneLow[2];
    double zeroLow[2];
    double slot[2]; // from a slot's fall to the next slot's fall
};

// A duration drawn from `range` (microseconds) in whole samples at `sampleRate`, at least one.
uint32_t PickOneWireSamples(const double (&range)[2], uint32_t sampleRate, std::mt19937& random);

// Sets `channel` (0-based) low on samples start ... start + low - 1 (the line is otherwise
// left as it is, usually idle high).
void WriteOneWireLow(TestCapture& capture, uint32_t channel, uint32_t start, uint32_t low);

// A reset at `start`, with the presence pulse when `presence` is set. Answers the sample of
// the first slot after it (start + resetLow + resetHigh).
uint32_t WriteOneWireReset(TestCapture& capture, uint32_t channel, uint32_t start,
                           const OneWireTiming& timing, bool presence);

// The `bits` low bits of `value`, least significant first, one slot each from `start`.
// Answers the sample after the last slot.
uint32_t WriteOneWireBits(TestCapture& capture, uint32_t channel, uint32_t start,
                          const OneWireTiming& timing, uint32_t value, uint32_t bits = 8);

// Sets the 1-Wire parameters: the data line 0-based (kNoLine for none).
void ConfigureOneWire(uint32_t data, bool overdrive, uint32_t displayFormat = QUOR_FORMAT_HEX);
