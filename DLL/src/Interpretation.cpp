#include "BitLayout.h"
#include "RecordFormat.h"
#include "State.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <new>

namespace {

// One filled slot, ready to decode.
struct SlotRun {
    uint32_t slot; // 0-based
    const InterpreterDescriptor* interpreter;
    const ParameterValue* parameters;
    uint8_t color;
};

// Checks a slot's channel parameters against the capture: required channels set, every set
// channel inside the capture. Asks for the channels (0-based), in the forms the decoder reads
// them, when the slot can run.
int32_t PrepareSlot(const SlotRun& run, const SampleBufferInfo& info,
                    std::vector<ChannelRequest>& requests) {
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
        const ParameterDescriptor& parameter = run.interpreter->parameters[p];
        const uint32_t channel = run.parameters[p].channel;
        if (parameter.kind != QUOR_PARAMETER_SELECTION && channel != 0) {
            requests.push_back(ChannelRequest{channel - 1, parameter.channelForms});
        }
    }
    return QUOR_OK;
}

// Records to reserve for a slot before it decodes: every unit begins at a toggle of one of
// the slot's lines, so half their toggles (plus one a line) bounds the units of most
// interpreters. Reserving only takes address space until records are written; the cap keeps
// noisy lines from taking much of it, beyond which the list grows as usual.
size_t RecordsToReserve(const SlotRun& run, const CaptureEdges& edges) {
    constexpr size_t kMaxReserved = size_t{1} << 20;
    size_t estimate = 0;
    for (uint32_t p = 0; p < run.interpreter->parameterCount; ++p) {
        const uint32_t channel = run.parameters[p].channel;
        if (run.interpreter->parameters[p].kind != QUOR_PARAMETER_SELECTION && channel != 0) {
            estimate += edges.channels[channel - 1].toggles.size() / 2 + 1;
        }
    }
    return std::min(estimate, kMaxReserved);
}

// The start field read in place; the comparison runs once or twice per record.
uint32_t StartOf(const DecodedRecord& record) {
    return static_cast<uint32_t>(record.start[0]) | static_cast<uint32_t>(record.start[1]) << 8 |
           static_cast<uint32_t>(record.start[2]) << 16 |
           static_cast<uint32_t>(record.start[3]) << 24;
}

// `fromSecond` (0 or 1) picks one of two records by arithmetic: a choice the compiler cannot
// turn back into a branch, which interleaved starts would mispredict.
const DecodedRecord* Pick(const DecodedRecord* first, const DecodedRecord* second,
                          uintptr_t fromSecond) {
    const uintptr_t firstAddress = reinterpret_cast<uintptr_t>(first);
    const uintptr_t secondAddress = reinterpret_cast<uintptr_t>(second);
    return reinterpret_cast<const DecodedRecord*>(
        firstAddress ^ ((firstAddress ^ secondAddress) & (uintptr_t{0} - fromSecond)));
}

// Writes the first `count` records of [first, firstEnd) and [second, secondEnd) merged by
// start, ties going to the first; `count` must not exceed their sum.
void MergeTwo(const DecodedRecord* first, const DecodedRecord* firstEnd,
              const DecodedRecord* second, const DecodedRecord* secondEnd, size_t count,
              DecodedRecord* out) {
    size_t written = 0;
    while (written < count && first != firstEnd && second != secondEnd) {
        const uintptr_t fromSecond = StartOf(*second) < StartOf(*first) ? 1 : 0;
        out[written++] = *Pick(first, second, fromSecond);
        first += fromSecond ^ 1;
        second += fromSecond;
    }
    const DecodedRecord* rest = first != firstEnd ? first : second;
    std::copy_n(rest, count - written, out + written);
}

// Writes all records of two runs merged by start, ties going to the first run. Every choice
// of a merge waits for the one before it; here one chain of choices works from the front,
// taking the smaller start, and an independent one from the back, taking the larger, so
// that the two take turns. Each has used a prefix and a suffix of both runs when they stop,
// and what lies between is merged from the front.
void CopyAllMerged(const std::vector<DecodedRecord>& firstRun,
                   const std::vector<DecodedRecord>& secondRun, DecodedRecord* out) {
    const DecodedRecord* firstFront = firstRun.data();
    const DecodedRecord* secondFront = secondRun.data();
    const DecodedRecord* firstBack = firstFront + firstRun.size(); // one past the last left
    const DecodedRecord* secondBack = secondFront + secondRun.size();
    size_t low = 0;                                   // out[0, low) written
    size_t high = firstRun.size() + secondRun.size(); // out[high, ...) written
    // With both runs' ranges left non-empty, at least two records are left, so the two
    // chains never take the same one.
    while (firstFront != firstBack && secondFront != secondBack) {
        const uintptr_t secondFirst = StartOf(*secondFront) < StartOf(*firstFront) ? 1 : 0;
        out[low++] = *Pick(firstFront, secondFront, secondFirst);
        firstFront += secondFirst ^ 1;
        secondFront += secondFirst;
        // On equal starts the second run's record comes later, so the back takes it first.
        const uintptr_t firstLast = StartOf(*(firstBack - 1)) > StartOf(*(secondBack - 1)) ? 1 : 0;
        out[--high] = *(Pick(secondBack, firstBack, firstLast) - 1);
        firstBack -= firstLast;
        secondBack -= firstLast ^ 1;
    }
    MergeTwo(firstFront, firstBack, secondFront, secondBack, high - low, out + low);
}

