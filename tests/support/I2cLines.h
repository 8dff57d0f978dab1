// I2C lines for tests: a bus writer that holds both lines at their levels for a number of
// samples at a time, the conditions, bits and bytes built on it, and the interpreter's
// set-up.
#pragma once

#include "TestSupport.h"

#include <cstdint>

inline constexpr uint32_t kI2cInterpreterNumber = 2;

struct I2cPins {
    uint32_t scl; // 0-based channels
    uint32_t sda;
};

// Where a writer stands on the bus: the sample it writes next and the levels it holds.
struct I2cBus {
    TestCapture* capture;
    I2cPins pins;
    uint32_t at;
    bool scl;
    bool sda;
};

// A bus idle (both lines high) from sample `at` on; nothing is written yet.
I2cBus MakeI2cBus(TestCapture& capture, const I2cPins& pins, uint32_t at);

// Writes the held levels on samples at ... at + samples - 1 (as far as the capture reaches)
// and moves on.
void HoldI2c(I2cBus& bus, uint32_t samples);

// Changes a line at the current sample; the new level is written by the next hold.
void SetScl(I2cBus& bus, bool level);
void SetSda(I2cBus& bus, bool level);

// Samples of a clock pulse: low phase (data changes `setup` samples into it, setup < low)
// and high phase.
struct I2cTiming {
    uint32_t low;
    uint32_t high;
    uint32_t setup;
};

// A start from the idle bus or, with the clock low, a repeated start (data high, clock up,
// then data down). Ends with the clock low. Answers the sample at which the data line falls.
uint32_t WriteI2cStart(I2cBus& bus, const I2cTiming& timing);

// Data low, clock up, data up; the bus is idle afterwards. Answers the sample at which the
// data line rises.
uint32_t WriteI2cStop(I2cBus& bus, const I2cTiming& timing);

// One bit with the clock low before it; `stretch` more low samples before the clock rises.
// Answers the sample at which the clock rises; it stays high for timing.high samples.
uint32_t WriteI2cBit(I2cBus& bus, const I2cTiming& timing, bool bit, uint32_t stretch = 0);

// Eight bits, most significant first, then the acknowledge bit (0 = ACK). Answers the
// clock's first rising edge.
uint32_t WriteI2cByte(I2cBus& bus, const I2cTiming& timing, uint32_t byte, bool nack);

// Sets the I2C parameters: channels 0-based, Adresse 2 when `addressWithRw`.
// Writes `byte` and its acknowledge bit (`nack`) with SDA changing on the very samples SCL
// rises (setting each bit up there) and falls (to the bit's opposite), then holds SCL low.
void WriteI2cByteChangingWithTheClock(I2cBus& bus, const I2cTiming& timing, uint32_t byte,
                                      bool nack);

void ConfigureI2c(const I2cPins& pins, bool addressWithRw, uint32_t format = QUOR_FORMAT_HEX);
