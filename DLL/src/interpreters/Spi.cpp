// SPI: clock, MOSI and optional MISO data lines, optional active-low select.
#include "Interpreter.h"
#include "LineScan.h"
#include "RecordFormat.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

enum BitOrder : uint32_t { kMsbFirst, kLsbFirst };

// The clock's level at rest (CPOL), and the edge of a bit that takes it (CPHA).
constexpr auto kPolarities = Choices({{"Ruhe low", 0}, {"Ruhe high", 1}});
constexpr auto kPhases = Choices({{"erste Flanke", 0}, {"zweite Flanke", 1}});
constexpr auto kBitOrders = Choices({{"MSB zuerst", kMsbFirst}, {"LSB zuerst", kLsbFirst}});

enum ParameterIndex : uint32_t {
    kFormat,
    kClock,
    kMosi,
    kSelect,
    kPolarity,
    kPhase,
    kBitOrder,
    kMiso,
    kParameterCount
};

constexpr auto kParameters = Parameters<kParameterCount>({
    {kFormat, kDisplayFormatParameter},
    // Only the clock's sampling edges count, every other toggle: they are found in its level
    // words as the decoder goes.
    {kClock, ChannelParameter("Takt (SCK)", kRequiredLine, kChannelLevelWords)},
    // The data lines are read at the clock's sampling edges only: their level words, no
    // toggle lists.
    {kMosi, ChannelParameter("Daten (MOSI)", kRecordLine, kChannelLevelWords)},
    {kSelect, ChannelParameter("Chip-Select (CS)", kOptionalLine)},
    {kPolarity, ChoiceParameter("Taktpolaritaet", kPolarities, 0)},
    {kPhase, ChoiceParameter("Taktphase", kPhases, 0)},
    {kBitOrder, ChoiceParameter("Bitfolge", kBitOrders, kMsbFirst)},
    {kMiso, ChannelParameter("Daten (MISO)", kRecordLine, kChannelLevelWords)},
});

constexpr RecordKind kRecordKinds[] = {
    NumberRecord(QUOR_RECORD_DATA),
    NumberRecord(QUOR_RECORD_INCOMPLETE_WORD),
};

// Words are read from MOSI, MISO or both: one of them must be set.
int32_t CheckSpiSetup(const SetupInput& input) {
    return IsLineSet(input, kMosi) || IsLineSet(input, kMiso) ? QUOR_OK
                                                              : QUOR_ERR_INCONSISTENT_CONFIGURATION;
}

constexpr uint32_t kWordBits = 8;
constexpr uint32_t kNoSample = UINT32_MAX;

// Level words scanned for sampling edges at a time: their edges stay in the first-level
// cache, where a list of the whole capture's edges would go through memory twice.
constexpr uint32_t kScanWords = 16;
// Room for one scan's edges beside the few kept from before it.
constexpr size_t kWindowEdges = kLevelWordSamples * kScanWords + 64;

// The clock's sampling edges in order, seen through a window onto the list they would make:
// edges first ... first + count - 1 are edges[0 ... count - 1].
struct SamplingEdges {
    EdgeScan scan;
    size_t first;
    size_t count;
    uint32_t edges[kWindowEdges];
};

// Moves the window to begin at edge `keepFrom` and scans on until it holds edge `needed` or
// the level words run out. The decoder never looks more than a word and one edge ahead, so
// the edges kept fit beside a whole scan.
void ScanSamplingEdgesTo(SamplingEdges& window, size_t keepFrom, size_t needed) {
    const size_t kept = window.first + window.count - keepFrom;
    std::memmove(window.edges, window.edges + (keepFrom - window.first), kept * sizeof(uint32_t));
    window.first = keepFrom;
    window.count = kept;
    while (window.first + window.count <= needed && window.scan.nextWord < window.scan.wordCount) {
        const auto room = static_cast<uint32_t>((kWindowEdges - window.count) / kLevelWordSamples);
        const uint32_t* end =
            ScanEdges(window.scan, std::min(room, kScanWords), window.edges + window.count);
        window.count = static_cast<size_t>(end - window.edges);
    }
}

// Whether sampling edge `index` exists. Edges before `keepFrom` (at most `index`) may be
// dropped from the window to make room.
inline bool HasEdge(SamplingEdges& window, size_t index, size_t keepFrom) {
    if (index < window.first + window.count) {
        return true;
    }
    if (window.scan.nextWord >= window.scan.wordCount) {
        return false;
    }
    ScanSamplingEdgesTo(window, keepFrom, index);
    return index < window.first + window.count;
}