// Writes the first `count` records of the runs merged by start, ties going to the earlier
// run and, within a run, keeping its order. Merging while copying out spares a merged copy.
void CopyMerged(const std::vector<std::vector<DecodedRecord>>& runs, size_t count,
                DecodedRecord* out) {
    if (runs.size() == 1) {
        std::copy_n(runs[0].begin(), count, out);
        return;
    }
    // Two runs, the usual case.
    if (runs.size() == 2) {
        const std::vector<DecodedRecord>& first = runs[0];
        const std::vector<DecodedRecord>& second = runs[1];
        if (count == first.size() + second.size()) {
            CopyAllMerged(first, second, out);
        } else {
            MergeTwo(first.data(), first.data() + first.size(), second.data(),
                     second.data() + second.size(), count, out);
        }
        return;
    }
    // At most one run a slot; fixed arrays keep retrieval free of allocation (and so of
    // exceptions, which must not cross the C boundary).
    const DecodedRecord* next[QUOR_SLOT_COUNT];
    const DecodedRecord* end[QUOR_SLOT_COUNT];
    for (size_t i = 0; i < runs.size(); ++i) {
        next[i] = runs[i].data();
        end[i] = runs[i].data() + runs[i].size();
    }
    for (size_t written = 0; written < count; ++written) {
        size_t best = runs.size();
        for (size_t i = 0; i < runs.size(); ++i) {
            if (next[i] != end[i] &&
                (best == runs.size() || StartOf(*next[i]) < StartOf(*next[best]))) {
                best = i;
            }
        }
        out[written] = *next[best]++;
    }
}

size_t RecordCount(const std::vector<std::vector<DecodedRecord>>& runs) {
    size_t count = 0;
    for (const std::vector<DecodedRecord>& run : runs) {
        count += run.size();
    }
    return count;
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
        const int32_t prepared = PrepareSlot(run, info, requests);
        if (prepared == QUOR_OK) {
            runs.push_back(run);
        } else if (result == QUOR_OK) {
            result = prepared;
        }
    }
    CaptureEdges edges;
    ExtractEdges(info, buffer, requests, edges);
    // Each slot decodes into its own list, so a decoder's reserve never moves another
    // slot's records, and the lists are merged only when copied out.
    std::vector<std::vector<DecodedRecord>> slotRecords(runs.size());
    for (size_t i = 0; i < runs.size(); ++i) {
        const SlotRun& run = runs[i];
        const DecodeInput input{&edges, info.sampleCount, settings.sampleRate, run.parameters,
                                run.color};
        std::vector<DecodedRecord>& records = slotRecords[i];
        records.reserve(RecordsToReserve(run, edges));
        const int32_t decoded = run.interpreter->decode(input, records);
        if (decoded != QUOR_OK) {
            records.clear();
            if (result == QUOR_OK) {
                result = decoded;
            }
        }
    }
    std::erase_if(slotRecords,
                  [](const std::vector<DecodedRecord>& records) { return records.empty(); });
    recordRuns.swap(slotRecords);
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
        std::vector<std::vector<DecodedRecord>> recordRuns;
        const int32_t result = DecodeSlots(state, info, settings, buffer, recordRuns);
        state.recordRuns.swap(recordRuns);
        return result;
    } catch (const std::bad_alloc&) {
        return QUOR_ERR_OUT_OF_MEMORY;
    }
}

int32_t quor_exp_get_data(uint32_t mode, uint32_t count, DecodedRecord* records,
                          int32_t /*reserved1*/, int32_t /*reserved2*/) {
    const std::vector<std::vector<DecodedRecord>>& stored = TheLibraryState().recordRuns;
    // Counts are answered as int32_t; a capture cannot yield more records than that.
    const uint32_t storedCount = static_cast<uint32_t>(
        std::min<size_t>(RecordCount(stored), static_cast<size_t>(INT32_MAX)));
    if (mode == 0) {
        return static_cast<int32_t>(storedCount);
    }
    // Both modes answer counts, which callers read as unsigned: a request retrieval cannot
    // serve (an unknown mode, no buffer) answers 0 copied records, never an error code.
    if (mode != 1 || records == nullptr) {
        return 0;
    }
    const uint32_t copied = std::min(count, storedCount);
    if (copied == 0) {
        return 0;
    }
    CopyMerged(stored, copied, records);
    return static_cast<int32_t>(copied);
}
