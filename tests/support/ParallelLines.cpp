// The parallel bus for the tests (ParallelLines.h).
#include "ParallelLines.h"

// Parameter numbers: 1 Darstellung, 2 Takt, 3 ... 10 D0 ... D7.
constexpr uint32_t kClockParameter = 2;
constexpr uint32_t kFirstDataParameter = 3;

static uint32_t ChannelNumber(uint32_t line) {
    return line == kNoLine ? 0 : line + 1;
}

void ConfigureParallel(const ParallelPins& pins, uint32_t clockSelection, uint32_t format) {
    QUOR_EXP_setConfiguration(kParallelInterpreterNumber, 1, 0, format);
    QUOR_EXP_setConfiguration(kParallelInterpreterNumber, kClockParameter,
                              ChannelNumber(pins.clock), clockSelection);
    for (uint32_t bit = 0; bit < 8; ++bit) {
        QUOR_EXP_setConfiguration(kParallelInterpreterNumber, kFirstDataParameter + bit,
                                  ChannelNumber(pins.data[bit]), 0);
    }
}

void SetBusValue(TestCapture& capture, const ParallelPins& pins, uint32_t from, uint32_t to,
                 uint32_t value) {
    for (uint32_t bit = 0; bit < 8; ++bit) {
        if (pins.data[bit] != kNoLine) {
            SetLevel(capture, pins.data[bit], from, to, ((value >> bit) & 1u) != 0);
        }
    }
}
