// Parallel bus: up to eight data lines, sampled on a clock edge or at every change.
#include "Interpreter.h"
#include "RecordFormat.h"

#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
#include <emmintrin.h>
#endif

namespace {

enum ClockSelection : uint32_t { kRising = 1, kFalling = 2, kBothEdges = 3 };

constexpr auto kClockEdges =
    Choices({{"steigend", kRising}, {"fallend", kFalling}, {"beide", kBothEdges}});

enum ParameterIndex : uint32_t {
    kFormat,
    kClock,
    kFirstData, // D0; D1 ... D7 follow
    kLastData = kFirstData + 7,
    kParameterCount
};

// Every line is read as level words: a 64-sample word of each line at a time gives the
// sampling points of the word (the clock's edges, or the changes of any data line) as one
// mask, and the bus value at each of them from the lines' words, without merging eight
// lists of toggles. Records carry the lowest set data line's channel.
constexpr auto kParameters = Parameters<kParameterCount>({
    {kFormat, kDisplayFormatParameter},
    {kClock, ChoiceChannelParameter("Takt", kClockEdges, kRising, kChannelLevelWords)},
    {kFirstData, ChannelParameter("D0", kRecordLine, kChannelLevelWords)},
    {kFirstData + 1, ChannelParameter("D1", kRecordLine, kChannelLevelWords)},
    {kFirstData + 2, ChannelParameter("D2", kRecordLine, kChannelLevelWords)},
    {kFirstData + 3, ChannelParameter("D3", kRecordLine, kChannelLevelWords)},
    {kFirstData + 4, ChannelParameter("D4", kRecordLine, kChannelLevelWords)},
    {kFirstData + 5, ChannelParameter("D5", kRecordLine, kChannelLevelWords)},
    {kFirstData + 6, ChannelParameter("D6", kRecordLine, kChannelLevelWords)},
    {kLastData, ChannelParameter("D7", kRecordLine, kChannelLevelWords)},
});

constexpr RecordKind kRecordKinds[] = {NumberRecord(QUOR_RECORD_DATA)};

constexpr uint32_t kBusBits = 8;
static_assert(kLastData - kFirstData + 1 == kBusBits);

// No data line set: no bus.
int32_t CheckParallelSetup(const SetupInput& input) {
    for (uint32_t bit = 0; bit < kBusBits; ++bit) {
        if (IsLineSet(input, kFirstData + bit)) {
            return QUOR_OK;
        }
    }
    return QUOR_ERR_INCONSISTENT_CONFIGURATION;
}

// The bus: the level words of each data line by its bit (nullptr where the line is unset).
struct Bus {
    const uint64_t* lines[kBusBits];
    uint32_t channel; // 1-based channel of the lowest set data line
    uint32_t width;   // highest set data line + 1
    uint32_t wordCount;
};

// The data lines' words at word `word`, an unset line's as all zeros, so that the value
// reads need no test per line.
struct BusWords {
    alignas(16) uint64_t bits[kBusBits];
};

inline BusWords BusWordsAt(const Bus& bus, uint32_t word) {
    BusWords words{};
    for (uint32_t bit = 0; bit < kBusBits; ++bit) {
        words.bits[bit] = bus.lines[bit] != nullptr ? bus.lines[bit][word] : 0;
    }
    return words;
}

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
// The bus value at sample `offset` (0 ... 63) of the words: two lines a register, each
// shifted so that the sample's bit is its lane's top bit, which the sign mask collects.
inline uint32_t BusValueAt(const BusWords& words, uint32_t offset) {
    const __m128i shift = _mm_cvtsi32_si128(static_cast<int>(63 - offset));
    uint32_t value = 0;
    for (uint32_t pair = 0; pair < kBusBits / 2; ++pair) {
        const __m128i lines =
            _mm_load_si128(reinterpret_cast<const __m128i*>(words.bits + 2 * pair));
        const int top = _mm_movemask_pd(_mm_castsi128_pd(_mm_sll_epi64(lines, shift)));
        value |= static_cast<uint32_t>(top) << (2 * pair);
    }
    return value;
}
#else
// The bus value at sample `offset` (0 ... 63) of the words.
inline uint32_t BusValueAt(const BusWords& words, uint32_t offset) {
    uint32_t value = 0;
    for (uint32_t bit = 0; bit < kBusBits; ++bit) {
        value |= LevelInWords(words.bits + bit, offset) << bit;
    }
    return value;
}
#endif

// The level of each data line at the sample before the word to come (0 or 1).
struct BusCarry {
    uint64_t bits[kBusBits];
};

// Samples of a word at which the bus changes: any data line differs from the sample before
// it. `carry` moves on to the lines' last levels in the word.
inline uint64_t BusChanges(const BusWords& words, BusCarry& carry) {
    uint64_t changes = 0;
    for (uint32_t bit = 0; bit < kBusBits; ++bit) {
        changes |= ChangesOf(words.bits[bit], carry.bits[bit]);
    }
    return changes;
}

// The lines' levels before the first word: sample 0 is no change.
BusCarry CarryBeforeStart(const Bus& bus) {
    const BusWords words = BusWordsAt(bus, 0);
    BusCarry carry{};
    for (uint32_t bit = 0; bit < kBusBits; ++bit) {
        carry.bits[bit] = LevelBefore(words.bits + bit, 0);
    }
    return carry;
}

// Samples of the clock word `levels` that are edges of the selected kind; `carry` as for
// ChangesOf.
inline uint64_t ClockEdges(uint64_t levels, uint64_t& carry, uint32_t selection) {
    switch (selection) {
    case kRising:
        return RisesOf(levels, carry);
    case kFalling:
        return FallsOf(levels, carry);
    default:
        return ChangesOf(levels, carry);
    }
}

// Without a clock: one record for each stretch of constant bus value, the first from sample
// 0, the last to the capture's last sample. The changes are counted first, so that the
// records are reserved exactly: a bus changing at every sample makes one a sample.
void DecodeUnclocked(const Bus& bus, uint32_t lastSample, uint32_t bitCount, RecordWriter& writer) {
    size_t changes = 0;
    BusCarry carry = CarryBeforeStart(bus);
    for (uint32_t word = 0; word < bus.wordCount; ++word) {
        changes += SetBitCount(BusChanges(BusWordsAt(bus, word), carry));
    }
    ReserveRecords(writer, changes + 1);
    // A local copy keeps the writer's fields in registers across the records' stores
    // (ProtocolBenchmark's parallel captures).
    const RecordWriter out = writer;
    carry = CarryBeforeStart(bus);
    uint32_t start = 0;
    uint32_t value = BusValueAt(BusWordsAt(bus, 0), 0);
    for (uint32_t word = 0; word < bus.wordCount; ++word) {
        const BusWords words = BusWordsAt(bus, word);
        // Bits past the capture's end repeat its last level: no change lies there.
        for (uint64_t mask = BusChanges(words, carry); mask != 0; mask &= mask - 1) {
            const uint32_t offset = LowestSetBit(mask);
            const uint32_t sample = word * kLevelWordSamples + offset;
            WriteRecord(out, QUOR_RECORD_DATA, bus.channel, value, bitCount, start, sample - 1);
            start = sample;
            value = BusValueAt(words, offset);
        }
    }
    WriteRecord(out, QUOR_RECORD_DATA, bus.channel, value, bitCount, start, lastSample);
}

// Edges of the selected kind in a clock of `toggles` toggles whose level at sample 0 is
// `initialLevel`: toggles alternate between rising and falling edges.
size_t ClockEdgeCount(size_t toggles, uint8_t initialLevel, uint32_t selection) {
    if (selection == kBothEdges) {
        return toggles;
    }
    const bool firstIsSelected = (initialLevel == 0) == (selection == kRising);
    return (toggles + (firstIsSelected ? 1 : 0)) / 2;
}

// With a clock: one record for each edge of the selected kind, holding the bus value at the
// edge's sample and lasting until the sample before the next such edge (the last one to the
// capture's last sample). Nothing before the first edge.
void DecodeClocked(const Bus& bus, const ChannelEdges& clock, uint32_t selection,
                   uint32_t lastSample, uint32_t bitCount, RecordWriter& writer) {
    ReserveRecords(writer, ClockEdgeCount(clock.toggleCount, clock.initialLevel, selection));
    const RecordWriter out = writer;
    const uint64_t* clockWords = clock.levelWords.data();
    uint64_t carry = LevelBefore(clockWords, 0);
    bool open = false; // a record has begun and waits for its end
    uint32_t start = 0;
    uint32_t value = 0;
    for (uint32_t word = 0; word < bus.wordCount; ++word) {
        uint64_t mask = ClockEdges(clockWords[word], carry, selection);
        if (mask == 0) {
            continue;
        }
        const BusWords words = BusWordsAt(bus, word);
        for (; mask != 0; mask &= mask - 1) {
            const uint32_t offset = LowestSetBit(mask);
            const uint32_t sample = word * kLevelWordSamples + offset;
            if (open) {
                WriteRecord(out, QUOR_RECORD_DATA, bus.channel, value, bitCount, start, sample - 1);
            }
            open = true;
            start = sample;
            value = BusValueAt(words, offset);
        }
    }
    if (open) {
        WriteRecord(out, QUOR_RECORD_DATA, bus.channel, value, bitCount, start, lastSample);
    }
}

void DecodeParallel(const DecodeInput& input, RecordWriter& writer) {
    Bus bus{};
    bus.wordCount = LevelWordCount(input.sampleCount);
    for (uint32_t bit = 0; bit < kBusBits; ++bit) {
        const InputLine line = LineOf(input, kFirstData + bit);
        if (line.edges == nullptr) {
            continue;
        }
        bus.lines[bit] = line.edges->levelWords.data();
        if (bus.channel == 0) {
            bus.channel = line.channel;
        }
        bus.width = bit + 1;
    }
    // Hex, decimal and ASCII texts of a bus value are those of a byte, whatever the bus's
    // width; binary shows one digit for each bit up to the highest set line.
    const uint32_t bitCount = writer.format == QUOR_FORMAT_BINARY ? bus.width : kBusBits;
    const uint32_t lastSample = input.sampleCount - 1;
    const InputLine clock = LineOf(input, kClock);
    if (clock.edges == nullptr) {
        DecodeUnclocked(bus, lastSample, bitCount, writer);
    } else {
        DecodeClocked(bus, *clock.edges, ChoiceValue(input, kClock), lastSample, bitCount, writer);
    }
}

constexpr InterpreterDescriptor kDescriptor =
    MakeInterpreter("Parallel", kParameters, kRecordKinds, CheckParallelSetup, DecodeParallel);

} // namespace

// Declared in the catalogue (Catalogue.h).
const InterpreterDescriptor& ParallelInterpreter() {
    return kDescriptor;
}
