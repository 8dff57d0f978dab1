// CAN captures made here, decoded by our library and by sigrok-cli: base and extended, data
// and remote frames with random contents at several bit rates, down to two samples a bit,
// and CAN FD frames of every length with and without a bit rate switch.
#include "CanCompare.h"
#include "CanLines.h"
#include "SigrokFixture.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

struct SigrokCanCase {
    const char* name;
    uint32_t bitrate;
    uint32_t sampleRate;
    uint32_t dataBitrate = 0; // CAN FD frames when set
};

void PrintTo(const SigrokCanCase& c, std::ostream* out) {
    *out << c.name;
}

// Frame f of a capture: every classic kind in turn (base data, extended data, base remote,
// extended remote), or CAN FD frames of every length code, most of them with BRS.
CanFrame FrameOf(uint32_t f, bool fd, std::mt19937& random) {
    CanFrame frame{};
    frame.extended = f % 2 == 1;
    frame.id = static_cast<uint32_t>(random()) & (frame.extended ? 0x1FFFFFFFu : 0x7FFu);
    uint32_t bytes = 0;
    if (fd) {
        // ESI stays dominant: sigrok-cli misreads a recessive ESI after a bit rate switch
        // (tests/captures/README.md).
        frame.fd = true;
        frame.brs = f % 4 != 0;
        frame.dlc = f % 16;
        bytes = CanFdDataBytes(frame.dlc);
    } else {
        frame.remote = f % 4 >= 2;
        // sigrok-cli reads a length code above 8 as more bytes, and a remote frame's length
        // code as data bytes that follow: those frames stay out.
        frame.dlc = frame.remote ? 0 : static_cast<uint32_t>(random() % 9);
        bytes = frame.dlc;
    }
    for (uint32_t i = 0; i < bytes; ++i) {
        frame.data.push_back(static_cast<uint8_t>(random() % 3 == 0 ? 0 : random()));
    }
    return frame;
}

using SigrokCanTest = SigrokFixtureOf<::testing::TestWithParam<SigrokCanCase>>;

TEST_P(SigrokCanTest, RandomFramesDecodeAlike) {
    const SigrokCanCase& c = GetParam();
    const uint32_t rx = 1;
    const bool fd = c.dataBitrate != 0;
    std::mt19937 random(fd ? c.dataBitrate : c.bitrate);
    const CanClock clock{c.sampleRate, c.bitrate, 0, c.dataBitrate};
    const uint32_t frameCount = fd ? 32 : 24;
    TestCapture capture =
        MakeCapture(2, CanBoundary(clock, 0, frameCount * (fd ? 700 : 170) + 40), c.sampleRate);
    SetLevel(capture, rx, 0, capture.info.sampleCount, true);
    uint32_t next = CanBoundary(clock, 0, 11);
    for (uint32_t f = 0; f < frameCount; ++f) {
        const CanWire wire = BuildCanFrame(FrameOf(f, fd, random));
        next = CanBoundary(clock, WriteCanWire(capture, rx, clock, next, wire), 3 + random() % 20);
    }
    ConfigureCan(rx, c.bitrate, QUOR_FORMAT_HEX, c.dataBitrate);
    QUOR_EXP_setInterpreter(kCanInterpreterNumber, 1, 1);
    const Interpretation ours = Interpret(capture);
    ASSERT_EQ(ours.result, QUOR_OK);
    std::string decoder =
        "can:can_rx=RX:sample_point=75:nominal_bitrate=" + std::to_string(c.bitrate);
    if (fd) {
        decoder += ":fast_bitrate=" + std::to_string(c.dataBitrate);
    }
    const std::vector<Annotation> theirs =
        Sigrok(capture, {"D0", "RX"}, decoder, kSigrokCanAnnotations);
    const std::vector<CanToken> tokens = WithoutFdAckSlots(SigrokCanTokens(theirs));
    EXPECT_GE(tokens.size(), frameCount * 3u);
    ExpectSameCanTokens(WithoutFdAckSlots(OurCanTokens(ours.records, rx + 1)), tokens,
                        double(c.sampleRate) / c.bitrate);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, SigrokCanTest,
    ::testing::Values(SigrokCanCase{"At10k", 10000, 200000},
                      SigrokCanCase{"At125k", 125000, 1000000},
                      SigrokCanCase{"At500k", 500000, 5000000},
                      SigrokCanCase{"At800kTwelveAndAHalf", 800000, 10000000},
                      SigrokCanCase{"At1M", 1000000, 8000000},
                      SigrokCanCase{"At250kTwoSamplesABit", 250000, 500000},
                      SigrokCanCase{"FdAt500kAnd2M", 500000, 20000000, 2000000},
                      SigrokCanCase{"FdAt1MAnd4M", 1000000, 32000000, 4000000}),
    [](const ::testing::TestParamInfo<SigrokCanCase>& info) { return info.param.name; });

} // namespace
