#include "TestSupport.h"
#include "CanLines.h"

#include "I2cLines.h"
#include "OneWireLines.h"
#include "ParallelLines.h"

#include <cstdio>
#include <cstring>
#include <string>

TestCapture MakeCapture(uint32_t channelCount, uint32_t sampleCount, uint32_t sampleRate) {
    TestCapture capture{};
    const uint32_t bytesPerSample = (channelCount + 7) / 8;
    capture.info = SampleBufferInfo{1, channelCount, sampleCount, bytesPerSample, 0};
    capture.settings.sampleRate = sampleRate;
    capture.bytes.assign(static_cast<size_t>(sampleCount) * bytesPerSample, 0);
    return capture;
}

void SetLevel(TestCapture& capture, uint32_t channel, uint32_t from, uint32_t to, bool level) {
    const uint32_t stride = capture.info.bytesPerSample;
    const uint8_t mask = static_cast<uint8_t>(1u << (channel % 8));
    to = to < capture.info.sampleCount ? to : capture.info.sampleCount;
    for (uint32_t sample = from; sample < to; ++sample) {
        uint8_t& byte = capture.bytes[static_cast<size_t>(sample) * stride + channel / 8];
        byte = static_cast<uint8_t>(level ? byte | mask : byte & ~mask);
    }
}

bool LevelOf(const TestCapture& capture, uint32_t channel, uint32_t sample) {
    const size_t index = static_cast<size_t>(sample) * capture.info.bytesPerSample + channel / 8;
    return ((capture.bytes[index] >> (channel % 8)) & 1u) != 0;
}

void ResetLibrary() {
    for (uint32_t slot = 1; slot <= QUOR_SLOT_COUNT; ++slot) {
        QUOR_EXP_setInterpreter(0, slot, 0);
    }
    // Parameter number, channel, selection: the defaults.
    const uint32_t spiDefaults[][3] = {{1, 0, 1}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0},
                                       {5, 0, 1}, {6, 0, 1}, {7, 0, 1}, {8, 0, 0}};
    for (const auto& parameter : spiDefaults) {
        QUOR_EXP_setConfiguration(kSpiInterpreterNumber, parameter[0], parameter[1], parameter[2]);
    }
    const uint32_t uartDefaults[][3] = {{1, 0, 1}, {2, 0, 0}, {3, 0, 7}, {4, 0, 7},
                                        {5, 0, 1}, {6, 0, 3}, {7, 0, 0}};
    for (const auto& parameter : uartDefaults) {
        QUOR_EXP_setConfiguration(kUartInterpreterNumber, parameter[0], parameter[1], parameter[2]);
    }
    ResetI2cParameters();
    ResetOneWireParameters();
    ResetParallelParameters();
    ResetCanParameters();
}

Interpretation Interpret(const TestCapture& capture) {
    Interpretation interpretation{};
    interpretation.result =
        quor_exp_interprete_data(capture.info, capture.settings, capture.bytes.data(), 0);
    const int32_t count = quor_exp_get_data(0, 0, nullptr, 0, 0);
    interpretation.records.resize(static_cast<size_t>(count));
    if (count > 0) {
        quor_exp_get_data(1, static_cast<uint32_t>(count), interpretation.records.data(), 0, 0);
    }
    return interpretation;
}

static uint32_t LoadLittleEndian(const uint8_t bytes[4]) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

uint32_t StartOf(const DecodedRecord& record) {
    return LoadLittleEndian(record.start);
}

uint32_t LengthOf(const DecodedRecord& record) {
    return LoadLittleEndian(record.nLength);
}

std::string ValueOf(const DecodedRecord& record) {
    const void* end = std::memchr(record.value, '\0', sizeof record.value);
    const size_t length = end == nullptr
                              ? sizeof record.value
                              : static_cast<size_t>(static_cast<const char*>(end) - record.value);
    return std::string(record.value, length);
}