// Clock edges count only while the line is selected: where the next select toggle (at
// `sample`, kNoSample for none) lies beyond the words scanned so far, the scan jumps there
// instead of finding every edge in between. The window then goes on with edge `nextIndex`.
void SkipDeselectedEdges(SamplingEdges& window, size_t nextIndex, uint32_t sample) {
    EdgeScan& scan = window.scan;
    if (sample != kNoSample && sample / kLevelWordSamples <= scan.nextWord) {
        return;
    }
    window.first = nextIndex;
    window.count = 0;
    if (sample == kNoSample) {
        scan.nextWord = scan.wordCount; // deselected to the end
    } else {
        SeekEdgeScan(scan, sample);
    }
}

// Sampling edge `index`, which HasEdge found in the window.
inline uint32_t EdgeAt(const SamplingEdges& window, size_t index) {
    return window.edges[index - window.first];
}

// One data line (MOSI or MISO) and the bits of the word being received on it.
struct DataLine {
    uint32_t channel;           // 1-based
    const uint64_t* levelWords; // the line's, covering the capture
    uint32_t value;
};

struct SpiDecoder {
    RecordWriter writer;
    bool lsbFirst;
    DataLine lines[2]; // MOSI first, so its record comes first for the same word
    uint32_t lineCount;
    uint32_t bits;         // bits of the current word received so far
    uint32_t wordStart;    // start of the current word; kNoSample: its first sampling edge
    uint32_t lastEdge;     // sampling edge of the word's latest bit
    uint32_t previousEdge; // sampling edge of the bit before it
};

void TakeBit(SpiDecoder& decoder, uint32_t edge) {
    if (decoder.bits == 0 && decoder.wordStart == kNoSample) {
        decoder.wordStart = edge;
    }
    for (uint32_t i = 0; i < decoder.lineCount; ++i) {
        DataLine& line = decoder.lines[i];
        const uint32_t bit = LevelInWords(line.levelWords, edge);
        line.value = decoder.lsbFirst ? line.value | bit << decoder.bits : line.value << 1 | bit;
    }
    decoder.previousEdge = decoder.lastEdge;
    decoder.lastEdge = edge;
    ++decoder.bits;
}

// The bits a data line carries at the eight sampling edges edges[0] ... edges[7], first edge
// in bit 0: eight reads of its level words that do not wait on one another.
uint32_t LevelsAtEdges(const uint64_t* levelWords, const uint32_t* edges) {
    uint32_t levels = 0;
    for (uint32_t bit = 0; bit < kWordBits; ++bit) {
        levels |= LevelInWords(levelWords, edges[bit]) << bit;
    }
    return levels;
}

// Reverses the order of the low eight bits.
uint32_t ReverseByte(uint32_t value) {
    value = (value & 0xF0u) >> 4 | (value & 0x0Fu) << 4;
    value = (value & 0xCCu) >> 2 | (value & 0x33u) << 2;
    return (value & 0xAAu) >> 1 | (value & 0x55u) << 1;
}

// The last sample of a word whose last two sampling edges are `previousEdge` and
// `lastEdge`: one bit period (their distance) after the last one, less one, and no later
// than `limit` (the sample before the select release or the next sampling edge, or the
// capture's last sample).
inline uint32_t WordEnd(uint32_t limit, uint32_t lastEdge, uint32_t previousEdge) {
    return static_cast<uint32_t>(
        std::min<uint64_t>(limit, uint64_t{lastEdge} + (lastEdge - previousEdge) - 1));
}

// Emits the current word on every data line, ending no later than `limit`, and of two or
// more bits at its WordEnd.
void EmitWord(SpiDecoder& decoder, uint32_t limit) {
    const uint32_t last =
        decoder.bits >= 2 ? WordEnd(limit, decoder.lastEdge, decoder.previousEdge) : limit;
    const uint8_t type = decoder.bits == kWordBits ? QUOR_RECORD_DATA : QUOR_RECORD_INCOMPLETE_WORD;
    for (uint32_t i = 0; i < decoder.lineCount; ++i) {
        DataLine& line = decoder.lines[i];
        WriteRecord(decoder.writer, type, line.channel, line.value, decoder.bits, decoder.wordStart,
                    last);
        line.value = 0;
    }
    decoder.bits = 0;
    decoder.wordStart = last + 1;
}

void DiscardWord(SpiDecoder& decoder) {
    for (uint32_t i = 0; i < decoder.lineCount; ++i) {
        decoder.lines[i].value = 0;
    }
    decoder.bits = 0;
}

