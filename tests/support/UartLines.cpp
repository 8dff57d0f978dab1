// UART frames written into captures for the tests (UartLines.h).
#include "UartLines.h"

uint32_t UartBoundary(const TestCapture& capture, uint32_t baud, uint32_t start, uint32_t halves) {
    return start + static_cast<uint32_t>(static_cast<uint64_t>(halves) *
                                         capture.settings.sampleRate / (2ull * baud));
}

uint32_t WriteUartFrame(TestCapture& capture, uint32_t channel, const UartFormat& format,
                        uint32_t start, uint32_t value, UartFault fault) {
    uint32_t halves = 0;
    auto write = [&](bool level, uint32_t count) {
        const uint32_t from = UartBoundary(capture, format.baud, start, halves);
        halves += count;
        SetLevel(capture, channel, from, UartBoundary(capture, format.baud, start, halves), level);
    };
    write(false, 2);
    uint32_t ones = 0;
    for (uint32_t j = 0; j < format.dataBits; ++j) {
        const bool v = ((value >> j) & 1u) != 0;
        ones += v ? 1 : 0;
        write(v, 2);
    }
    if (format.parity != 1) {
        bool p = format.parity == 2   ? ones % 2 == 0
                 : format.parity == 3 ? ones % 2 == 1
                                      : format.parity == 4;
        if (fault == kWrongParity) {
            p = !p;
        }
        write(p, 2);
    }
    if (format.stopHalves > 0) {
        const uint32_t lastHalves = format.stopHalves % 2 == 1 ? 1 : 2;
        write(true, format.stopHalves - lastHalves);
        write(fault != kLowStop, lastHalves);
    }
    const uint32_t end = UartBoundary(capture, format.baud, start, halves);
    SetLevel(capture, channel, end, end + 1, true);
    return end;
}

uint32_t UartFrameLength(const TestCapture& capture, const UartFormat& format) {
    const uint64_t halves =
        2ull * (1 + format.dataBits + (format.parity != 1 ? 1 : 0)) + format.stopHalves;
    const uint64_t rate = capture.settings.sampleRate;
    return static_cast<uint32_t>((halves * rate + 2ull * format.baud - 1) / (2ull * format.baud));
}

uint32_t BaudSelection(uint32_t baud) {
    const uint32_t rates[] = {110,  300,   600,   1200,  2400,  4800,
                              9600, 14400, 19200, 38400, 57600, 115200};
    for (uint32_t i = 0; i < 12; ++i) {
        if (rates[i] == baud) {
            return i + 1;
        }
    }
    return 0;
}

void ConfigureUart(uint32_t rx, uint32_t tx, const UartFormat& format, uint32_t displayFormat) {
    QUOR_EXP_setConfiguration(kUartInterpreterNumber, 1, 0, displayFormat);
    QUOR_EXP_setConfiguration(kUartInterpreterNumber, 2, ChannelParameter(rx), 0);
    QUOR_EXP_setConfiguration(kUartInterpreterNumber, 3, 0, BaudSelection(format.baud));
    QUOR_EXP_setConfiguration(kUartInterpreterNumber, 4, 0, format.dataBits - 1);
    QUOR_EXP_setConfiguration(kUartInterpreterNumber, 5, 0, format.parity);
    QUOR_EXP_setConfiguration(kUartInterpreterNumber, 6, 0, format.stopHalves + 1);
    QUOR_EXP_setConfiguration(kUartInterpreterNumber, 7, ChannelParameter(tx), 0);
}
