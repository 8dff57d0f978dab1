// A function with SetBit's signature that does nothing, in a shared library of its own: the
// floor that SetBit's cost and the run's wall time are measured against.
#pragma once

#include "CaptureRecords.h"

#if defined(_WIN32)
#if defined(EMPTY_SET_BIT_BUILDING)
#define EMPTY_SET_BIT_API __declspec(dllexport)
#else
#define EMPTY_SET_BIT_API __declspec(dllimport)
#endif
#else
#define EMPTY_SET_BIT_API __attribute__((visibility("default")))
#endif

extern "C" EMPTY_SET_BIT_API int32_t EmptySetBit(SampleBufferInfo info, uint8_t* buffer,
                                                 uint32_t channel, uint32_t sample, uint8_t value);
