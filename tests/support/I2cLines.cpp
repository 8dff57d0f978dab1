// I2C bus writers for the tests (I2cLines.h).
#include "I2cLines.h"

I2cBus MakeI2cBus(TestCapture& capture, const I2cPins& pins, uint32_t at) {
    return I2cBus{&capture, pins, at, true, true};
}

void HoldI2c(I2cBus& bus, uint32_t samples) {
    SetLevel(*bus.capture, bus.pins.scl, bus.at, bus.at + samples, bus.scl);
    SetLevel(*bus.capture, bus.pins.sda, bus.at, bus.at + samples, bus.sda);
    bus.at += samples;
}

void SetScl(I2cBus& bus, bool level) {
    bus.scl = level;
}

void SetSda(I2cBus& bus, bool level) {
    bus.sda = level;
}

uint32_t WriteI2cStart(I2cBus& bus, const I2cTiming& timing) {
    if (!bus.scl) {
        HoldI2c(bus, timing.setup);
        SetSda(bus, true);
        HoldI2c(bus, timing.low - timing.setup);
        SetScl(bus, true);
    }
    HoldI2c(bus, (timing.high + 1) / 2);
    SetSda(bus, false);
    const uint32_t fall = bus.at;
    HoldI2c(bus, timing.high / 2 + 1);
    SetScl(bus, false);
    return fall;
}

uint32_t WriteI2cStop(I2cBus& bus, const I2cTiming& timing) {
    HoldI2c(bus, timing.setup);
    SetSda(bus, false);
    HoldI2c(bus, timing.low - timing.setup);
    SetScl(bus, true);
    HoldI2c(bus, (timing.high + 1) / 2);
    SetSda(bus, true);
    const uint32_t rise = bus.at;
    HoldI2c(bus, timing.high / 2 + 1);
    return rise;
}

uint32_t WriteI2cBit(I2cBus& bus, const I2cTiming& timing, bool bit, uint32_t stretch) {
    HoldI2c(bus, timing.setup);
    SetSda(bus, bit);
    HoldI2c(bus, timing.low - timing.setup + stretch);
    SetScl(bus, true);
    const uint32_t rise = bus.at;
    HoldI2c(bus, timing.high);
    SetScl(bus, false);
    return rise;
}

uint32_t WriteI2cByte(I2cBus& bus, const I2cTiming& timing, uint32_t byte, bool nack) {
    const uint32_t first = WriteI2cBit(bus, timing, ((byte >> 7) & 1u) != 0);
    for (int b = 6; b >= 0; --b) {
        WriteI2cBit(bus, timing, ((byte >> b) & 1u) != 0);
    }
    WriteI2cBit(bus, timing, nack);
    return first;
}

static uint32_t ChannelNumber(uint32_t channel) {
    return channel == kNoLine ? 0 : channel + 1;
}

void ConfigureI2c(const I2cPins& pins, bool addressWithRw, uint32_t format) {
    QUOR_EXP_setConfiguration(kI2cInterpreterNumber, 1, 0, format);
    QUOR_EXP_setConfiguration(kI2cInterpreterNumber, 2, ChannelNumber(pins.scl), 0);
    QUOR_EXP_setConfiguration(kI2cInterpreterNumber, 3, ChannelNumber(pins.sda), 0);
    QUOR_EXP_setConfiguration(kI2cInterpreterNumber, 4, 0, addressWithRw ? 2 : 1);
}

void WriteI2cByteChangingWithTheClock(I2cBus& bus, const I2cTiming& timing, uint32_t byte,
                                      bool nack) {
    const uint32_t bits = byte << 1 | (nack ? 1u : 0u);
    for (uint32_t b = 0; b < 9; ++b) {
        const bool bit = (bits >> (8 - b) & 1u) != 0;
        HoldI2c(bus, timing.low);
        SetScl(bus, true);
        SetSda(bus, bit);
        HoldI2c(bus, timing.high);
        SetScl(bus, false);
        SetSda(bus, !bit);
    }
    HoldI2c(bus, timing.low);
}
