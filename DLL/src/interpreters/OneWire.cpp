// 1-Wire: one data line at standard or overdrive speed, read at the link layer: resets with
// their presence answer, and time slots whose bits make bytes, least significant first.
#include "Interpreter.h"
#include "LineScan.h"
#include "RecordFormat.h"

#include <algorithm>
#include <cstdint>

namespace {

// One speed's figures in tenths of a microsecond. Minimum figures of the standard are relaxed
// by a fifth, so that devices and masters a little off still decode; the presence window is
// the master's latest presence sampling point (tMSP max); the sampling point is tMSR max.
struct SpeedTiming {
    uint64_t resetLow;       // a low pulse at least this long is a reset (tRSTL min - 20 %)
    uint64_t presenceLatest; // latest start of the presence after the reset (tMSP max)
    uint64_t presenceLow;    // shortest presence pulse (tPDL min - 20 %)
    uint64_t recovery;       // lows starting sooner after a reset answer it (tRSTH min - 20 %)
    uint64_t samplingPoint;  // a slot's bit: the last level sooner than this after its fall
    uint32_t minimumRate;    // two samples in the shortest pulse (tW1L min), per second
};

constexpr SpeedTiming kStandard{3840, 750, 480, 3840, 150, 400000};
constexpr SpeedTiming kOverdrive{384, 100, 64, 384, 20, 2000000};

enum Speed : uint32_t { kStandardSpeed, kOverdriveSpeed };

constexpr auto kSpeeds = Choices({{"Standard", kStandardSpeed}, {"Overdrive", kOverdriveSpeed}});

const SpeedTiming& TimingOf(uint32_t speed) {
    return speed == kOverdriveSpeed ? kOverdrive : kStandard;
}

enum ParameterIndex : uint32_t { kFormat, kDataLine, kSpeed, kParameterCount };

constexpr auto kParameters = Parameters<kParameterCount>({
    {kFormat, kDisplayFormatParameter},
    {kDataLine, ChannelParameter("Daten", kRequiredLine | kRecordLine)},
    {kSpeed, ChoiceParameter("Geschwindigkeit", kSpeeds, kStandardSpeed)},
});

constexpr RecordKind kRecordKinds[] = {
    TextRecord(QUOR_RECORD_RESET_PRESENCE, "RP"),
    TextRecord(QUOR_RECORD_RESET_NO_PRESENCE, "R"),
    NumberRecord(QUOR_RECORD_DATA),
    NumberRecord(QUOR_RECORD_INCOMPLETE_WORD),
};

int32_t CheckOneWireSetup(const SetupInput& input) {
    return input.sampleRate >= TimingOf(ChoiceValue(input, kSpeed)).minimumRate
               ? QUOR_OK
               : QUOR_ERR_INCONSISTENT_CONFIGURATION;
}

// Tenths of a microsecond at `rate` samples per second, in whole samples.
uint64_t SamplesDown(uint64_t tenths, uint32_t rate) {
    return tenths * rate / 10000000u;
}
uint64_t SamplesUp(uint64_t tenths, uint32_t rate) {
    return (tenths * rate + 10000000u - 1) / 10000000u;
}

// The timing in samples: lengths count the low samples of a pulse, distances the samples
// from a reset's rising edge (its first high sample) to the next pulse's first low sample.
struct SampleTiming {
    uint64_t resetLow;
    uint64_t presenceLatest;
    uint64_t presenceLow;
    uint64_t recovery;
    uint64_t samplingPoint;
};

SampleTiming ToSamples(const SpeedTiming& timing, uint32_t rate) {
    return SampleTiming{SamplesUp(timing.resetLow, rate), SamplesDown(timing.presenceLatest, rate),
                        SamplesUp(timing.presenceLow, rate), SamplesUp(timing.recovery, rate),
                        SamplesUp(timing.samplingPoint, rate) - 1};
}

// The bits of the byte being read.
struct OpenWord {
    uint32_t value; // bit i: the i-th slot's bit
    uint32_t bits;
    uint32_t start; // the first slot's falling edge
    uint32_t last;  // the last sample of the latest slot
};

// A reset waiting for the end of its answer window.
struct OpenReset {
    bool open;
    bool present;
    uint32_t start;        // its falling edge
    uint32_t rise;         // its first high sample (the capture's end when it stays low)
    uint32_t presenceLast; // the presence pulse's last low sample
};

void CloseReset(const RecordWriter& writer, uint32_t channel, OpenReset& reset) {
    if (reset.present) {
        WriteTextRecord(writer, QUOR_RECORD_RESET_PRESENCE, channel, "RP", reset.start,
                        reset.presenceLast);
    } else {
        WriteTextRecord(writer, QUOR_RECORD_RESET_NO_PRESENCE, channel, "R", reset.start,
                        reset.rise - 1);
    }
    reset.open = false;
}

void CloseIncompleteWord(const RecordWriter& writer, uint32_t channel, OpenWord& word) {
    if (word.bits > 0) {
        WriteRecord(writer, QUOR_RECORD_INCOMPLETE_WORD, channel, word.value, word.bits, word.start,
                    word.last);
    }
    word = OpenWord{};
}

// Every low pulse is a reset (long enough), part of a reset's answer (starting within its
// recovery time: the presence or noise), or a time slot. A slot's bit is the level at its
// sampling point; falling edges before that point (ringing) belong to the slot.
void DecodeOneWire(const DecodeInput& input, RecordWriter& writer) {
    const InputLine line = LineOf(input, kDataLine);
    const SpeedTiming& speedTiming = TimingOf(ChoiceValue(input, kSpeed));
    const SampleTiming timing = ToSamples(speedTiming, input.sampleRate);
    const RecordWriter out = writer;
    const uint32_t channel = line.channel;
    const uint32_t count = input.sampleCount;
    LineWalk walk = MakeLineWalk(*line.edges);
    OpenWord word{};
    OpenReset reset{};
    uint32_t from = 0;
    bool lowAtStart = line.edges->initialLevel == 0;
    for (;;) {
        uint32_t fall = 0;
        // A pulse begun before the capture counts only as a reset.
        const bool begunBefore = lowAtStart;
        lowAtStart = false;
        if (!begunBefore) {
            fall = NextEdge(walk, from, kFallingEdge);
            if (fall == kNoEdge) {
                break;
            }
        }
        const uint32_t end = LevelEnd(walk, fall);
        const uint32_t rise = end == kNoEdge ? count : end;
        const uint64_t low = rise - fall;
        const bool isReset = low >= timing.resetLow;
        if (reset.open) {
            const uint64_t after = fall - reset.rise;
            if (!isReset && after < timing.recovery) {
                if (!reset.present && after <= timing.presenceLatest && low >= timing.presenceLow) {
                    reset.present = true;
                    reset.presenceLast = rise - 1;
                }
                from = rise;
                continue;
            }
            CloseReset(out, channel, reset);
        }
        if (isReset) {
            CloseIncompleteWord(out, channel, word);
            reset = OpenReset{true, false, fall, rise, 0};
            from = rise;
            continue;
        }
        if (begunBefore) {
            from = rise;
            continue;
        }
        const uint64_t sampled = fall + timing.samplingPoint;
        if (sampled >= count) {
            break; // this slot, and every later one, is cut off before its sampling point
        }
        const uint32_t point = static_cast<uint32_t>(sampled);
        const uint32_t bit = LevelAt(walk, point);
        if (word.bits == 0) {
            word.start = fall;
        }
        word.value |= bit << word.bits;
        ++word.bits;
        word.last = std::max(point, rise - 1);
        if (word.bits == 8) {
            WriteRecord(out, QUOR_RECORD_DATA, channel, word.value, 8, word.start, word.last);
            word = OpenWord{};
        }
        from = std::max(point + 1, rise);
    }
    if (reset.open) {
        CloseReset(out, channel, reset);
    }
    CloseIncompleteWord(out, channel, word);
}

constexpr InterpreterDescriptor kDescriptor =
    MakeInterpreter("1-Wire", kParameters, kRecordKinds, CheckOneWireSetup, DecodeOneWire);

} // namespace

// Declared in the catalogue (Catalogue.h).
const InterpreterDescriptor& OneWireInterpreter() {
    return kDescriptor;
}
