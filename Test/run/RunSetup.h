// The test run's fixed set-up: the interpreters in their slots with their parameter values,
// the capture's description and the patterns the generators write into it. The run, the
// tests and the benchmarks all take it from here.
#pragma once

#include "CaptureRecords.h"
#include "DecoderLibrary.h"

#include <cstdint>

// The capture: 36 channels, 5,000,000 samples of 5 bytes at 50,000 samples a second.
SampleBufferInfo RunCaptureInfo();
CaptureSettings RunCaptureSettings(); // every word the run gives no value stays 0

// Puts SPI into slots 2 and UART into slot 1 (after trying them the other way round) and
// sets their parameters: SPI on clock 3, data 4 and select 2, mode 0, MSB first; UART on
// line 7 at 9600 baud, 8 data bits, odd parity, 1 stop bit; hex values. Made through the
// given calls, by default the linked library's (a comparison of two builds passes each
// build's own).
void ApplyRunSetup(
    decltype(&QUOR_EXP_setInterpreter) setInterpreter = QUOR_EXP_setInterpreter,
    decltype(&QUOR_EXP_setConfiguration) setConfiguration = QUOR_EXP_setConfiguration);

// Writes the run's clocked serial words and asynchronous frames into `buffer`, a capture
// of RunCaptureInfo(), through the library's SetBit. Answers false, writing nothing, when
// the buffer is missing.
bool GenerateRunPatterns(uint8_t* buffer);