std::string Describe(const DecodedRecord& record) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "{text %u type %u color %u channel %u value '%s' start %u length %u}",
                  record.text, record.type, record.color, record.channel, ValueOf(record).c_str(),
                  StartOf(record), LengthOf(record));
    return line;
}

std::string ReferenceValueText(uint32_t value, uint32_t bits, uint32_t format) {
    if (format == QUOR_FORMAT_DECIMAL) {
        return std::to_string(value);
    }
    if (format == QUOR_FORMAT_BINARY) {
        std::string text;
        for (uint32_t b = bits; b-- > 0;) {
            text += ((value >> b) & 1u) != 0 ? '1' : '0';
        }
        return text;
    }
    if (format == QUOR_FORMAT_ASCII && value >= 0x20 && value < 0x7F) {
        return std::string(1, static_cast<char>(value));
    }
    char text[8];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

// --- the test run's capture, built the way the run's generators build it ---

static void SetRunBit(TestCapture& capture, uint32_t channel, uint32_t sample, bool value) {
    SetBit(capture.info, capture.bytes.data(), channel, sample, value ? 1 : 0);
}

static void WriteRunClockedWord(TestCapture& capture, uint32_t start, uint32_t value) {
    const uint32_t clock = 2, data = 3, select = 1;
    for (uint32_t b = 0; b < 8; ++b) {
        const bool v = ((value >> (7 - b)) & 1u) != 0;
        for (uint32_t k = 0; k < 8; ++k) {
            const uint32_t s = start + 8 * b + k;
            SetRunBit(capture, select, s, false);
            SetRunBit(capture, data, s, v);
            SetRunBit(capture, clock, s, false);
        }
        for (uint32_t k = 2; k <= 5; ++k) {
            SetRunBit(capture, clock, start + 8 * b + k, true);
        }
    }
}

static void WriteRunAsyncFrame(TestCapture& capture, uint32_t start, uint32_t value) {
    const uint32_t line = 6;
    const uint32_t samplesPerBit = capture.settings.sampleRate / 9600;
    uint32_t pos = start;
    auto write = [&](bool level, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            SetRunBit(capture, line, pos++, level);
        }
    };
    write(false, samplesPerBit);
    uint32_t ones = 0;
    for (uint32_t j = 0; j < 8; ++j) {
        const bool v = ((value >> j) & 1u) != 0;
        ones += v ? 1 : 0;
        write(v, samplesPerBit);
    }
    write(ones % 2 == 0, samplesPerBit); // odd parity
    const float stopBits = 1.0f;
    write(true, static_cast<uint32_t>(static_cast<double>(samplesPerBit) * stopBits));
}

TestCapture MakeRunCapture() {
    // The buffer starts cleared; the generators then write every bit through SetBit.
    TestCapture capture = MakeCapture(36, 5000000, 50000);
    const uint32_t sampleCount = capture.info.sampleCount;
    for (uint32_t s = 0; s < sampleCount; ++s) {
        SetRunBit(capture, 2, s, false);
    }
    for (uint32_t s = 0; s < sampleCount; ++s) {
        SetRunBit(capture, 1, s, true);
    }
    WriteRunClockedWord(capture, 4, 0xAA);
    WriteRunClockedWord(capture, 80, 0x00);
    WriteRunClockedWord(capture, 150, 0xFF);
    WriteRunClockedWord(capture, 150, 0x7B);
    for (uint32_t s = 0; s < sampleCount; ++s) {
        SetRunBit(capture, 6, s, true);
    }
    WriteRunAsyncFrame(capture, 5, 0x00);
    WriteRunAsyncFrame(capture, 65, 0xFF);
    WriteRunAsyncFrame(capture, 125, 0x03);
    return capture;
}

