// UART: asynchronous serial line (RX) and optional second line (TX) of the same format.
#include "Interpreter.h"
#include "LineScan.h"
#include "RecordFormat.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

enum Parity : uint32_t { kParityNone = 1, kParityOdd, kParityEven, kParityMark, kParitySpace };

constexpr auto kBaudRates = Choices({{"110", 110},
                                     {"300", 300},
                                     {"600", 600},
                                     {"1200", 1200},
                                     {"2400", 2400},
                                     {"4800", 4800},
                                     {"9600", 9600},
                                     {"14400", 14400},
                                     {"19200", 19200},
                                     {"38400", 38400},
                                     {"57600", 57600},
                                     {"115200", 115200}});
constexpr auto kDataBitCounts =
    Choices({{"2", 2}, {"3", 3}, {"4", 4}, {"5", 5}, {"6", 6}, {"7", 7}, {"8", 8}, {"9", 9}});
constexpr auto kParities = Choices({{"keine", kParityNone},
                                    {"ungerade", kParityOdd},
                                    {"gerade", kParityEven},
                                    {"Mark", kParityMark},
                                    {"Space", kParitySpace}});
// In half bits: keine (the stop bit is not checked), 0.5, 1, 1.5, 2.
constexpr auto kStopHalves = Choices({{"keine", 0}, {"0,5", 1}, {"1", 2}, {"1,5", 3}, {"2", 4}});

enum ParameterIndex : uint32_t {
    kFormat,
    kRxLine,
    kBaudRate,
    kDataBits,
    kParity,
    kStopBits,
    kTxLine,
    kParameterCount
};

constexpr auto kParameters = Parameters<kParameterCount>({
    {kFormat, kDisplayFormatParameter},
    {kRxLine, ChannelParameter("Daten (RX)", kRequiredLine | kRecordLine)},
    {kBaudRate, ChoiceParameter("Baudrate", kBaudRates, 9600)},
    {kDataBits, ChoiceParameter("Datenbits", kDataBitCounts, 8)},
    {kParity, ChoiceParameter("Paritaet", kParities, kParityNone)},
    {kStopBits, ChoiceParameter("Stoppbits", kStopHalves, 2)},
    {kTxLine, ChannelParameter("Daten (TX)", kRecordLine)},
});

constexpr RecordKind kRecordKinds[] = {
    NumberRecord(QUOR_RECORD_DATA),
    NumberRecord(QUOR_RECORD_PARITY_ERROR),
    NumberRecord(QUOR_RECORD_FRAMING_ERROR),
};

// A bit must last at least one sample to be sampled at all.
int32_t CheckUartSetup(const SetupInput& input) {
    const uint32_t baud = ChoiceValue(input, kBaudRate);
    return input.sampleRate != 0 && baud <= input.sampleRate ? QUOR_OK
                                                             : QUOR_ERR_INCONSISTENT_CONFIGURATION;
}

// Start bit, at most 9 data bits, a parity bit and two stop bits.
constexpr uint32_t kMaxSampledBits = 13;

// A line format turned into sample offsets from the falling edge of a start bit.
struct FrameLayout {
    uint32_t dataBits;
    uint32_t parity;
    uint64_t startMiddle;       // middle of the start bit
    uint64_t dataMiddle[9];     // middle of data bit j, least significant first
    uint64_t parityMiddle;      // when parity != kParityNone
    uint64_t stopMiddle[2];     // the sampled stop positions
    uint32_t stopCount;         // 0 (not checked), 1 or 2
    uint64_t lastOffset;        // offset of the frame's last sample
    uint64_t lastSampledOffset; // the latest sampled position
    // Every sampled position in frame order (start, data, parity, stops), for reading a
    // frame's levels from its toggles; unused entries are 0, which no toggle after the start
    // reaches. Offsets fit 32 bits: a frame lasts at most 13 bits of at most 2^32 / 110
    // samples.
    uint32_t sampled[kMaxSampledBits];
};

// Offset of `quarters` quarter bits after the start, in whole samples (rounded down). The
// bit time sampleRate / baud is kept exact: no rounding before the final division.
uint64_t QuarterBitOffset(uint32_t quarters, uint32_t sampleRate, uint32_t baud) {
    return static_cast<uint64_t>(quarters) * sampleRate / (4ull * baud);
}

