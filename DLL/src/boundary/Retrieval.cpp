// Retrieval of the stored records: the slots' lists, each in start order, merged by start
// while they are copied into the caller's buffer, so that no merged copy is ever kept.
#include "Retrieval.h"

#include "State.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace {

// The start field read in place; the comparison runs once or twice per record.
uint32_t StartOf(const DecodedRecord& record) {
    return static_cast<uint32_t>(record.start[0]) | static_cast<uint32_t>(record.start[1]) << 8 |
           static_cast<uint32_t>(record.start[2]) << 16 |
           static_cast<uint32_t>(record.start[3]) << 24;
}

// `fromSecond` (0 or 1) picks one of two records by arithmetic: a choice the compiler cannot
// turn back into a branch, which interleaved starts would mispredict (the retrieval of
// InterpretationBenchmark's dense capture).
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
    // Each chain takes a record only from a range that is not empty, so the ranges never
    // cross and exactly high - low records are left between them, whatever order the runs are
    // in: a run out of order gives records out of order, never a write past `out`.
    while (firstFront != firstBack && secondFront != secondBack) {
        const uintptr_t secondFirst = StartOf(*secondFront) < StartOf(*firstFront) ? 1 : 0;
        out[low++] = *Pick(firstFront, secondFront, secondFirst);
        firstFront += secondFirst ^ 1;
        secondFront += secondFirst;
        if (firstFront == firstBack || secondFront == secondBack) {
            break;
        }
        // On equal starts the second run's record comes later, so the back takes it first.
        const uintptr_t firstLast = StartOf(*(firstBack - 1)) > StartOf(*(secondBack - 1)) ? 1 : 0;
        out[--high] = *(Pick(secondBack, firstBack, firstLast) - 1);
        firstBack -= firstLast;
        secondBack -= firstLast ^ 1;
    }
    MergeTwo(firstFront, firstBack, secondFront, secondBack, high - low, out + low);
}

} // namespace

// Merging while copying out spares a merged copy.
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

bool IsInStartOrder(const std::vector<DecodedRecord>& records) {
    return std::is_sorted(
        records.begin(), records.end(),
        [](const DecodedRecord& a, const DecodedRecord& b) { return StartOf(a) < StartOf(b); });
}

int32_t GetRecords(const LibraryState& state, uint32_t mode, uint32_t count,
                   DecodedRecord* records) {
    const std::vector<std::vector<DecodedRecord>>& stored = state.recordRuns;
    // Counts are answered as int32_t; a capture cannot yield more records than that.
    const uint32_t storedCount = static_cast<uint32_t>(
        std::min<size_t>(RecordCount(stored), static_cast<size_t>(INT32_MAX)));
    if (mode == 0) {
        return static_cast<int32_t>(storedCount);
    }
    // Both modes answer a count, which callers read unsigned: a request that cannot be
    // served (an unknown mode, no buffer to copy into) answers 0 and writes nothing.
    const uint32_t copied = std::min(count, storedCount);
    if (mode != 1 || copied == 0 || records == nullptr) {
        return 0;
    }
    CopyMerged(stored, copied, records);
    return static_cast<int32_t>(copied);
}

int32_t quor_exp_get_data(uint32_t mode, uint32_t count, DecodedRecord* records,
                          int32_t /*reserved1*/, int32_t /*reserved2*/) {
    return GetRecords(TheLibraryState(), mode, count, records);
}
