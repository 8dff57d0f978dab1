// The clocked serial test pattern: a clock, a data and an active-low select line carrying
// 8-bit words, most significant bit first. Every bit goes through the library's SetBit, so
// the pattern holds whatever bit layout the library uses.
#pragma once

#include "CaptureRecords.h"

#include <cstdint>

// Seven 32-bit words, passed by value. Channels count from 0.
struct ClockedSerialSettings {
    uint32_t clockChannel;  // rests at 0, 1 while active
    uint32_t dataChannel;   // the bit value, steady over each 8-sample bit cell
    uint32_t selectChannel; // rests at 1, 0 while a word is sent
    uint32_t unusedWords4To7[4];
};

static_assert(sizeof(ClockedSerialSettings) == 28, "ClockedSerialSettings is seven words");

// Sets every bit of every sample to 0: sample by sample, channel by channel.
void ClearSampleBuffer(SampleBufferInfo info, uint8_t* buffer);

// Writes one word (value modulo 256) on the samples start ... start + 63: per bit cell of
// eight samples select 0 and data steady, clock high on the cell's samples 2 to 5. Select is
// never raised again here. Answers false, writing nothing, when the buffer is missing.
bool WriteClockedSerialByte(SampleBufferInfo info, ClockedSerialSettings settings, uint8_t* buffer,
                            uint32_t start, uint32_t value);

// Clears the buffer, rests clock at 0 and select at 1 on every sample, then writes the
// words 0xAA at sample 4, 0x00 at 80 and 0x7B at 150. Answers false, writing nothing, when
// the buffer is missing. The caller gives a buffer of at least 214 samples.
bool GenerateClockedSerialPattern(SampleBufferInfo info, ClockedSerialSettings settings,
                                  uint8_t* buffer);
