// The parallel bus for tests: its set-up through the library's functions, bus values written
// onto a capture's lines, and random traffic on a line.
#pragma once

#include "TestSupport.h"

#include <array>
#include <cstdint>
#include <random>

inline constexpr uint32_t kParallelInterpreterNumber = 1;

// Clock selections of the Takt parameter.
enum ParallelClock : uint32_t {
    kParallelRising = 1,
    kParallelFalling = 2,
    kParallelBothEdges = 3,
};

// Data lines D0 ... D7 and the clock, as 0-based channels (kNoLine for none).
struct ParallelPins {
    std::array<uint32_t, 8> data;
    uint32_t clock;
};

// Sets the Parallel parameters: the pins, the clock selection and the display format.
void ConfigureParallel(const ParallelPins& pins, uint32_t clockSelection = kParallelRising,
                       uint32_t format = QUOR_FORMAT_HEX);

// Writes bus value `value` onto the set data lines on samples from ... to - 1 (bit i on D i).
void SetBusValue(TestCapture& capture, const ParallelPins& pins, uint32_t from, uint32_t to,
                 uint32_t value);