// A select toggle at `sample`: assertion begins a selection (its first word starts there),
// release ends it and hands out a word cut short.
void ApplySelectToggle(SpiDecoder& decoder, uint32_t sample, bool asserted) {
    if (asserted) {
        DiscardWord(decoder);
        decoder.wordStart = sample;
    } else if (decoder.bits > 0) {
        EmitWord(decoder, sample - 1);
    }
}

// Where the main loop stands on the select line.
struct SelectWalk {
    const ChannelEdges* line; // nullptr: no select line, always selected
    size_t next;              // first select toggle not yet applied
    bool selected;
};

// The first select toggle not yet applied, or kNoSample when none is left (no toggle lies
// at kNoSample: samples are below the sample count).
uint32_t NextSelectToggle(const SelectWalk& select) {
    return select.line != nullptr && select.next < select.line->toggles.size()
               ? select.line->toggles[select.next]
               : kNoSample;
}

// Applies the select toggles up to `sample`.
void ApplySelectTogglesTo(SpiDecoder& decoder, SelectWalk& select, uint32_t sample) {
    if (select.line == nullptr) {
        return;
    }
    const std::vector<uint32_t>& toggles = select.line->toggles;
    for (; select.next < toggles.size() && toggles[select.next] <= sample; ++select.next) {
        select.selected = LevelAfterToggles(*select.line, select.next + 1) == 0;
        ApplySelectToggle(decoder, toggles[select.next], select.selected);
    }
}

// Whether the word whose first sampling edge is edge `i` can be taken whole: all its eight
// sampling edges lie in the capture and no select toggle lies among them.
bool WholeWordAhead(SamplingEdges& window, size_t i, const SelectWalk& select) {
    const size_t wordEnd = i + kWordBits - 1;
    return HasEdge(window, wordEnd, i) && NextSelectToggle(select) > EdgeAt(window, wordEnd);
}

// Decodes words one after another from sampling edge `i` on, as long as each can be taken
// whole inside a selection: the loop dense captures spend their time in, doing what TakeBit,
// EmitWord and the select toggles would do for such words. The word at `i` must be one
// (selected, no bit taken, WholeWordAhead). Between words it applies the select toggles up to
// the next sampling edge, as the main loop does first thing, and answers the index of the
// sampling edge before the one the main loop goes on with. The decoder has kLines data lines.
// Its state is copied into locals and back: the records' byte stores may alias any memory,
// so state left in the decoder would be reloaded after every record (SpiUartBenchmark's SPI
// decode).
template <uint32_t kLines>
size_t TakeWholeWordsOn(SpiDecoder& decoder, SamplingEdges& window, size_t i, SelectWalk& select,
                        uint32_t lastSample) {
    const uint32_t* const selectToggles =
        select.line != nullptr ? select.line->toggles.data() : nullptr;
    const size_t selectCount = select.line != nullptr ? select.line->toggles.size() : 0;
    const uint8_t selectInitialLevel = select.line != nullptr ? select.line->initialLevel : 0;
    size_t nextSelect = select.next;
    bool selected = select.selected;
    const uint64_t* levelWords[kLines];
    uint32_t channels[kLines];
    for (uint32_t l = 0; l < kLines; ++l) {
        levelWords[l] = decoder.lines[l].levelWords;
        channels[l] = decoder.lines[l].channel;
    }
    const RecordWriter writer = decoder.writer;
    const bool lsbFirst = decoder.lsbFirst;
    uint32_t wordStart = decoder.wordStart;
    uint32_t lastEdge = 0;
    uint32_t previousEdge = 0;
    for (;;) {
        // The word's edges are in the window; the one after it may take a scan.
        const bool edgeAfter = HasEdge(window, i + kWordBits, i);
        const uint32_t* edges = window.edges + (i - window.first);
        if (wordStart == kNoSample) {
            wordStart = edges[0];
        }
        // The word ends before the next sampling edge and before the next select toggle, and
        // one bit period after its last sampling edge.
        uint32_t limit = lastSample;
        if (edgeAfter) {
            limit = std::min(limit, edges[kWordBits] - 1);
        }
        if (nextSelect < selectCount) {
            limit = std::min(limit, selectToggles[nextSelect] - 1);
        }
        lastEdge = edges[kWordBits - 1];
        previousEdge = edges[kWordBits - 2];
        const uint32_t last = WordEnd(limit, lastEdge, previousEdge);
        for (uint32_t l = 0; l < kLines; ++l) {
            const uint32_t levels = LevelsAtEdges(levelWords[l], edges);
            // The first edge carries the most significant bit unless the word comes LSB first.
            const uint32_t value = lsbFirst ? levels : ReverseByte(levels);
            WriteRecord(writer, QUOR_RECORD_DATA, channels[l], value, kWordBits, wordStart, last);
        }
        wordStart = last + 1;
        i += kWordBits;
        if (!edgeAfter) {
            break;
        }
        // No bit is taken here, so a release only ends the selection and an assertion
        // starts the next word.
        const uint32_t edge = edges[kWordBits];
        for (; nextSelect < selectCount && selectToggles[nextSelect] <= edge; ++nextSelect) {
            // Toggle k brings the select line to its initial level flipped k + 1 times.
            selected = (selectInitialLevel ^ ((nextSelect + 1) & 1u)) == 0;
            if (selected) {
                wordStart = selectToggles[nextSelect];
            }
        }
        const size_t nextWordEnd = i + kWordBits - 1;
        if (!selected || !HasEdge(window, nextWordEnd, i) ||
            (nextSelect < selectCount &&
             selectToggles[nextSelect] <= EdgeAt(window, nextWordEnd))) {
            break;
        }
    }
    select.next = nextSelect;
    select.selected = selected;
    decoder.wordStart = wordStart;
    decoder.previousEdge = previousEdge;
    decoder.lastEdge = lastEdge;
    return i - 1;
}

