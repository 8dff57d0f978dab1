// UART captures made here, decoded by our library and by sigrok-cli: baud and sample rates,
// parities, stop bits, data bits, errors and a glitch.
#include "SigrokFixture.h"
#include "UartCompare.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using SigrokSyntheticTest = SigrokFixture;

struct UartCase {
    const char* name;
    uint32_t sampleRate;
    UartFormat format;
    bool parityError;  // frame 5 carries a wrong parity bit
    bool framingError; // frame 9 a low stop bit (single stop bit formats only)
    bool glitch;       // a one-sample low pulse before frame 15
    bool transmitLine; // a second line with its own frames
};

void PrintTo(const UartCase& c, std::ostream* out) {
    *out << c.name;
}

class SigrokUartTest : public SigrokSyntheticTest,
                       public ::testing::WithParamInterface<UartCase> {};

// Writes 40 frames of random values on `channel` with gaps of 0 to 2 bits (more around the
// faults) and answers nothing; the faults follow the case.
void WriteUartTraffic(TestCapture& capture, uint32_t channel, const UartCase& c, uint32_t seed,
                      uint32_t first) {
    std::mt19937 random(seed);
    const UartFormat& format = c.format;
    const uint32_t bit = c.sampleRate / format.baud;
    const uint32_t mask = (1u << format.dataBits) - 1;
    uint32_t start = first;
    for (uint32_t i = 0; i < 40; ++i) {
        UartFault fault = kNoFault;
        if (i == 5 && c.parityError) {
            fault = kWrongParity;
        } else if (i == 9 && c.framingError) {
            fault = kLowStop;
        }
        if (i == 15 && c.glitch) {
            start += 6 * bit;
            SetLevel(capture, channel, start - 3 * bit, start - 3 * bit + 1, false);
        }
        const uint32_t end =
            WriteUartFrame(capture, channel, format, start, random() & mask, fault);
        // A half stop bit is followed by at least one idle bit: sigrok-cli takes it a
        // whole bit slot after the data.
        const uint32_t minimumGap = fault != kNoFault ? 2 : format.stopHalves == 1 ? 1 : 0;
        start = end + (minimumGap + random() % 3) * bit;
    }
}

std::string SigrokUartOptions(const UartCase& c) {
    const char* parities[] = {"", "none", "odd", "even", "one", "zero"};
    const char* stops[] = {"0.0", "0.5", "1.0", "1.5", "2.0"};
    return "baudrate=" + std::to_string(c.format.baud) +
           ":data_bits=" + std::to_string(c.format.dataBits) +
           ":parity=" + parities[c.format.parity] + ":stop_bits=" + stops[c.format.stopHalves] +
           ":format=hex";
}

TEST_P(SigrokUartTest, FramesDecodeAlike) {
    const UartCase& c = GetParam();
    const UartFormat& format = c.format;
    const uint32_t frameLength = UartFrameLength(MakeCapture(1, 1, c.sampleRate), format);
    TestCapture capture =
        MakeCapture(2, 60 * (frameLength + 4 * c.sampleRate / format.baud), c.sampleRate);
    SetLevel(capture, 0, 0, capture.info.sampleCount, true);
    SetLevel(capture, 1, 0, capture.info.sampleCount, true);
    WriteUartTraffic(capture, 0, c, 1, 11);
    if (c.transmitLine) {
        WriteUartTraffic(capture, 1, c, 2, 11 + frameLength / 3);
    }
    ConfigureUart(0, c.transmitLine ? 1 : kNoLine, format);
    QUOR_EXP_setInterpreter(kUartInterpreterNumber, 1, 1);
    const Interpretation ours = Interpret(capture);
    ASSERT_EQ(ours.result, QUOR_OK);

    const double bitTime = static_cast<double>(c.sampleRate) / format.baud;
    const std::vector<std::string> names = {"RX", "TX"};
    const std::vector<FrameSummary> rx =
        SigrokFrames(Sigrok(capture, names, "uart:rx=RX:" + SigrokUartOptions(c),
                            "uart=rx-data:rx-parity-err:rx-warnings"),
                     bitTime);
    ASSERT_EQ(rx.size(), 40u);
    {
        SCOPED_TRACE("RX");
        ExpectSameFrames(OurFrames(ours.records, 1), rx, bitTime);
    }
    if (c.parityError) {
        EXPECT_EQ(rx[5].type, QUOR_RECORD_PARITY_ERROR);
    }
    if (c.framingError) {
        EXPECT_EQ(rx[9].type, QUOR_RECORD_FRAMING_ERROR);
    }
    if (c.transmitLine) {
        SCOPED_TRACE("TX");
        const std::vector<FrameSummary> tx =
            SigrokFrames(Sigrok(capture, names, "uart:tx=TX:" + SigrokUartOptions(c),
                                "uart=tx-data:tx-parity-err:tx-warnings"),
                         bitTime);
        ASSERT_EQ(tx.size(), 40u);
        ExpectSameFrames(OurFrames(ours.records, 2), tx, bitTime);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, SigrokUartTest,
    ::testing::Values(
        UartCase{"Run9600At50k8O1", 50000, {9600, 8, 2, 2}, true, true, true, false},
        UartCase{"At115200At1M8N1", 1000000, {115200, 8, 1, 2}, false, true, true, true},
        UartCase{"At57600At500k8E1", 500000, {57600, 8, 3, 2}, true, false, false, false},
        UartCase{"At19200At100k7E1", 100000, {19200, 7, 3, 2}, true, true, false, false},
        UartCase{"At38400At1M9N1", 1000000, {38400, 9, 1, 2}, false, true, true, false},
        UartCase{"At4800At25k8Mark1", 25000, {4800, 8, 4, 2}, true, false, false, false},
        UartCase{"At2400At10k8Space1", 10000, {2400, 8, 5, 2}, true, false, false, false},
        UartCase{
            "At115200At2M8N1AndAHalfStop", 2000000, {115200, 8, 1, 3}, false, false, true, false},
        UartCase{"At9600At48k9O2", 48000, {9600, 9, 2, 4}, true, false, false, true},
        UartCase{"At14400At100k7N2", 100000, {14400, 7, 1, 4}, false, false, true, false},
        UartCase{"At300At4k8E1", 4000, {300, 8, 3, 2}, true, true, false, false},
        UartCase{"At1200At9600Odd", 9600, {1200, 8, 2, 2}, true, true, true, false},
        UartCase{"At38400At200k5NHalfStop", 200000, {38400, 5, 1, 1}, false, false, false, false}),
    [](const ::testing::TestParamInfo<UartCase>& info) { return info.param.name; });

} // namespace
