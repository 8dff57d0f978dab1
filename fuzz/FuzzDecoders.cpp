// Fuzzes the decoders: valid set-ups of any of the catalogue's interpreters, one to three
// slots, over fuzzed signal content and sample rate. Most of the input is the signal itself,
// run-length encoded, so that most of the fuzzer's bytes are spent inside decoder state.
// Besides the library's promises, each CAN slot's records are compared with the tests'
// per-sample CAN reference.
//
// Input, front to back (bytes past the end read as 0):
//   channel count - 1 (mod 64), extra bytes per sample (mod 4), sample rate (4 bytes LE),
//   slot count - 1 (mod 3), per slot: interpreter - 1 (mod 6) and colour,
//   per interpreter used, in catalogue order, per parameter from 1 on: a byte for a channel
//   (a required line: 1 + byte mod channels; an optional one: byte mod (channels + 1), 0 =
//   unset) and/or a selection: a byte for listed choices (1 + byte mod choices), four bytes
//   LE for a number (minimum + word mod the size of its range),
//   the levels of sample 0 (bytes per sample bytes, the sample's own layout),
//   then segments to the end: a LEB128 run length r (r + 1 samples at the current levels)
//   and a toggle mask of bytes per sample bytes XORed into the levels.
// Toggles of bits above the channel count are noise the library must ignore.
#include "Edges.h"
#include "FuzzCanReference.h"
#include "FuzzSupport.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Sets up interpreter `number` from the input, valid for a capture of `channelCount`
// channels: every required line set, every channel inside the capture, every selection in its
// range. Whether the set-up can work is its interpreter's set-up check's to say.
void SetUpInterpreter(ByteReader& in, uint32_t number, uint32_t channelCount) {
    const InterpreterDescriptor& interpreter = *FindInterpreter(number);
    for (uint32_t p = 0; p < interpreter.parameterCount; ++p) {
        const ParameterDescriptor& parameter = interpreter.parameters[p];
        uint32_t channel = 0;
        uint32_t selection = 0;
        if (parameter.kind != QUOR_PARAMETER_SELECTION) {
            channel = ChannelFromByte(NextByte(in), channelCount, IsRequiredLine(number, p + 1));
        }
        if (parameter.kind != QUOR_PARAMETER_CHANNEL) {
            const uint64_t span =
                uint64_t{parameter.maximumSelection} - parameter.minimumSelection + 1;
            const uint32_t drawn = parameter.choiceValues != nullptr ? NextByte(in) : NextWord(in);
            selection = static_cast<uint32_t>(parameter.minimumSelection + drawn % span);
        }
        Require(QUOR_EXP_setConfiguration(number, p + 1, channel, selection) == QUOR_OK,
                "a parameter value inside its range is accepted");
    }
}

// The set-up with every slot that its interpreter's set-up check refuses for this capture
// emptied, and the result the library must answer: the first refusal in slot order, or
// QUOR_OK. The channels of these set-ups always fit the capture.
SetupSnapshot AcceptedSetup(const SetupSnapshot& setup, const SampleBufferInfo& info,
                            const CaptureSettings& settings, int32_t& expected) {
    SetupSnapshot accepted = setup;
    expected = QUOR_OK;
    for (SlotSetting& slot : accepted.slots) {
        if (slot.interpreter == 0) {
            continue;
        }
        const InterpreterDescriptor& interpreter = *FindInterpreter(slot.interpreter);
        const SetupInput input{interpreter.parameters, setup.parameters[slot.interpreter - 1],
                               settings.sampleRate, info.channelCount};
        const int32_t checked = interpreter.checkSetup(input);
        if (checked != QUOR_OK) {
            expected = expected == QUOR_OK ? checked : expected;
            slot.interpreter = 0;
        }
    }
    return accepted;
}

struct Segment {
    uint32_t samples;
    size_t mask; // offset of its toggle mask in the input
};

// Checks that a partial retrieval writes the first `count` records and nothing else.
void CheckPartialRetrieval(const std::vector<DecodedRecord>& all, uint32_t count) {
    std::vector<DecodedRecord> some(count + 1);
    std::memset(some.data(), 0x5A, some.size() * sizeof(DecodedRecord));
    const DecodedRecord untouched = some[count];
    Require(quor_exp_get_data(1, count, some.data(), 0, 0) == static_cast<int32_t>(count),
            "retrieval of fewer records than stored copies as many as asked for");
    Require(std::memcmp(some.data(), all.data(), count * sizeof(DecodedRecord)) == 0,
            "retrieval of fewer records copies the first ones in order");
    Require(std::memcmp(&some[count], &untouched, sizeof(DecodedRecord)) == 0,
            "retrieval writes no more records than asked for");
}

} // namespace

