// SPI: clock, MOSI and optional MISO data lines, optional active-low select.
#include "Interpreter.h"
#include "RecordFormat.h"
#include "ToggleSearch.h"

#include <algorithm>
#include <cstdint>

namespace {

const ParameterDescriptor kParameters[] = {
    kDisplayFormatParameter,
    ChannelParameter("Takt (SCK)", true),
    // The data lines are read at the clock's sampling edges only: their level words, no
    // toggle lists.
    ChannelParameter("Daten (MOSI)", false, kChannelLevelWords),
    ChannelParameter("Chip-Select (CS)", false),
    SelectionParameter("Taktpolaritaet", "1=Ruhe low 2=Ruhe high", 2, 1),
    SelectionParameter("Taktphase", "1=erste Flanke 2=zweite Flanke", 2, 1),
    SelectionParameter("Bitfolge", "1=MSB zuerst 2=LSB zuerst", 2, 1),
    ChannelParameter("Daten (MISO)", false, kChannelLevelWords),
};

enum ParameterIndex : uint32_t {
    kFormat = 0,
    kClock = 1,
    kMosi = 2,
    kSelect = 3,
    kPolarity = 4,
    kPhase = 5,
    kBitOrder = 6,
    kMiso = 7,
};

constexpr uint32_t kWordBits = 8;
constexpr uint32_t kNoSample = UINT32_MAX;

// One data line (MOSI or MISO) and the bits of the word being received on it.
struct DataLine {
    uint32_t channel;           // 1-based
    const uint64_t* levelWords; // the line's, covering the capture
    uint32_t value;
};

struct SpiDecoder {
    const DecodeInput* input;
    std::vector<DecodedRecord>* records;
    uint32_t format;
    const ByteTexts* texts; // of `format`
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

// The bits a data line carries at the eight sampling edges edges[0], edges[2], ... edges[14],
// first edge in bit 0: eight reads of its level words that do not wait on one another.
uint32_t LevelsAtEdges(const uint64_t* levelWords, const uint32_t* edges) {
    uint32_t levels = 0;
    for (uint32_t bit = 0; bit < kWordBits; ++bit) {
        levels |= LevelInWords(levelWords, edges[2 * bit]) << bit;
    }
    return levels;
}

// Reverses the order of the low eight bits.
uint32_t ReverseByte(uint32_t value) {
    value = (value & 0xF0u) >> 4 | (value & 0x0Fu) << 4;
    value = (value & 0xCCu) >> 2 | (value & 0x33u) << 2;
    return (value & 0xAAu) >> 1 | (value & 0x55u) << 1;
}

// Emits the current word on every data line, ending no later than `limit` (the sample before
// the select release or the next sampling edge, or the capture's last sample). The word also
// ends one bit period after its last sampling edge, the period being measured between its
// last two sampling edges.
void EmitWord(SpiDecoder& decoder, uint32_t limit) {
    uint64_t last = limit;
    if (decoder.bits >= 2) {
        const uint64_t period = decoder.lastEdge - decoder.previousEdge;
        last = std::min<uint64_t>(last, decoder.lastEdge + period - 1);
    }
    const uint8_t type = decoder.bits == kWordBits ? QUOR_RECORD_DATA : QUOR_RECORD_INCOMPLETE_WORD;
    for (uint32_t i = 0; i < decoder.lineCount; ++i) {
        DataLine& line = decoder.lines[i];
        AppendRecord(*decoder.records,
                     RecordFields{decoder.format, type, decoder.input->color, line.channel,
                                  line.value, decoder.bits, decoder.wordStart,
                                  static_cast<uint32_t>(last)},
                     *decoder.texts);
        line.value = 0;
    }
    decoder.bits = 0;
    decoder.wordStart = static_cast<uint32_t>(last + 1);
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

// Whether the word whose first sampling edge is clock toggle `i` can be taken whole: all its
// eight sampling edges lie in the capture and no select toggle lies among them.
bool WholeWordAhead(const std::vector<uint32_t>& clockToggles, size_t i, const SelectWalk& select) {
    const size_t wordEnd = i + 2 * (kWordBits - 1);
    return wordEnd < clockToggles.size() && NextSelectToggle(select) > clockToggles[wordEnd];
}

// Decodes words one after another from sampling edge `i` on, as long as each can be taken
// whole inside a selection: the loop dense captures spend their time in, doing what TakeBit,
// EmitWord and the select toggles would do for such words. The word at `i` must be one
// (selected, no bit taken, WholeWordAhead). Between words it applies the select toggles up to
// the next sampling edge, as the main loop does first thing, and answers the index of the
// sampling edge before the one the main loop goes on with. The decoder has kLines data lines.
// Its state is copied into locals and back: the records' byte stores may alias any memory,
// so state left in the decoder would be reloaded after every record.
template <uint32_t kLines>
size_t TakeWholeWordsOn(SpiDecoder& decoder, const std::vector<uint32_t>& clockToggles, size_t i,
                        SelectWalk& select, uint32_t lastSample) {
    const uint32_t* const clock = clockToggles.data();
    const size_t clockCount = clockToggles.size();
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
    std::vector<DecodedRecord>& records = *decoder.records;
    const ByteTexts& texts = *decoder.texts;
    const uint32_t format = decoder.format;
    const uint8_t color = decoder.input->color;
    const bool lsbFirst = decoder.lsbFirst;
    uint32_t wordStart = decoder.wordStart;
    uint32_t lastEdge = 0;
    uint32_t previousEdge = 0;
    for (;;) {
        const uint32_t* edges = clock + i;
        const size_t wordEnd = i + 2 * (kWordBits - 1);
        if (wordStart == kNoSample) {
            wordStart = edges[0];
        }
        // The word ends before the next sampling edge and before the next select toggle, and
        // one bit period after its last sampling edge.
        uint32_t limit = lastSample;
        if (wordEnd + 2 < clockCount) {
            limit = std::min(limit, clock[wordEnd + 2] - 1);
        }
        if (nextSelect < selectCount) {
            limit = std::min(limit, selectToggles[nextSelect] - 1);
        }
        lastEdge = edges[2 * (kWordBits - 1)];
        previousEdge = edges[2 * (kWordBits - 2)];
        const uint64_t last =
            std::min<uint64_t>(limit, uint64_t{lastEdge} + (lastEdge - previousEdge) - 1);
        for (uint32_t l = 0; l < kLines; ++l) {
            const uint32_t levels = LevelsAtEdges(levelWords[l], edges);
            // The first edge carries the most significant bit unless the word comes LSB first.
            const uint32_t value = lsbFirst ? levels : ReverseByte(levels);
            AppendRecord(records,
                         RecordFields{format, QUOR_RECORD_DATA, color, channels[l], value,
                                      kWordBits, wordStart, static_cast<uint32_t>(last)},
                         texts);
        }
        wordStart = static_cast<uint32_t>(last + 1);
        i = wordEnd + 2;
        if (i >= clockCount) {
            break;
        }
        // No bit is taken here, so a release only ends the selection and an assertion
        // starts the next word.
        const uint32_t edge = clock[i];
        for (; nextSelect < selectCount && selectToggles[nextSelect] <= edge; ++nextSelect) {
            // Toggle k brings the select line to its initial level flipped k + 1 times.
            selected = (selectInitialLevel ^ ((nextSelect + 1) & 1u)) == 0;
            if (selected) {
                wordStart = selectToggles[nextSelect];
            }
        }
        const size_t nextWordEnd = i + 2 * (kWordBits - 1);
        if (!selected || nextWordEnd >= clockCount ||
            (nextSelect < selectCount && selectToggles[nextSelect] <= clock[nextWordEnd])) {
            break;
        }
    }
    select.next = nextSelect;
    select.selected = selected;
    decoder.wordStart = wordStart;
    decoder.previousEdge = previousEdge;
    decoder.lastEdge = lastEdge;
    return i - 2;
}

bool ChannelUsable(const DecodeInput& input, uint32_t channel) {
    return channel >= 1 && channel <= input.edges->channels.size() &&
           input.edges->channels[channel - 1].watched;
}

int32_t DecodeSpi(const DecodeInput& input, std::vector<DecodedRecord>& records) {
    const ParameterValue* parameters = input.parameters;
    const uint32_t clockChannel = parameters[kClock].channel;
    const uint32_t selectChannel = parameters[kSelect].channel;
    const uint32_t dataChannels[] = {parameters[kMosi].channel, parameters[kMiso].channel};
    if (!ChannelUsable(input, clockChannel) ||
        (selectChannel != 0 && !ChannelUsable(input, selectChannel))) {
        return QUOR_ERR_INCONSISTENT_CONFIGURATION;
    }
    SpiDecoder decoder{};
    decoder.input = &input;
    decoder.records = &records;
    decoder.format = parameters[kFormat].selection;
    decoder.texts = &ByteTextsOf(decoder.format);
    decoder.lsbFirst = parameters[kBitOrder].selection == 2;
    for (uint32_t channel : dataChannels) {
        if (channel == 0) {
            continue;
        }
        if (!ChannelUsable(input, channel)) {
            return QUOR_ERR_INCONSISTENT_CONFIGURATION;
        }
        const ChannelEdges& line = input.edges->channels[channel - 1];
        // The parameter asks for the line's level words; without them, refuse rather than
        // read past what was extracted.
        if (line.levelWords.size() < LevelWordCount(input.sampleCount)) {
            return QUOR_ERR_INCONSISTENT_CONFIGURATION;
        }
        decoder.lines[decoder.lineCount++] = DataLine{channel, line.levelWords.data(), 0};
    }
    if (decoder.lineCount == 0) {
        return QUOR_ERR_INCONSISTENT_CONFIGURATION;
    }

    // Mode = 2 x CPOL + CPHA: modes 0 and 3 take data on the rising edge, 1 and 2 on the
    // falling edge.
    const bool idleHigh = parameters[kPolarity].selection == 2;
    const bool secondEdge = parameters[kPhase].selection == 2;
    const uint8_t sampledLevel = idleHigh == secondEdge ? 1 : 0;
    const ChannelEdges& clock = input.edges->channels[clockChannel - 1];
    const std::vector<uint32_t>& clockToggles = clock.toggles;
    // Toggle i brings the clock to initialLevel ^ ((i + 1) & 1).
    const size_t firstSamplingEdge = LevelAfterToggles(clock, 1) == sampledLevel ? 0 : 1;
    const size_t samplingEdges = clockToggles.size() > firstSamplingEdge
                                     ? (clockToggles.size() - firstSamplingEdge + 1) / 2
                                     : 0;

    const ChannelEdges* select =
        selectChannel != 0 ? &input.edges->channels[selectChannel - 1] : nullptr;
    const size_t selectReleases = select != nullptr ? select->toggles.size() / 2 + 1 : 0;
    const size_t words = std::min(samplingEdges, samplingEdges / kWordBits + selectReleases);
    records.reserve(records.size() + words * decoder.lineCount);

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
    for (size_t i = firstSamplingEdge; i < clockToggles.size(); i += 2) {
        const uint32_t edge = clockToggles[i];
        // The select level of this very sample counts before its clock edge.
        ApplySelectTogglesTo(decoder, selectWalk, edge);
        if (!selectWalk.selected) {
            continue;
        }
        if (decoder.bits == 0 && WholeWordAhead(clockToggles, i, selectWalk)) {
            i = decoder.lineCount == 1
                    ? TakeWholeWordsOn<1>(decoder, clockToggles, i, selectWalk, lastSample)
                    : TakeWholeWordsOn<2>(decoder, clockToggles, i, selectWalk, lastSample);
            continue;
        }
        TakeBit(decoder, edge);
        if (decoder.bits < kWordBits) {
            continue;
        }
        uint32_t limit = lastSample;
        if (i + 2 < clockToggles.size()) {
            limit = std::min(limit, clockToggles[i + 2] - 1);
        }
        limit = std::min(limit, NextSelectToggle(selectWalk) - 1);
        EmitWord(decoder, limit);
    }
    // Releases after the last sampling edge still end words cut short.
    ApplySelectTogglesTo(decoder, selectWalk, kNoSample);
    // A word still open here was cut off by the capture's end: no record.
    return QUOR_OK;
}

} // namespace

const InterpreterDescriptor kSpiInterpreter{"SPI", kParameters, CountOf(kParameters), DecodeSpi};
