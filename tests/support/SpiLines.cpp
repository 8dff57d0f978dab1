// SPI line writers for the tests (SpiLines.h).
#include "SpiLines.h"

void SetSpiIdle(TestCapture& capture, const SpiPins& pins, const SpiTiming& timing) {
    const uint32_t end = capture.info.sampleCount;
    SetLevel(capture, pins.clock, 0, end, timing.polarity == 1);
    if (pins.select != kNoLine) {
        SetLevel(capture, pins.select, 0, end, true);
    }
}

static uint32_t WordSpan(const SpiTiming& timing) {
    return 16 * timing.halfPeriod + timing.gap;
}

static uint32_t CellStart(const SpiTiming& timing, uint32_t start, uint32_t word, uint32_t bit) {
    return start + timing.lead + word * WordSpan(timing) + 2 * timing.halfPeriod * bit;
}

uint32_t SpiSamplingEdge(const SpiTiming& timing, uint32_t start, uint32_t word, uint32_t bit) {
    // First edge of a bit in the middle of its cell for phase 0, at its start for phase 1;
    // the data are taken on the edge half a period after the cell's start in both cases.
    return CellStart(timing, start, word, bit) + timing.halfPeriod;
}

static uint32_t WordBit(uint32_t value, uint32_t bit, uint32_t bits, bool lsbFirst) {
    return (value >> (lsbFirst ? bit : bits - 1 - bit)) & 1u;
}

uint32_t WriteSpiTransfer(TestCapture& capture, const SpiPins& pins, const SpiTiming& timing,
                          uint32_t start, const std::vector<uint32_t>& words,
                          const std::vector<uint32_t>& misoWords, uint32_t lastWordBits) {
    const uint32_t h = timing.halfPeriod;
    const bool idle = timing.polarity == 1;
    uint32_t end = start + timing.lead;
    for (uint32_t w = 0; w < words.size(); ++w) {
        const uint32_t bits = w + 1 == words.size() ? lastWordBits : 8;
        // Words are numbered in their own bit order: an incomplete word carries its `bits`
        // bits as the value's bits - 1 ... 0 (MSB first) or 0 ... bits - 1 (LSB first).
        for (uint32_t b = 0; b < bits; ++b) {
            const uint32_t cell = CellStart(timing, start, w, b);
            // Phase 0: data change with the trailing edge at the cell's start. Phase 1: a
            // sample after the leading edge at the cell's start, so that taking data on
            // the wrong edge reads the previous bit.
            const uint32_t dataFrom = cell + timing.phase;
            if (pins.mosi != kNoLine) {
                SetLevel(capture, pins.mosi, dataFrom, dataFrom + 2 * h,
                         WordBit(words[w], b, bits, timing.lsbFirst) != 0);
            }
            if (pins.miso != kNoLine && w < misoWords.size()) {
                SetLevel(capture, pins.miso, dataFrom, dataFrom + 2 * h,
                         WordBit(misoWords[w], b, bits, timing.lsbFirst) != 0);
            }
            // Phase 0: active in the second half of the cell; phase 1: in the first half.
            const uint32_t activeFrom = timing.phase == 0 ? cell + h : cell;
            SetLevel(capture, pins.clock, cell, cell + 2 * h, idle);
            SetLevel(capture, pins.clock, activeFrom, activeFrom + h, !idle);
            end = cell + 2 * h;
        }
    }
    const uint32_t release = end + timing.tail;
    if (pins.select != kNoLine) {
        SetLevel(capture, pins.select, start, release, false);
    }
    return release;
}

void ConfigureSpi(const SpiPins& pins, const SpiTiming& timing, uint32_t format) {
    QUOR_EXP_setConfiguration(kSpiInterpreterNumber, 1, 0, format);
    QUOR_EXP_setConfiguration(kSpiInterpreterNumber, 2, ChannelParameter(pins.clock), 0);
    QUOR_EXP_setConfiguration(kSpiInterpreterNumber, 3, ChannelParameter(pins.mosi), 0);
    QUOR_EXP_setConfiguration(kSpiInterpreterNumber, 4, ChannelParameter(pins.select), 0);
    QUOR_EXP_setConfiguration(kSpiInterpreterNumber, 5, 0, timing.polarity + 1);
    QUOR_EXP_setConfiguration(kSpiInterpreterNumber, 6, 0, timing.phase + 1);
    QUOR_EXP_setConfiguration(kSpiInterpreterNumber, 7, 0, timing.lsbFirst ? 2 : 1);
    QUOR_EXP_setConfiguration(kSpiInterpreterNumber, 8, ChannelParameter(pins.miso), 0);
}
