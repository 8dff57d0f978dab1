// Interpretation of a capture: the description is checked, every filled slot's set-up is
// checked against it (its channels, then its interpreter's own check), the channels the slots
// read are extracted in one pass (Edges.h), each slot's decoder appends its records to a list
// of its own, and the lists are stored for retrieval (Retrieval.cpp), which merges them by
// start.
#include "BitLayout.h"
#include "RecordFormat.h"
#include "Retrieval.h"
#include "State.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

// One filled slot, ready to decode.
struct SlotRun {
    uint32_t slot; // 0-based
    const InterpreterDescriptor* interpreter;
    const ParameterValue* parameters;
    uint8_t color;
};

// Checks a slot's set-up against the capture, whatever its length: required channels set,
// every set channel inside the capture, and what the interpreter's own check asks. Asks for
// the channels (0-based), in the forms the decoder reads them, when the slot can run; a
// decoder then finds every set line extracted (LineOf).
int32_t PrepareSlot(const SlotRun& run, const SampleBufferInfo& info, uint32_t sampleRate,
                    std::vector<ChannelRequest>& requests) {
    for (uint32_t p = 0; p < run.interpreter->parameterCount; ++p) {
        const ParameterDescriptor& parameter = run.interpreter->parameters[p];
        if (parameter.kind == QUOR_PARAMETER_SELECTION) {
            continue;
        }
        const uint32_t channel = run.parameters[p].channel;
        const bool required = (parameter.lineRole & kRequiredLine) != 0;
        if (channel == 0 ? required : channel > info.channelCount) {
            return QUOR_ERR_INCONSISTENT_CONFIGURATION;
        }
    }
    const SetupInput setup{run.interpreter->parameters, run.parameters, sampleRate,
                           info.channelCount};
    if (const int32_t checked = run.interpreter->checkSetup(setup); checked != QUOR_OK) {
        return checked;
    }
    for (uint32_t p = 0; p < run.interpreter->parameterCount; ++p) {
        const ParameterDescriptor& parameter = run.interpreter->parameters[p];
        const uint32_t channel = run.parameters[p].channel;
        if (parameter.kind != QUOR_PARAMETER_SELECTION && channel != 0) {
            requests.push_back(ChannelRequest{channel - 1, parameter.channelForms});
        }
    }
    return QUOR_OK;
}

// A slot's records as the decoder contract promises them: in start order (retrieval merges
// the lists as they are), inside the capture, in the slot's colour, each of a kind its
// interpreter declares. A breach is the decoder's fault: it is reported and the process ends.
[[maybe_unused]] void CheckSlotRecords(const SlotRun& run, uint32_t sampleCount,
                                       const std::vector<DecodedRecord>& records) {
    const char* breach = nullptr;
    if (!IsInStartOrder(records)) {
        breach = "appended its records out of start order";
    }
    for (size_t r = 0; r < records.size() && breach == nullptr; ++r) {
        const DecodedRecord& record = records[r];
        const uint64_t start = LoadLittleEndian32(record.start);
        const uint64_t length = LoadLittleEndian32(record.nLength);
        if (length == 0 || start + length > sampleCount) {
            breach = "wrote a record outside the capture";
        } else if (record.color != run.color) {
            breach = "wrote a record in another colour than its slot's";
        } else if (!IsDeclaredRecord(*run.interpreter, run.parameters, record)) {
            breach = "wrote a record its declaration does not allow (type, text, format or "
                     "channel)";
        }
    }
    if (breach != nullptr) {
        std::fprintf(stderr, "interpreter %s %s\n", run.interpreter->name, breach);
        std::abort();
    }
}