FrameLayout MakeFrameLayout(const DecodeInput& input, uint32_t baud) {
    const uint32_t sampleRate = input.sampleRate;
    FrameLayout layout{};
    layout.dataBits = ChoiceValue(input, kDataBits);
    layout.parity = ChoiceValue(input, kParity);
    const uint32_t stopHalves = ChoiceValue(input, kStopBits);

    layout.startMiddle = QuarterBitOffset(2, sampleRate, baud);
    for (uint32_t j = 0; j < layout.dataBits; ++j) {
        layout.dataMiddle[j] = QuarterBitOffset(4 * (j + 1) + 2, sampleRate, baud);
    }
    uint32_t nextBit = 1 + layout.dataBits;
    layout.lastSampledOffset = layout.dataMiddle[layout.dataBits - 1];
    if (layout.parity != kParityNone) {
        layout.parityMiddle = QuarterBitOffset(4 * nextBit + 2, sampleRate, baud);
        layout.lastSampledOffset = layout.parityMiddle;
        ++nextBit;
    }
    // A whole stop bit is taken at its middle, a trailing half stop bit at the middle of
    // that half.
    for (uint32_t halves = stopHalves; halves > 0; halves -= std::min<uint32_t>(halves, 2)) {
        const uint32_t quarters = 4 * nextBit + (halves >= 2 ? 2 : 1);
        layout.stopMiddle[layout.stopCount++] = QuarterBitOffset(quarters, sampleRate, baud);
        layout.lastSampledOffset = layout.stopMiddle[layout.stopCount - 1];
        ++nextBit;
    }
    const uint64_t frameHalves =
        2ull * (1 + layout.dataBits + (layout.parity != kParityNone ? 1 : 0)) + stopHalves;
    // ceil(frameHalves / 2 bits * sampleRate / baud) samples long.
    const uint64_t frameSamples = (frameHalves * sampleRate + 2ull * baud - 1) / (2ull * baud);
    layout.lastOffset = frameSamples - 1;
    uint32_t sampledCount = 0;
    layout.sampled[sampledCount++] = static_cast<uint32_t>(layout.startMiddle);
    for (uint32_t j = 0; j < layout.dataBits; ++j) {
        layout.sampled[sampledCount++] = static_cast<uint32_t>(layout.dataMiddle[j]);
    }
    if (layout.parity != kParityNone) {
        layout.sampled[sampledCount++] = static_cast<uint32_t>(layout.parityMiddle);
    }
    for (uint32_t k = 0; k < layout.stopCount; ++k) {
        layout.sampled[sampledCount++] = static_cast<uint32_t>(layout.stopMiddle[k]);
    }
    return layout;
}

// 1 when `value` has an odd number of ones. Folded by hand: without a popcount instruction
// in the target's baseline, std::popcount becomes a library call per frame (SpiUartBenchmark's
// UART decode).
uint32_t OddOnes(uint32_t value) {
    for (uint32_t shift = 16; shift > 0; shift /= 2) {
        value ^= value >> shift;
    }
    return value & 1u;
}

// The parity check as one fold of a frame's levels (bit m: sampled position m): the frame's
// parity holds when the bits of `foldMask` hold an odd number of ones exactly when `odd`.
struct ParityCheck {
    uint32_t foldMask;
    uint32_t odd;
};

ParityCheck MakeParityCheck(uint32_t parity, uint32_t dataBits) {
    const uint32_t parityBit = 1u << (1 + dataBits);
    const uint32_t dataAndParity = (parityBit << 1) - 2; // bits 1 ... dataBits + 1
    switch (parity) {
    case kParityOdd:
        return ParityCheck{dataAndParity, 1};
    case kParityEven:
        return ParityCheck{dataAndParity, 0};
    case kParityMark:
        return ParityCheck{parityBit, 1};
    case kParitySpace:
        return ParityCheck{parityBit, 0};
    default:
        return ParityCheck{0, 0}; // no parity bit: always holds
    }
}

// The sampled positions (bit m: layout.sampled[m]) whose level a toggle `offset` samples
// after the frame's start changes: those at or after it. A fixed-length loop of compares
// without branches.
uint32_t SampledFrom(const FrameLayout& layout, uint32_t offset) {
    uint32_t positions = 0;
    for (uint32_t m = 0; m < kMaxSampledBits; ++m) {
        positions |= static_cast<uint32_t>(offset <= layout.sampled[m]) << m;
    }
    return positions;
}

