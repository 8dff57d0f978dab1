#include "SpeedCaptures.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>

namespace {

constexpr uint32_t kChannels = 36;
constexpr uint32_t kSamples = 5000000;
constexpr uint32_t kBytesPerSample = 5;
constexpr uint32_t kSampleRate = 50000;

// 0-based lines of the run.
constexpr uint32_t kSelect = 1;
constexpr uint32_t kClock = 2;
constexpr uint32_t kData = 3;
constexpr uint32_t kUartLine = 6;

constexpr uint32_t kBaudRate = 9600;
constexpr uint32_t kSpiBitSamples = 8;
constexpr uint32_t kSpiWordSamples = 8 * kSpiBitSamples;
constexpr uint32_t kSpiGapSamples = 16;

SpeedCapture MakeEmptyCapture() {
    SpeedCapture capture{};
    capture.info = SampleBufferInfo{1, kChannels, kSamples, kBytesPerSample, 0};
    capture.settings.sampleRate = kSampleRate;
    capture.bytes.assign(static_cast<size_t>(kSamples) * kBytesPerSample, 0);
    return capture;
}

// Sets `channel` to `level` on samples first ... last - 1.
void SetLevel(SpeedCapture& capture, uint32_t channel, uint32_t first, uint32_t last, bool level) {
    const uint8_t mask = static_cast<uint8_t>(1u << (channel % 8));
    uint8_t* byte =
        capture.bytes.data() + static_cast<size_t>(first) * kBytesPerSample + channel / 8;
    for (uint32_t sample = first; sample < last; ++sample, byte += kBytesPerSample) {
        *byte = level ? static_cast<uint8_t>(*byte | mask) : static_cast<uint8_t>(*byte & ~mask);
    }
}

// One word MSB first from `start`: select low over the word, data steady over each bit, the
// clock high on samples `clockHigh` ... 7 of each bit (the run's pattern has 2 ... 5 and
// lowers it again).
void WriteSpiWord(SpeedCapture& capture, uint32_t start, uint32_t value, uint32_t clockHigh,
                  uint32_t clockLow) {
    SetLevel(capture, kSelect, start, start + kSpiWordSamples, false);
    for (uint32_t bit = 0; bit < 8; ++bit) {
        const uint32_t cell = start + kSpiBitSamples * bit;
        SetLevel(capture, kData, cell, cell + kSpiBitSamples, ((value >> (7 - bit)) & 1u) != 0);
        SetLevel(capture, kClock, cell + clockHigh, cell + clockLow, true);
    }
}

// First sample of bit `bit` of a frame starting at `start`, at the exact bit time.
uint32_t UartBitStart(uint32_t start, uint32_t bit) {
    return start + static_cast<uint32_t>(uint64_t{bit} * kSampleRate / kBaudRate);
}

// Start bit, eight data bits LSB first, odd parity, `stopBits` high bits; the line idles high
// already. Answers the first sample after the frame.
uint32_t WriteUartFrame(SpeedCapture& capture, uint32_t start, uint32_t value, uint32_t stopBits) {
    uint32_t ones = 0;
    for (uint32_t bit = 0; bit < 10; ++bit) {
        bool level = false;
        if (bit >= 1 && bit <= 8) {
            level = ((value >> (bit - 1)) & 1u) != 0;
            ones += level ? 1 : 0;
        } else if (bit == 9) {
            level = ones % 2 == 0;
        }
        SetLevel(capture, kUartLine, UartBitStart(start, bit), UartBitStart(start, bit + 1), level);
    }
    return UartBitStart(start, 10 + stopBits);
}

void SortUnits(SpeedCapture& capture) {
    // UART runs in slot 1, so on equal starts its record comes first.
    std::stable_sort(capture.units.begin(), capture.units.end(),
                     [](const ExpectedUnit& a, const ExpectedUnit& b) {
                         if (a.start != b.start) {
                             return a.start < b.start;
                         }
                         return a.channel == kUartLine + 1 && b.channel != kUartLine + 1;
                     });
}

} // namespace

SpeedCapture MakeRunCapture() {
    SpeedCapture capture = MakeEmptyCapture();
    SetLevel(capture, kSelect, 0, kSamples, true);
    const uint32_t words[][2] = {{4, 0xAA}, {80, 0x00}, {150, 0x7B}};
    for (const auto& word : words) {
        WriteSpiWord(capture, word[0], word[1], 2, 6);
        capture.units.push_back(ExpectedUnit{word[0], kData + 1, word[1]});
    }
    // The run's frames use whole samples per bit (50,000 / 9600 = 5), one stop bit.
    SetLevel(capture, kUartLine, 0, kSamples, true);
    const uint32_t frames[][2] = {{5, 0x00}, {65, 0xFF}, {125, 0x03}};
    for (const auto& frame : frames) {
        uint32_t ones = 0;
        for (uint32_t bit = 0; bit < 11; ++bit) {
            bool level = bit == 10;
            if (bit >= 1 && bit <= 8) {
                level = ((frame[1] >> (bit - 1)) & 1u) != 0;
                ones += level ? 1 : 0;
            } else if (bit == 9) {
                level = ones % 2 == 0;
            }
            SetLevel(capture, kUartLine, frame[0] + 5 * bit, frame[0] + 5 * bit + 5, level);
        }
        capture.units.push_back(ExpectedUnit{frame[0], kUartLine + 1, frame[1]});
    }
    SortUnits(capture);
    return capture;
}

