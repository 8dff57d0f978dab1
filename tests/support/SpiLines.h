// SPI lines written into a capture: the clock's idle level, transfers of words on MOSI and
// MISO framed by the select line, and the interpreter's parameters for them.
#pragma once

#include "DecoderLibrary.h"
#include "TestCapture.h"

#include <cstdint>
#include <vector>

inline constexpr uint32_t kSpiInterpreterNumber = 5;

struct SpiPins {
    uint32_t clock; // 0-based channels, kNoLine for none
    uint32_t mosi;
    uint32_t miso;
    uint32_t select;
};

struct SpiTiming {
    uint32_t polarity; // 0: clock idle low, 1: idle high
    uint32_t phase;    // 0: data taken on the first edge of a bit, 1: on the second
    bool lsbFirst;
    uint32_t halfPeriod; // samples per clock half period
    uint32_t lead;       // samples from select assertion to the first bit cell
    uint32_t gap;        // idle samples between two words
    uint32_t tail;       // samples from the last bit cell's end to select release
};

// Puts the clock at its idle level and the select line high on the whole capture.
void SetSpiIdle(TestCapture& capture, const SpiPins& pins, const SpiTiming& timing);

// One transfer: select low at `start`, the words back to back (words[i] on MOSI,
// misoWords[i] on MISO when given), then select high. The last word may carry fewer bits
// (`lastWordBits`). Answers the sample at which select goes high again.
uint32_t WriteSpiTransfer(TestCapture& capture, const SpiPins& pins, const SpiTiming& timing,
                          uint32_t start, const std::vector<uint32_t>& words,
                          const std::vector<uint32_t>& misoWords, uint32_t lastWordBits = 8);

// Sample of the sampling edge of bit `bit` of word `word` in a transfer written at `start`.
uint32_t SpiSamplingEdge(const SpiTiming& timing, uint32_t start, uint32_t word, uint32_t bit);

// Sets the SPI parameters: channels 0-based (kNoLine for none), mode as written.
void ConfigureSpi(const SpiPins& pins, const SpiTiming& timing, uint32_t format = QUOR_FORMAT_HEX);