// Records to reserve for a slot before it decodes, for every interpreter alike: every unit
// begins at a toggle of one of the slot's lines, so half their toggles (plus one a line)
// bounds the units of most interpreters. The count covers the lines read as level words too,
// whose toggles the extraction counts without listing them. Decoders reserve nothing more,
// but for one that counts its units exactly beforehand (ReserveRecords). Reserving only takes
// address space until records are written; the cap keeps noisy lines from taking much of it,
// beyond which the list grows as usual. It also keeps the block (24 MB) below the size from
// which glibc maps every block afresh (32 MB), whose pages each interpretation would fault in
// again: with a cap of 2^20 records ProtocolBenchmark's I2C and Parallel captures took 1.3
// and 2.5 times as long.
size_t RecordsToReserve(const SlotRun& run, const CaptureEdges& edges) {
    constexpr size_t kMaxReserved = size_t{1} << 19;
    size_t estimate = 0;
    for (uint32_t p = 0; p < run.interpreter->parameterCount; ++p) {
        const uint32_t channel = run.parameters[p].channel;
        if (run.interpreter->parameters[p].kind != QUOR_PARAMETER_SELECTION && channel != 0) {
            estimate += edges.channels[channel - 1].toggleCount / 2 + 1;
        }
    }
    return std::min(estimate, kMaxReserved);
}

// Decodes every filled slot into `recordRuns`: one list per slot that produced records, in
// slot order, each in start order as its decoder appended it. Answers the first slot error,
// or QUOR_OK.
int32_t DecodeSlots(const LibraryState& state, const SampleBufferInfo& info,
                    const CaptureSettings& settings, const uint8_t* buffer,
                    std::vector<std::vector<DecodedRecord>>& recordRuns) {
    int32_t result = QUOR_OK;
    std::vector<SlotRun> runs;
    std::vector<ChannelRequest> requests;
    for (uint32_t slot = 0; slot < QUOR_SLOT_COUNT; ++slot) {
        const SlotSetting& setting = state.slots[slot];
        if (setting.interpreter == 0) {
            continue;
        }
        const SlotRun run{slot, FindInterpreter(setting.interpreter),
                          state.parameters[setting.interpreter - 1], setting.color};
        const int32_t prepared = PrepareSlot(run, info, settings.sampleRate, requests);
        if (prepared == QUOR_OK) {
            runs.push_back(run);
        } else if (result == QUOR_OK) {
            result = prepared;
        }
    }
    CaptureEdges edges;
    ExtractEdges(info, buffer, requests, state.extractionForms, edges);
    // Each slot decodes into its own list, so a decoder's reserve never moves another
    // slot's records, and the lists are merged only when copied out.
    std::vector<std::vector<DecodedRecord>> slotRecords(runs.size());
    for (size_t i = 0; i < runs.size(); ++i) {
        const SlotRun& run = runs[i];
        const DecodeInput input{
            &edges,         info.sampleCount, settings.sampleRate, run.interpreter->parameters,
            run.parameters, run.color};
        std::vector<DecodedRecord>& records = slotRecords[i];
        if (info.sampleCount == 0) {
            continue; // nothing to decode, and no decoder needs to handle it
        }
        records.reserve(RecordsToReserve(run, edges));
        RecordWriter writer =
            MakeRecordWriter(records, DisplayFormatOf(*run.interpreter, run.parameters), run.color);
        run.interpreter->decode(input, writer);
#if LOGIC_DECODER_CONTRACT_CHECKS
        CheckSlotRecords(run, info.sampleCount, records);
#endif
    }
    std::erase_if(slotRecords,
                  [](const std::vector<DecodedRecord>& records) { return records.empty(); });
    recordRuns.swap(slotRecords);
    return result;
}

} // namespace

int32_t InterpretCapture(LibraryState& state, const SampleBufferInfo& info,
                         const CaptureSettings& settings, const uint8_t* buffer) {
    const int32_t checked = CheckCapture(info, buffer);
    if (checked != QUOR_OK) {
        return checked;
    }
    try {
        std::vector<std::vector<DecodedRecord>> recordRuns;
        const int32_t result = DecodeSlots(state, info, settings, buffer, recordRuns);
        state.recordRuns.swap(recordRuns);
        return result;
    } catch (const std::bad_alloc&) {
        return QUOR_ERR_OUT_OF_MEMORY;
    }
}

int32_t quor_exp_interprete_data(SampleBufferInfo info, CaptureSettings settings,
                                 const uint8_t* buffer, int32_t /*reserved*/) {
    return InterpretCapture(TheLibraryState(), info, settings, buffer);
}