SpeedCapture MakeDenseCapture() {
    SpeedCapture capture = MakeEmptyCapture();
    std::mt19937 random(2024);
    SetLevel(capture, kSelect, 0, kSamples, true);
    for (uint32_t start = kSpiGapSamples; start + kSpiWordSamples <= kSamples;
         start += kSpiWordSamples + kSpiGapSamples) {
        const uint32_t value = random() & 0xFFu;
        WriteSpiWord(capture, start, value, kSpiBitSamples / 2, kSpiBitSamples);
        capture.units.push_back(ExpectedUnit{start, kData + 1, value});
    }
    SetLevel(capture, kUartLine, 0, kSamples, true);
    // 12 bits a frame: start, 8 data, parity, stop, and one idle bit before the next start.
    for (uint32_t start = 3; UartBitStart(start, 12) <= kSamples; start = UartBitStart(start, 12)) {
        const uint32_t value = random() & 0xFFu;
        WriteUartFrame(capture, start, value, 1);
        capture.units.push_back(ExpectedUnit{start, kUartLine + 1, value});
    }
    SortUnits(capture);
    return capture;
}

void ApplyRunSetup(decltype(&QUOR_EXP_setInterpreter) setInterpreter,
                   decltype(&QUOR_EXP_setConfiguration) setConfiguration) {
    setInterpreter(5, 1, 7);
    setInterpreter(6, 2, 6);
    setInterpreter(6, 1, 7);
    setInterpreter(5, 2, 6);
    const uint32_t calls[][4] = {{5, 1, 0, 1}, {5, 2, 3, 0}, {5, 3, 4, 0}, {5, 4, 2, 0},
                                 {5, 5, 0, 1}, {5, 6, 0, 1}, {5, 7, 0, 1}, {6, 1, 0, 1},
                                 {6, 2, 7, 0}, {6, 3, 0, 7}, {6, 4, 0, 7}, {6, 5, 0, 2},
                                 {6, 6, 0, 3}};
    for (const auto& call : calls) {
        setConfiguration(call[0], call[1], call[2], call[3]);
    }
}

std::vector<DecodedRecord> InterpretAndFetch(const SpeedCapture& capture) {
    quor_exp_interprete_data(capture.info, capture.settings, capture.bytes.data(), 0);
    const int32_t count = quor_exp_get_data(0, 0, nullptr, 0, 0);
    std::vector<DecodedRecord> records(static_cast<size_t>(std::max(count, 0)));
    quor_exp_get_data(1, static_cast<uint32_t>(records.size()), records.data(), 0, 0);
    return records;
}

size_t InterpretAndFetchLikeTheRun(const SpeedCapture& capture) {
    quor_exp_interprete_data(capture.info, capture.settings, capture.bytes.data(), 0);
    const int32_t count = quor_exp_get_data(0, 0, nullptr, 0, 0);
    const auto records =
        std::make_unique_for_overwrite<DecodedRecord[]>(static_cast<size_t>(std::max(count, 0)));
    quor_exp_get_data(1, static_cast<uint32_t>(std::max(count, 0)), records.get(), 0, 0);
    return static_cast<size_t>(std::max(count, 0));
}

std::vector<char> FirstMismatch(const SpeedCapture& capture,
                                const std::vector<DecodedRecord>& records) {
    std::vector<char> text(200, '\0');
    if (records.size() != capture.units.size()) {
        std::snprintf(text.data(), text.size(), "%zu records, %zu units generated", records.size(),
                      capture.units.size());
        return text;
    }
    for (size_t i = 0; i < records.size(); ++i) {
        const DecodedRecord& record = records[i];
        const ExpectedUnit& unit = capture.units[i];
        char value[DECODED_RECORD_VALUE_SIZE];
        std::snprintf(value, sizeof value, "%02X", unit.value);
        const uint32_t start = record.start[0] | record.start[1] << 8 | record.start[2] << 16 |
                               static_cast<uint32_t>(record.start[3]) << 24;
        if (record.type != QUOR_RECORD_DATA || record.channel != unit.channel ||
            start != unit.start || std::strncmp(record.value, value, sizeof value) != 0) {
            std::snprintf(text.data(), text.size(),
                          "record %zu: type %u, line %u, start %u, value %.8s; generated line "
                          "%u, start %u, value %s",
                          i, record.type, record.channel, start, record.value, unit.channel,
                          unit.start, value);
            return text;
        }
    }
    return {};
}
