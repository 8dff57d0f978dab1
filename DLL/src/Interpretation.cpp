#include "BitLayout.h"
#include "RecordFormat.h"
#include "State.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <new>
#include <utility>

namespace {

// One filled slot, ready to decode.
struct SlotRun {
    uint32_t slot; // 0-based
    const InterpreterDescriptor* interpreter;
    const ParameterValue* parameters;
    uint8_t color;
};

// Checks a slot's channel parameters against the capture: required channels set, every set
// channel inside the capture. Adds the channels to `watched` (0-based) when the slot can run.
int32_t PrepareSlot(const SlotRun& run, const SampleBufferInfo& info,
                    std::vector<uint32_t>& watched) {
    if (run.interpreter->decode == nullptr) {
        return QUOR_ERR_NOT_AVAILABLE;
    }
    for (uint32_t p = 0; p < run.interpreter->parameterCount; ++p) {
        const ParameterDescriptor& parameter = run.interpreter->parameters[p];
        if (parameter.kind == QUOR_PARAMETER_SELECTION) {
            continue;
        }
        const uint32_t channel = run.parameters[p].channel;
        if (channel == 0 ? parameter.channelRequired : channel > info.channelCount) {
            return QUOR_ERR_INCONSISTENT_CONFIGURATION;
        }
    }
    for (uint32_t p = 0; p < run.interpreter->parameterCount; ++p) {
        const uint32_t channel = run.parameters[p].channel;
        if (run.interpreter->parameters[p].kind != QUOR_PARAMETER_SELECTION && channel != 0) {
            watched.push_back(channel - 1);
        }
    }
    return QUOR_OK;
}

bool StartsBefore(const DecodedRecord& a, const DecodedRecord& b) {
    return LoadLittleEndian32(a.start) < LoadLittleEndian32(b.start);
}

// Merges runs that are each ordered by start into one, ties going to the earlier run and,
// within a run, keeping its order. Adjacent runs are merged pairwise, so every record is
// copied about log2(runs) times rather than once per run.
std::vector<DecodedRecord> MergeRuns(std::vector<std::vector<DecodedRecord>> runs) {
    std::erase_if(runs, [](const std::vector<DecodedRecord>& run) { return run.empty(); });
    if (runs.empty()) {
        return {};
    }
    while (runs.size() > 1) {
        std::vector<std::vector<DecodedRecord>> merged;
        for (size_t i = 0; i + 1 < runs.size(); i += 2) {
            std::vector<DecodedRecord> pair;
            pair.reserve(runs[i].size() + runs[i + 1].size());
            std::merge(
                runs[i].begin(), runs[i].end(), runs[i + 1].begin(), runs[i + 1].end(),
                std::back_inserter(pair),
                [](const DecodedRecord& a, const DecodedRecord& b) { return StartsBefore(a, b); });
            std::vector<DecodedRecord>().swap(runs[i]);
            std::vector<DecodedRecord>().swap(runs[i + 1]);
            merged.push_back(std::move(pair));
        }
        if (runs.size() % 2 != 0) {
            merged.push_back(std::move(runs.back()));
        }
        runs = std::move(merged);
    }
    return std::move(runs.front());
}

// Decodes every filled slot into `merged`, in order of start (ties: slot, then production
// order). Answers the first slot error, or QUOR_OK.
int32_t DecodeSlots(const LibraryState& state, const SampleBufferInfo& info,
                    const CaptureSettings& settings, const uint8_t* buffer,
                    std::vector<DecodedRecord>& merged) {
    int32_t result = QUOR_OK;
    std::vector<SlotRun> runs;
    std::vector<uint32_t> watched;
    for (uint32_t slot = 0; slot < QUOR_SLOT_COUNT; ++slot) {
        const SlotSetting& setting = state.slots[slot];
        if (setting.interpreter == 0) {
            continue;
        }
        const SlotRun run{slot, FindInterpreter(setting.interpreter),
                          state.parameters[setting.interpreter - 1], setting.color};
        const int32_t prepared = PrepareSlot(run, info, watched);
        if (prepared == QUOR_OK) {
            runs.push_back(run);
        } else if (result == QUOR_OK) {
            result = prepared;
        }
    }
    CaptureEdges edges;
    ExtractEdges(info, buffer, watched, edges);
    // Each slot decodes into its own list, so a decoder's reserve never moves another
    // slot's records, and the lists merge without a full sort.
    std::vector<std::vector<DecodedRecord>> slotRecords(runs.size());
    for (size_t i = 0; i < runs.size(); ++i) {
        const SlotRun& run = runs[i];
        const DecodeInput input{&edges, info.sampleCount, settings.sampleRate, run.parameters,
                                run.color};
        std::vector<DecodedRecord>& records = slotRecords[i];
        const int32_t decoded = run.interpreter->decode(input, records);
        if (decoded != QUOR_OK) {
            records.clear();
            if (result == QUOR_OK) {
                result = decoded;
            }
        }
        // Decoders may append out of order; a stable sort keeps production order on ties.
        if (!std::is_sorted(records.begin(), records.end(), StartsBefore)) {
            std::stable_sort(records.begin(), records.end(), StartsBefore);
        }
    }
    merged = MergeRuns(std::move(slotRecords));
    return result;
}

} // namespace

int32_t quor_exp_interprete_data(SampleBufferInfo info, CaptureSettings settings,
                                 const uint8_t* buffer, int32_t /*reserved*/) {
    const int32_t checked = CheckCapture(info, buffer);
    if (checked != QUOR_OK) {
        return checked;
    }
    LibraryState& state = TheLibraryState();
    try {
        std::vector<DecodedRecord> merged;
        const int32_t result = DecodeSlots(state, info, settings, buffer, merged);
        state.records.swap(merged);
        return result;
    } catch (const std::bad_alloc&) {
        return QUOR_ERR_OUT_OF_MEMORY;
    }
}

int32_t quor_exp_get_data(uint32_t mode, uint32_t count, DecodedRecord* records,
                          int32_t /*reserved1*/, int32_t /*reserved2*/) {
    const std::vector<DecodedRecord>& stored = TheLibraryState().records;
    // Counts are answered as int32_t; a capture cannot yield more records than that.
    const uint32_t storedCount =
        static_cast<uint32_t>(std::min<size_t>(stored.size(), static_cast<size_t>(INT32_MAX)));
    if (mode == 0) {
        return static_cast<int32_t>(storedCount);
    }
    if (mode != 1) {
        return QUOR_ERR_OUT_OF_RANGE;
    }
    const uint32_t copied = std::min(count, storedCount);
    if (copied == 0) {
        return count != 0 && records == nullptr ? QUOR_ERR_MISSING_BUFFER : 0;
    }
    if (records == nullptr) {
        return QUOR_ERR_MISSING_BUFFER;
    }
    std::copy(stored.begin(), stored.begin() + copied, records);
    return static_cast<int32_t>(copied);
}
