// The run's bit calls, in the shapes of its generators (clear, whole lines, SPI words, UART
// frames), made into the empty function. A translation unit of their own, as the generators
// are, so the capture description reaches them as a run-time value.
#pragma once

#include "CaptureRecords.h"

#include <cstdint>

void ClearBuffer(SampleBufferInfo info, uint8_t* buffer);
void SetLine(SampleBufferInfo info, uint8_t* buffer, uint32_t channel, uint8_t level);
void WriteWord(SampleBufferInfo info, uint8_t* buffer, uint32_t start, uint32_t value);
void WriteFrame(SampleBufferInfo info, uint8_t* buffer, uint32_t start, uint32_t value);

inline constexpr uint32_t kFloorSelect = 1;
inline constexpr uint32_t kFloorClock = 2;
inline constexpr uint32_t kFloorUartLine = 6;
