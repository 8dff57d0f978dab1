// Merging the slots' record lists into the caller's buffer.
#pragma once

#include "CaptureRecords.h"

#include <cstddef>
#include <vector>

// Writes the first `count` records (at most the lists' total) of `runs` merged by start,
// ties going to the earlier run and, within a run, keeping its order. Each run must be in
// start order for the result to be; there are at most QUOR_SLOT_COUNT runs. Whatever the order,
// exactly `count` records are written and nothing outside the runs or `out` is touched.
void CopyMerged(const std::vector<std::vector<DecodedRecord>>& runs, size_t count,
                DecodedRecord* out);

size_t RecordCount(const std::vector<std::vector<DecodedRecord>>& runs);

// Whether a decoder's list is in start order.
bool IsInStartOrder(const std::vector<DecodedRecord>& records);
