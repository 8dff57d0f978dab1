// Shows a window of a capture as rows of channel bits on standard output.
#pragma once

#include "CaptureRecords.h"

#include <cstdint>

// One row for every step-th sample from begin (inclusive) to end (exclusive): the bits of
// all channels, lowest channel leftmost, a dot before every eighth channel, then the sample
// index. Writes nothing at all when end lies beyond the capture; a step of 0 shows the
// heading and no row.
void PrintSampleExcerpt(SampleBufferInfo info, const uint8_t* buffer, uint32_t begin, uint32_t end,
                        uint32_t step);