// The extraction forms this build of the target runs (the best ones the machine has where it
// lacks those named).
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    SetExtractionForms(TheLibraryState(), FUZZ_EXTRACTION_FORMS);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ResetLibrary();
    ByteReader in{data, size, 0};

    SampleBufferInfo info{};
    info.channelCount = 1 + NextByte(in) % kDecoderMaxChannels;
    info.bytesPerSample = (info.channelCount + 7) / 8 + NextByte(in) % kDecoderMaxExtraWidth;
    info.leadValue = 0x7FFFFFFF;
    info.tailValue = -1;
    CaptureSettings settings{};
    settings.sampleRate = NextWord(in);

    const uint32_t slotCount = 1 + NextByte(in) % kDecoderMaxSlots;
    bool used[kInterpreterCount] = {};
    for (uint32_t slot = 1; slot <= slotCount; ++slot) {
        const uint32_t interpreter = 1 + NextByte(in) % kInterpreterCount;
        const uint32_t color = NextByte(in);
        Require(QUOR_EXP_setInterpreter(interpreter, slot, color) == QUOR_OK,
                "a slot, interpreter and colour inside their ranges are accepted");
        used[interpreter - 1] = true;
    }
    for (uint32_t i = 0; i < kInterpreterCount; ++i) {
        if (used[i]) {
            SetUpInterpreter(in, i + 1, info.channelCount);
        }
    }

    // The signal: the levels of sample 0, then runs and toggle masks.
    const size_t width = info.bytesPerSample;
    std::vector<uint8_t> levels(width);
    for (uint8_t& level : levels) {
        level = NextByte(in);
    }
    const size_t firstSegment = in.position;
    std::vector<Segment> segments;
    uint64_t sampleCount = 0;
    while (!AtEnd(in) && sampleCount < kDecoderMaxSamples) {
        const uint64_t run = uint64_t{NextVarint(in)} + 1;
        const uint32_t samples =
            static_cast<uint32_t>(std::min(run, kDecoderMaxSamples - sampleCount));
        segments.push_back(Segment{samples, in.position});
        in.position = std::min(in.size, in.position + width);
        sampleCount += samples;
    }
    in.position = firstSegment;
    info.sampleCount = static_cast<uint32_t>(sampleCount);

    // Exactly the capture's bytes, so that AddressSanitizer sees a read one byte past it.
    const size_t bytes = width * info.sampleCount;
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[bytes]);
    uint8_t* out = buffer.get();
    for (const Segment& segment : segments) {
        // One sample, then the run doubled copy by copy.
        const size_t runBytes = width * segment.samples;
        std::memcpy(out, levels.data(), width);
        for (size_t done = width; done < runBytes; done *= 2) {
            std::memcpy(out + done, out, std::min(done, runBytes - done));
        }
        out += runBytes;
        for (size_t b = 0; b < width && segment.mask + b < size; ++b) {
            levels[b] ^= data[segment.mask + b];
        }
    }

    const SetupSnapshot setup = TakeSetup();
    int32_t expected = QUOR_OK;
    const SetupSnapshot accepted = AcceptedSetup(setup, info, settings, expected);
    const int32_t result = quor_exp_interprete_data(info, settings, buffer.get(), 0);
    Require(result == expected,
            "a valid capture decodes, and the call answers the first refusal of a slot's "
            "set-up check, whatever the capture's length");
    Require(SameSetup(setup, TakeSetup()), "interpretation leaves the set-up as it was");
    const std::vector<DecodedRecord> records = FetchRecords();
    // A refused slot's records are not stored: only the accepted slots may have written them.
    CheckRecords(records, info.sampleCount, accepted);
    if (!records.empty()) {
        CheckPartialRetrieval(records, static_cast<uint32_t>(records.size() / 2));
        CheckPartialRetrieval(records, static_cast<uint32_t>(records.size() - 1));
    }
    CheckCanAgainstReference(records, info, settings, buffer.get(), accepted);

    Require(quor_exp_interprete_data(info, settings, buffer.get(), 0) == result,
            "the same capture interpreted twice gives the same result");
    Require(SameRecords(records, FetchRecords()),
            "the same capture interpreted twice gives the same records");
    return 0;
}