// Decodes every frame of one line, in order. A frame begins at a falling edge; a start bit
// that is high again at its middle is a glitch and the search goes on from there. The levels
// at a frame's sampled positions come from the toggles inside the frame, each flipping the
// positions from it on: independent steps instead of one search a bit, each waiting for the
// one before.
void DecodeLine(const InputLine& inputLine, const FrameLayout& layout, uint32_t captureSamples,
                const RecordWriter& sharedWriter) {
    const ChannelEdges& line = *inputLine.edges;
    const uint32_t channel = inputLine.channel;
    const uint64_t sampleCount = captureSamples;
    const std::vector<uint32_t>& toggles = line.toggles;
    const size_t toggleCount = toggles.size();
    const uint32_t dataMask = (1u << layout.dataBits) - 1;
    const uint32_t firstStopPosition = 1 + layout.dataBits + (layout.parity != kParityNone ? 1 : 0);
    const ParityCheck parityCheck = MakeParityCheck(layout.parity, layout.dataBits);
    const uint32_t stopMask = ((1u << layout.stopCount) - 1) << firstStopPosition;
    // For the usual frames of some hundred samples, SampledFrom of every offset is looked up.
    constexpr uint64_t kMaxTabulatedOffset = 4096;
    std::vector<uint32_t> sampledFrom;
    if (layout.lastSampledOffset <= kMaxTabulatedOffset) {
        sampledFrom.resize(layout.lastSampledOffset + 1);
        for (uint32_t offset = 0; offset < sampledFrom.size(); ++offset) {
            sampledFrom[offset] = SampledFrom(layout, offset);
        }
    }
    const RecordWriter writer = sharedWriter;
    LineWalk walk = MakeLineWalk(line);
    // No toggle lies at sample 0, so this finds the first falling edge of the capture: a
    // line that is low from sample 0 on has not started a frame there.
    SeekLine(walk, 0);
    size_t edge = NextToggleOf(line, walk.passed, kFallingEdge);
    for (;;) {
        if (edge >= toggleCount) {
            return;
        }
        const uint32_t start = toggles[edge];
        // Positions grow with `start`, so once one lies outside the capture no later frame
        // fits either.
        if (start + layout.lastSampledOffset >= sampleCount) {
            return;
        }
        // The line is low at `start`; bit m of `levels` is the level at sampled position m.
        const uint64_t lastSampled = start + layout.lastSampledOffset;
        uint32_t levels = 0;
        size_t next = edge + 1;
        if (!sampledFrom.empty()) {
            while (next < toggleCount && toggles[next] <= lastSampled) {
                levels ^= sampledFrom[toggles[next] - start];
                ++next;
            }
        } else {
            while (next < toggleCount && toggles[next] <= lastSampled) {
                levels ^= SampledFrom(layout, toggles[next] - start);
                ++next;
            }
        }
        if ((levels & 1u) != 0) {
            const uint32_t startMiddle = static_cast<uint32_t>(start + layout.startMiddle);
            walk.passed = edge + 1;
            SeekLine(walk, startMiddle);
            edge = NextToggleOf(line, walk.passed, kFallingEdge);
            continue;
        }
        const uint32_t value = (levels >> 1) & dataMask;
        // A framing error outranks a parity error.
        const bool parityHolds = OddOnes(levels & parityCheck.foldMask) == parityCheck.odd;
        const bool framed = (levels & stopMask) == stopMask;
        const uint8_t type = !framed        ? QUOR_RECORD_FRAMING_ERROR
                             : !parityHolds ? QUOR_RECORD_PARITY_ERROR
                                            : QUOR_RECORD_DATA;
        const uint64_t last = std::min<uint64_t>(start + layout.lastOffset, sampleCount - 1);
        WriteRecord(writer, type, channel, value, layout.dataBits, start,
                    static_cast<uint32_t>(last));
        // Every toggle before `next` lies at or before the last sampled position and
        // toggles[next] after it, so the next frame starts at `next` or, when that toggle
        // rises, at the one after: no search.
        edge = next < toggleCount && LevelAfterToggles(line, next + 1) != 0 ? next + 1 : next;
        edge = std::min(edge, toggleCount);
    }
}

void DecodeUart(const DecodeInput& input, RecordWriter& writer) {
    const uint32_t baud = ChoiceValue(input, kBaudRate);
    const InputLine lines[] = {LineOf(input, kRxLine), LineOf(input, kTxLine)};
    const FrameLayout layout = MakeFrameLayout(input, baud);
    std::vector<DecodedRecord>& records = *writer.records;
    const size_t firstRecord = records.size();
    size_t firstLineEnd = firstRecord;
    for (size_t line = 0; line < 2; ++line) {
        if (lines[line].edges != nullptr) {
            DecodeLine(lines[line], layout, input.sampleCount, writer);
        }
        if (line == 0) {
            firstLineEnd = records.size();
        }
    }
    // Each line's frames come in start order; with two lines, the second's are merged in,
    // the first line's going first on equal starts.
    const auto startsBefore = [](const DecodedRecord& a, const DecodedRecord& b) {
        return LoadLittleEndian32(a.start) < LoadLittleEndian32(b.start);
    };
    std::inplace_merge(records.begin() + static_cast<std::ptrdiff_t>(firstRecord),
                       records.begin() + static_cast<std::ptrdiff_t>(firstLineEnd), records.end(),
                       startsBefore);
}

constexpr InterpreterDescriptor kDescriptor =
    MakeInterpreter("UART", kParameters, kRecordKinds, CheckUartSetup, DecodeUart);

} // namespace

// Declared in the catalogue (Catalogue.h).
const InterpreterDescriptor& UartInterpreter() {
    return kDescriptor;
}
