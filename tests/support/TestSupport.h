// Helpers for tests that drive the decoder library through its exported functions: captures
// built in memory, the SPI and UART line writers, the library's set-up and its records.
#pragma once

#include "CaptureRecords.h"
#include "DecoderLibrary.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr uint32_t kSpiInterpreterNumber = 5;
inline constexpr uint32_t kUartInterpreterNumber = 6;

// A capture and its settings; channel c of sample t is bit c % 8 of byte t x
// bytesPerSample + c / 8.
struct TestCapture {
    SampleBufferInfo info;
    CaptureSettings settings;
    std::vector<uint8_t> bytes;
};

TestCapture MakeCapture(uint32_t channelCount, uint32_t sampleCount, uint32_t sampleRate);

// Sets channel `channel` (0-based) to `level` on samples from ... to - 1.
void SetLevel(TestCapture& capture, uint32_t channel, uint32_t from, uint32_t to, bool level);
bool LevelOf(const TestCapture& capture, uint32_t channel, uint32_t sample);

// Empties all slots and puts the parameters of every interpreter with a decoder back to
// their defaults.
void ResetLibrary();

// The result of one interpretation and the records it stored.
struct Interpretation {
    int32_t result;
    std::vector<DecodedRecord> records;
};

Interpretation Interpret(const TestCapture& capture);

uint32_t StartOf(const DecodedRecord& record);
uint32_t LengthOf(const DecodedRecord& record);
std::string ValueOf(const DecodedRecord& record);
// One line of text naming every field, for readable failure messages.
std::string Describe(const DecodedRecord& record);

// The value text of a unit of `bits` bits (a byte or less) in display format `format`, as
// the tests' references write it: hex with two digits, decimal, one binary digit a bit, or
// the character if printable and else hex.
std::string ReferenceValueText(uint32_t value, uint32_t bits, uint32_t format);

// The test run's capture (36 channels, 5,000,000 samples at 50,000 per second) and its
// interpreter and parameter set-up.
TestCapture MakeRunCapture();
void ConfigureRun();

// --- SPI lines ---

inline constexpr uint32_t kNoLine = UINT32_MAX;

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

// --- UART lines ---

struct UartFormat {
    uint32_t baud;
    uint32_t dataBits;   // 2 ... 9
    uint32_t parity;     // 1 none, 2 odd, 3 even, 4 mark, 5 space
    uint32_t stopHalves; // 0 none, 1 = 0.5, 2 = 1, 3 = 1.5, 4 = 2
};

enum UartFault : uint32_t {
    kNoFault = 0,
    kWrongParity = 1, // the parity bit inverted
    kLowStop = 2,     // the last stop bit (or half) low
};

// The sample at which half bit `halves` of a frame at `start` begins:
// start + floor(halves x sampleRate / (2 x baud)), the exact bit time spread over samples.
uint32_t UartBoundary(const TestCapture& capture, uint32_t baud, uint32_t start, uint32_t halves);

// Writes one frame on an idle-high line and answers the sample after its last stop half.
// Stop halves count as half a bit each.
uint32_t WriteUartFrame(TestCapture& capture, uint32_t channel, const UartFormat& format,
                        uint32_t start, uint32_t value, UartFault fault = kNoFault);

// Samples from a frame's start to its last sample, inclusive: ceil(bits x rate / baud).
uint32_t UartFrameLength(const TestCapture& capture, const UartFormat& format);

// The selection of `baud` in the interpreter's baud rate list (0 when not listed).
uint32_t BaudSelection(uint32_t baud);

// Sets the UART parameters: channels 0-based (kNoLine for none).
void ConfigureUart(uint32_t rx, uint32_t tx, const UartFormat& format,
                   uint32_t displayFormat = QUOR_FORMAT_HEX);