void ConfigureRun() {
    QUOR_EXP_setInterpreter(5, 1, 7);
    QUOR_EXP_setInterpreter(6, 2, 6);
    QUOR_EXP_setInterpreter(6, 1, 7);
    QUOR_EXP_setInterpreter(5, 2, 6);
    const uint32_t calls[][4] = {{5, 1, 0, 1}, {5, 2, 3, 0}, {5, 3, 4, 0}, {5, 4, 2, 0},
                                 {5, 5, 0, 1}, {5, 6, 0, 1}, {5, 7, 0, 1}, {6, 1, 0, 1},
                                 {6, 2, 7, 0}, {6, 3, 0, 7}, {6, 4, 0, 7}, {6, 5, 0, 2},
                                 {6, 6, 0, 3}};
    for (const auto& call : calls) {
        QUOR_EXP_setConfiguration(call[0], call[1], call[2], call[3]);
    }
}

// --- SPI ---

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

static uint32_t ChannelParameter(uint32_t line) {
    return line == kNoLine ? 0 : line + 1;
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

// --- UART ---

uint32_t UartBoundary(const TestCapture& capture, uint32_t baud, uint32_t start, uint32_t halves) {
    return start + static_cast<uint32_t>(static_cast<uint64_t>(halves) *
                                         capture.settings.sampleRate / (2ull * baud));
}

uint32_t WriteUartFrame(TestCapture& capture, uint32_t channel, const UartFormat& format,
                        uint32_t start, uint32_t value, UartFault fault) {
    uint32_t halves = 0;
    auto write = [&](bool level, uint32_t count) {
        const uint32_t from = UartBoundary(capture, format.baud, start, halves);
        halves += count;
        SetLevel(capture, channel, from, UartBoundary(capture, format.baud, start, halves), level);
    };
    write(false, 2);
    uint32_t ones = 0;
    for (uint32_t j = 0; j < format.dataBits; ++j) {
        const bool v = ((value >> j) & 1u) != 0;
        ones += v ? 1 : 0;
        write(v, 2);
    }
    if (format.parity != 1) {
        bool p = format.parity == 2   ? ones % 2 == 0
                 : format.parity == 3 ? ones % 2 == 1
                                      : format.parity == 4;
        if (fault == kWrongParity) {
            p = !p;
        }
        write(p, 2);
    }
    if (format.stopHalves > 0) {
        const uint32_t lastHalves = format.stopHalves % 2 == 1 ? 1 : 2;
        write(true, format.stopHalves - lastHalves);
        write(fault != kLowStop, lastHalves);
    }
    const uint32_t end = UartBoundary(capture, format.baud, start, halves);
    SetLevel(capture, channel, end, end + 1, true);
    return end;
}

uint32_t UartFrameLength(const TestCapture& capture, const UartFormat& format) {
    const uint64_t halves =
        2ull * (1 + format.dataBits + (format.parity != 1 ? 1 : 0)) + format.stopHalves;
    const uint64_t rate = capture.settings.sampleRate;
    return static_cast<uint32_t>((halves * rate + 2ull * format.baud - 1) / (2ull * format.baud));
}

uint32_t BaudSelection(uint32_t baud) {
    const uint32_t rates[] = {110,  300,   600,   1200,  2400,  4800,
                              9600, 14400, 19200, 38400, 57600, 115200};
    for (uint32_t i = 0; i < 12; ++i) {
        if (rates[i] == baud) {
            return i + 1;
        }
    }
    return 0;
}

void ConfigureUart(uint32_t rx, uint32_t tx, const UartFormat& format, uint32_t displayFormat) {
    QUOR_EXP_setConfiguration(kUartInterpreterNumber, 1, 0, displayFormat);
    QUOR_EXP_setConfiguration(kUartInterpreterNumber, 2, ChannelParameter(rx), 0);
    QUOR_EXP_setConfiguration(kUartInterpreterNumber, 3, 0, BaudSelection(format.baud));
    QUOR_EXP_setConfiguration(kUartInterpreterNumber, 4, 0, format.dataBits - 1);
    QUOR_EXP_setConfiguration(kUartInterpreterNumber, 5, 0, format.parity);
    QUOR_EXP_setConfiguration(kUartInterpreterNumber, 6, 0, format.stopHalves + 1);
    QUOR_EXP_setConfiguration(kUartInterpreterNumber, 7, ChannelParameter(tx), 0);
}
