// The call pattern that dominates the test run: every channel of every sample set to 0, one
// call a bit, samples in the outer loop.
#pragma once

#include "CaptureRecords.h"

using SetBitFunction = int32_t (*)(SampleBufferInfo, uint8_t*, uint32_t, uint32_t, uint8_t);

// Clears samples first ... first + count - 1 bit by bit through `setBit`.
void ClearSamples(SetBitFunction setBit, SampleBufferInfo info, uint8_t* buffer, uint32_t first,
                  uint32_t count);
