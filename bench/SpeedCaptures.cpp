// The run's capture and the dense one for the speed figures (SpeedCaptures.h), their
// interpretation as the run does it, and the comparison with the units they carry.
#include "SpeedCaptures.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>

namespace {

constexpr uint32_t kChannels = 36;
constexpr uint32_t kSamples = 5000000;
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
    return SpeedCapture{MakeCapture(kChannels, kSamples, kSampleRate), {}};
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

SpeedCapture MakeRunSpeedCapture() {
    SpeedCapture capture{MakeRunCapture(), {}};
    const uint32_t words[][2] = {{4, 0xAA}, {80, 0x00}, {150, 0x7B}};
    for (const auto& word : words) {
        capture.units.push_back(ExpectedUnit{word[0], kData + 1, word[1]});
    }
    const uint32_t frames[][2] = {{5, 0x00}, {65, 0xFF}, {125, 0x03}};
    for (const auto& frame : frames) {
        capture.units.push_back(ExpectedUnit{frame[0], kUartLine + 1, frame[1]});
    }
    SortUnits(capture);
    return capture;
}

SpeedCapture MakeDenseSpeedCapture() {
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

size_t InterpretAndFetchLikeTheRun(const SampleBufferInfo& info, const CaptureSettings& settings,
                                   const uint8_t* bytes, std::vector<DecodedRecord>* kept) {
    quor_exp_interprete_data(info, settings, bytes, 0);
    const auto count = static_cast<size_t>(std::max(quor_exp_get_data(0, 0, nullptr, 0, 0), 0));
    const auto records = std::make_unique_for_overwrite<DecodedRecord[]>(count);
    quor_exp_get_data(1, static_cast<uint32_t>(count), records.get(), 0, 0);
    if (kept != nullptr) {
        kept->assign(records.get(), records.get() + count);
    }
    return count;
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
        const uint32_t start = StartOf(record);
        if (record.type != QUOR_RECORD_DATA || record.channel != unit.channel ||
            start != unit.start || ValueOf(record) != value) {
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

uint64_t FoldWords(const std::vector<uint8_t>& bytes) {
    uint64_t folded = 0;
    for (size_t i = 0; i + 8 <= bytes.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes.data() + i, sizeof word);
        folded ^= word;
    }
    return folded;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