void DecodeSpi(const DecodeInput& input, RecordWriter& writer) {
    SpiDecoder decoder{};
    decoder.writer = writer;
    decoder.lsbFirst = ChoiceValue(input, kBitOrder) == kLsbFirst;
    for (const uint32_t parameter : {kMosi, kMiso}) {
        const InputLine line = LineOf(input, parameter);
        if (line.edges != nullptr) {
            decoder.lines[decoder.lineCount++] =
                DataLine{line.channel, line.edges->levelWords.data(), 0};
        }
    }

    // Mode = 2 x CPOL + CPHA: modes 0 and 3 take data on the rising edge, 1 and 2 on the
    // falling edge.
    const bool idleHigh = ChoiceValue(input, kPolarity) == 1;
    const bool secondEdge = ChoiceValue(input, kPhase) == 1;
    const uint8_t sampledLevel = idleHigh == secondEdge ? 1 : 0;
    const ChannelEdges& clock = *LineOf(input, kClock).edges;
    SamplingEdges window;
    window.scan = MakeEdgeScan(*input.edges, clock, sampledLevel);
    window.first = 0;
    window.count = 0;

    const ChannelEdges* select = LineOf(input, kSelect).edges;
    const uint32_t lastSample = input.sampleCount - 1;
    decoder.wordStart = kNoSample;
    SelectWalk selectWalk{select, 0, true};
    if (select != nullptr) {
        selectWalk.selected = select->initialLevel == 0;
        // Selected from sample 0 on: the first word starts there.
        if (selectWalk.selected) {
            decoder.wordStart = 0;
        }
    }
    for (size_t i = 0; HasEdge(window, i, i); ++i) {
        const uint32_t edge = EdgeAt(window, i);
        // The select level of this very sample counts before its clock edge.
        ApplySelectTogglesTo(decoder, selectWalk, edge);
        if (!selectWalk.selected) {
            SkipDeselectedEdges(window, i + 1, NextSelectToggle(selectWalk));
            continue;
        }
        if (decoder.bits == 0 && WholeWordAhead(window, i, selectWalk)) {
            i = decoder.lineCount == 1
                    ? TakeWholeWordsOn<1>(decoder, window, i, selectWalk, lastSample)
                    : TakeWholeWordsOn<2>(decoder, window, i, selectWalk, lastSample);
            continue;
        }
        TakeBit(decoder, edge);
        if (decoder.bits < kWordBits) {
            continue;
        }
        uint32_t limit = lastSample;
        if (HasEdge(window, i + 1, i)) {
            limit = std::min(limit, EdgeAt(window, i + 1) - 1);
        }
        limit = std::min(limit, NextSelectToggle(selectWalk) - 1);
        EmitWord(decoder, limit);
    }
    // Releases after the last sampling edge still end words cut short.
    ApplySelectTogglesTo(decoder, selectWalk, kNoSample);
    // A word still open here was cut off by the capture's end: no record.
}

constexpr InterpreterDescriptor kDescriptor =
    MakeInterpreter("SPI", kParameters, kRecordKinds, CheckSpiSetup, DecodeSpi);

} // namespace

// Declared in the catalogue (Catalogue.h).
const InterpreterDescriptor& SpiInterpreter() {
    return kDescriptor;
}
