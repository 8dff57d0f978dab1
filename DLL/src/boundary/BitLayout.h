// The bit layout of capture buffers: channel c of sample t is bit c mod 8 of byte
// t x bytesPerSample + c / 8.
#pragma once

#include "CaptureRecords.h"

// True when the description (apart from the buffer pointer) may describe a capture buffer:
// at least one channel and one byte per sample, the channels fit the sample's bytes, and the
// whole buffer fits the address space.
bool IsValidBufferDescription(const SampleBufferInfo& info);

// QUOR_OK when `buffer` and `info` describe a usable capture, else the error code.
int32_t CheckCapture(const SampleBufferInfo& info, const void* buffer);
