// The UART interpreter through the public functions: formats, exact bit timing, parity and
// framing errors, glitches, truncated frames, the second line and bad input.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint8_t kColor = 9;
constexpr uint32_t kRx = 0;
constexpr uint32_t kTx = 1;

class UartDecoderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetLibrary();
        QUOR_EXP_setInterpreter(kUartInterpreterNumber, 1, kColor);
    }
    void TearDown() override { ResetLibrary(); }
};

// A capture with both lines idle high.
TestCapture IdleCapture(uint32_t sampleCount, uint32_t sampleRate) {
    TestCapture capture = MakeCapture(8, sampleCount, sampleRate);
    SetLevel(capture, kRx, 0, sampleCount, true);
    SetLevel(capture, kTx, 0, sampleCount, true);
    return capture;
}

std::string Hex(uint32_t value, uint32_t dataBits) {
    char text[8];
    std::snprintf(text, sizeof text, dataBits > 8 ? "%04X" : "%02X", value);
    return text;
}

// --- formats, with the exact bit time ---

struct FormatCase {
    const char* name;
    uint32_t sampleRate;
    UartFormat format;
};

void PrintTo(const FormatCase& c, std::ostream* out) {
    *out << c.name;
}

class UartFormatTest : public UartDecoderTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(UartFormatTest, DecodesEveryFrameAtItsStart) {
    const FormatCase& c = GetParam();
    const UartFormat& format = c.format;
    const uint32_t values[] = {0x00, 0x1FF, 0x155, 0x0A3, 0x001, 0x180, 0x0FE};
    const uint32_t mask = (1u << format.dataBits) - 1;
    const uint32_t frameLength = UartFrameLength(IdleCapture(1, c.sampleRate), format);
    // Frames back to back, then with a gap of one and a half bits. Without stop bits a
    // frame ending low would hide the next falling edge, so those always get the gap.
    const uint32_t gap = 3 * c.sampleRate / (2 * format.baud);
    const uint32_t firstGap = format.stopHalves == 0 ? gap : 0;
    TestCapture capture = IdleCapture(16 * (frameLength + gap) + 10, c.sampleRate);
    std::vector<uint32_t> starts;
    uint32_t next = 3;
    for (int round = 0; round < 2; ++round) {
        for (uint32_t value : values) {
            starts.push_back(next);
            next = WriteUartFrame(capture, kRx, format, next, value & mask) +
                   (round == 1 ? gap : firstGap);
        }
    }
    ConfigureUart(kRx, kNoLine, format);
    const Interpretation decoded = Interpret(capture);
    ASSERT_EQ(decoded.result, QUOR_OK);
    ASSERT_EQ(decoded.records.size(), starts.size());
    for (size_t i = 0; i < starts.size(); ++i) {
        const DecodedRecord& record = decoded.records[i];
        SCOPED_TRACE(Describe(record));
        EXPECT_EQ(record.type, QUOR_RECORD_DATA);
        EXPECT_EQ(record.color, kColor);
        EXPECT_EQ(record.channel, kRx + 1);
        EXPECT_EQ(ValueOf(record), Hex(values[i % std::size(values)] & mask, format.dataBits));
        EXPECT_EQ(StartOf(record), starts[i]);
        EXPECT_EQ(LengthOf(record), frameLength);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, UartFormatTest,
    ::testing::Values(FormatCase{"Run8O1", 50000, {9600, 8, 2, 2}},
                      FormatCase{"None8N1", 50000, {9600, 8, 1, 2}},
                      FormatCase{"Even8E1", 50000, {9600, 8, 3, 2}},
                      FormatCase{"Mark8M1", 50000, {9600, 8, 4, 2}},
                      FormatCase{"Space8S1", 50000, {9600, 8, 5, 2}},
                      // 1.5 samples a bit: any rounding of the bit time loses the frame.
                      FormatCase{"OneAndAHalfSamplesABit", 14400, {9600, 9, 3, 4}},
                      FormatCase{"Seven115200", 1000000, {115200, 7, 3, 2}},
                      FormatCase{"Nine115200", 1000000, {115200, 9, 1, 2}},
                      FormatCase{"NineOddTwoStop", 1000000, {57600, 9, 2, 4}},
                      FormatCase{"OneAndAHalfStop", 100000, {19200, 8, 1, 3}},
                      FormatCase{"HalfStop", 200000, {38400, 5, 1, 1}},
                      FormatCase{"NoStopTwoBits", 10000, {300, 2, 3, 0}},
                      FormatCase{"Slow110", 1000, {110, 8, 1, 4}},
                      // Frames of some 37,000 samples, beyond the per-offset lookup.
                      FormatCase{"LongFrames300At1MHz", 1000000, {300, 8, 3, 2}},
                      FormatCase{"OneSampleABit", 9600, {9600, 8, 1, 2}}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return info.param.name; });

// --- parity and framing errors ---

struct FaultCase {
    const char* name;
    UartFormat format;
    UartFault fault;
    uint8_t type;
};

void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.name;
}

class UartFaultTest : public UartDecoderTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(UartFaultTest, FaultyFrameKeepsItsValueAndTheNextFrameDecodes) {
    const FaultCase& c = GetParam();
    TestCapture capture = IdleCapture(4000, 100000);
    const uint32_t first = 20;
    const uint32_t second = WriteUartFrame(capture, kRx, c.format, first, 0x5A, c.fault) + 30;
    WriteUartFrame(capture, kRx, c.format, second, 0x3C);
    ConfigureUart(kRx, kNoLine, c.format);
    const Interpretation decoded = Interpret(capture);
    ASSERT_EQ(decoded.records.size(), 2u);
    EXPECT_EQ(decoded.records[0].type, c.type) << Describe(decoded.records[0]);
    EXPECT_EQ(ValueOf(decoded.records[0]), "5A");
    EXPECT_EQ(StartOf(decoded.records[0]), first);
    EXPECT_EQ(decoded.records[1].type, QUOR_RECORD_DATA) << Describe(decoded.records[1]);
    EXPECT_EQ(ValueOf(decoded.records[1]), "3C");
    EXPECT_EQ(StartOf(decoded.records[1]), second);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UartFaultTest,
    ::testing::Values(
        FaultCase{"OddParity", {9600, 8, 2, 2}, kWrongParity, QUOR_RECORD_PARITY_ERROR},
        FaultCase{"EvenParity", {9600, 8, 3, 2}, kWrongParity, QUOR_RECORD_PARITY_ERROR},
        FaultCase{"MarkParity", {9600, 8, 4, 2}, kWrongParity, QUOR_RECORD_PARITY_ERROR},
        FaultCase{"SpaceParity", {9600, 8, 5, 2}, kWrongParity, QUOR_RECORD_PARITY_ERROR},
        FaultCase{"LowStop", {9600, 8, 1, 2}, kLowStop, QUOR_RECORD_FRAMING_ERROR},
        FaultCase{"LowHalfStop", {9600, 8, 1, 1}, kLowStop, QUOR_RECORD_FRAMING_ERROR},
        FaultCase{"LowSecondOfTwoStops", {9600, 8, 3, 4}, kLowStop, QUOR_RECORD_FRAMING_ERROR},
        FaultCase{"LowHalfOfOneAndAHalf", {9600, 8, 1, 3}, kLowStop, QUOR_RECORD_FRAMING_ERROR},
        FaultCase{"StopUncheckedWhenNone", {9600, 8, 1, 0}, kLowStop, QUOR_RECORD_DATA}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

TEST_F(UartDecoderTest, FramingErrorWinsOverParityError) {
    const UartFormat format{9600, 8, 2, 2};
    TestCapture capture = IdleCapture(2000, 100000);
    WriteUartFrame(capture, kRx, format, 20, 0x5A, kWrongParity);
    // Stop bit low as well: its middle lies at 20 + floor(42 x 100000 / 38400) = 129.
    SetLevel(capture, kRx, 125, 135, false);
    ConfigureUart(kRx, kNoLine, format);
    const Interpretation decoded = Interpret(capture);
    ASSERT_FALSE(decoded.records.empty());
    EXPECT_EQ(decoded.records[0].type, QUOR_RECORD_FRAMING_ERROR);
    EXPECT_EQ(ValueOf(decoded.records[0]), "5A");
}

// --- glitches, line states, truncation ---

TEST_F(UartDecoderTest, ShortLowPulseIsSkippedAndTheNextFrameDecodes) {
    const UartFormat format{9600, 8, 1, 2};
    // 100000 / 9600: a start bit's middle lies 5 samples after its falling edge.
    TestCapture capture = IdleCapture(2000, 100000);
    SetLevel(capture, kRx, 100, 102, false);
    SetLevel(capture, kRx, 103, 104, false);
    WriteUartFrame(capture, kRx, format, 106, 0x81);
    ConfigureUart(kRx, kNoLine, format);
    const Interpretation decoded = Interpret(capture);
    ASSERT_EQ(decoded.records.size(), 1u);
    EXPECT_EQ(ValueOf(decoded.records[0]), "81");
    EXPECT_EQ(StartOf(decoded.records[0]), 106u);
}

TEST_F(UartDecoderTest, LineLowFromTheFirstSampleIsNoFrame) {
    const UartFormat format{9600, 8, 1, 2};
    TestCapture capture = IdleCapture(2000, 100000);
    SetLevel(capture, kRx, 0, 60, false);
    WriteUartFrame(capture, kRx, format, 200, 0x42);
    ConfigureUart(kRx, kNoLine, format);
    const Interpretation decoded = Interpret(capture);
    ASSERT_EQ(decoded.records.size(), 1u);
    EXPECT_EQ(StartOf(decoded.records[0]), 200u);
}

TEST_F(UartDecoderTest, LineStuckLowGivesNoFrame) {
    TestCapture capture = IdleCapture(2000, 100000);
    SetLevel(capture, kRx, 0, 2000, false);
    ConfigureUart(kRx, kNoLine, UartFormat{9600, 8, 1, 2});
    EXPECT_TRUE(Interpret(capture).records.empty());
}

TEST_F(UartDecoderTest, BreakGivesOneFramingErrorAndNoMore) {
    const UartFormat format{9600, 8, 1, 2};
    TestCapture capture = IdleCapture(2000, 100000);
    SetLevel(capture, kRx, 100, 1500, false);
    ConfigureUart(kRx, kNoLine, format);
    const Interpretation decoded = Interpret(capture);
    ASSERT_EQ(decoded.records.size(), 1u);
    EXPECT_EQ(decoded.records[0].type, QUOR_RECORD_FRAMING_ERROR);
    EXPECT_EQ(ValueOf(decoded.records[0]), "00");
}

struct TruncationCase {
    const char* name;
    uint32_t sampleCount; // the frame starts at 20 and its stop middle lies at 129
    size_t records;
    uint32_t length;
};

void PrintTo(const TruncationCase& c, std::ostream* out) {
    *out << c.name;
}

class UartTruncationTest : public UartDecoderTest,
                           public ::testing::WithParamInterface<TruncationCase> {};

TEST_P(UartTruncationTest, FrameNeedsAllItsMiddlesInsideTheCapture) {
    const TruncationCase& c = GetParam();
    const UartFormat format{9600, 8, 2, 2};
    TestCapture capture = IdleCapture(c.sampleCount, 100000);
    WriteUartFrame(capture, kRx, format, 20, 0x77);
    ConfigureUart(kRx, kNoLine, format);
    const Interpretation decoded = Interpret(capture);
    EXPECT_EQ(decoded.result, QUOR_OK);
    ASSERT_EQ(decoded.records.size(), c.records);
    if (c.records == 1) {
        EXPECT_EQ(LengthOf(decoded.records[0]), c.length);
    }
}

// 11 bits at 100000 / 9600: ceil(114.58) = 115 samples, 20 ... 134.
INSTANTIATE_TEST_SUITE_P(Ends, UartTruncationTest,
                         ::testing::Values(TruncationCase{"Whole", 135, 1, 115},
                                           TruncationCase{"TailCut", 131, 1, 111},
                                           TruncationCase{"StopMiddleIsLastSample", 130, 1, 110},
                                           TruncationCase{"StopMiddleOutside", 129, 0, 0},
                                           TruncationCase{"OnlyTheStartBit", 26, 0, 0},
                                           TruncationCase{"EdgeAtTheLastSample", 21, 0, 0}),
                         [](const ::testing::TestParamInfo<TruncationCase>& info) {
                             return info.param.name;
                         });

// --- the second line ---

TEST_F(UartDecoderTest, TransmitLineGivesItsOwnRecordsOnItsOwnChannel) {
    const UartFormat format{9600, 8, 3, 2};
    TestCapture capture = IdleCapture(4000, 100000);
    WriteUartFrame(capture, kRx, format, 10, 0x01);
    WriteUartFrame(capture, kTx, format, 10, 0x02);
    WriteUartFrame(capture, kTx, format, 200, 0x03);
    WriteUartFrame(capture, kRx, format, 260, 0x04, kWrongParity);
    ConfigureUart(kRx, kTx, format);
    const Interpretation decoded = Interpret(capture);
    ASSERT_EQ(decoded.records.size(), 4u);
    const uint8_t channels[] = {kRx + 1, kTx + 1, kTx + 1, kRx + 1};
    const char* values[] = {"01", "02", "03", "04"};
    const uint8_t types[] = {QUOR_RECORD_DATA, QUOR_RECORD_DATA, QUOR_RECORD_DATA,
                             QUOR_RECORD_PARITY_ERROR};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(Describe(decoded.records[i]));
        EXPECT_EQ(decoded.records[i].channel, channels[i]);
        EXPECT_EQ(ValueOf(decoded.records[i]), values[i]);
        EXPECT_EQ(decoded.records[i].type, types[i]);
    }
}

// --- display formats ---

struct DisplayCase {
    uint32_t format;
    uint32_t dataBits;
    uint32_t value;
    const char* text;
};

void PrintTo(const DisplayCase& c, std::ostream* out) {
    *out << c.text;
}

class UartDisplayTest : public UartDecoderTest,
                        public ::testing::WithParamInterface<DisplayCase> {};

TEST_P(UartDisplayTest, ValueTextFollowsTheDisplayFormat) {
    const DisplayCase& c = GetParam();
    const UartFormat format{9600, c.dataBits, 1, 2};
    TestCapture capture = IdleCapture(2000, 100000);
    WriteUartFrame(capture, kRx, format, 10, c.value);
    ConfigureUart(kRx, kNoLine, format, c.format);
    const Interpretation decoded = Interpret(capture);
    ASSERT_EQ(decoded.records.size(), 1u);
    EXPECT_EQ(decoded.records[0].text, c.format);
    EXPECT_EQ(ValueOf(decoded.records[0]), c.text);
}

INSTANTIATE_TEST_SUITE_P(Formats, UartDisplayTest,
                         ::testing::Values(DisplayCase{QUOR_FORMAT_HEX, 9, 0x1FF, "01FF"},
                                           DisplayCase{QUOR_FORMAT_DECIMAL, 9, 0x1FF, "511"},
                                           DisplayCase{QUOR_FORMAT_BINARY, 9, 0x155, "101010101"},
                                           DisplayCase{QUOR_FORMAT_BINARY, 7, 0x05, "0000101"},
                                           DisplayCase{QUOR_FORMAT_ASCII, 8, 0x7A, "z"},
                                           DisplayCase{QUOR_FORMAT_ASCII, 8, 0x0D, "0D"},
                                           DisplayCase{QUOR_FORMAT_HEX, 2, 0x3, "03"}));

// --- bad input ---

struct RefusedCase {
    const char* name;
    uint32_t sampleRate;
    uint32_t baud;
};

void PrintTo(const RefusedCase& c, std::ostream* out) {
    *out << c.name;
}

class UartRefusedTest : public UartDecoderTest,
                        public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(UartRefusedTest, SlotDecodesNothingWhileOtherSlotsStillDecode) {
    const RefusedCase& c = GetParam();
    TestCapture capture = IdleCapture(2000, c.sampleRate);
    WriteUartFrame(capture, kRx, UartFormat{c.baud, 8, 1, 2}, 10, 0x55);
    ConfigureUart(kRx, kNoLine, UartFormat{c.baud, 8, 1, 2});
    // An SPI slot on other lines of the same capture.
    const SpiTiming timing{0, 0, false, 2, 1, 0, 1};
    const SpiPins pins{4, 5, kNoLine, 6};
    SetSpiIdle(capture, pins, timing);
    WriteSpiTransfer(capture, pins, timing, 50, {0xE7}, {});
    ConfigureSpi(pins, timing);
    QUOR_EXP_setInterpreter(kSpiInterpreterNumber, 2, 2);
    const Interpretation decoded = Interpret(capture);
    EXPECT_EQ(decoded.result, QUOR_ERR_INCONSISTENT_CONFIGURATION);
    ASSERT_EQ(decoded.records.size(), 1u);
    EXPECT_EQ(ValueOf(decoded.records[0]), "E7");
}

INSTANTIATE_TEST_SUITE_P(Configurations, UartRefusedTest,
                         ::testing::Values(RefusedCase{"NoSampleRate", 0, 9600},
                                           RefusedCase{"BaudAboveSampleRate", 100000, 115200}),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) {
                             return info.param.name;
                         });

TEST_F(UartDecoderTest, BaudEqualToTheSampleRateIsAccepted) {
    const UartFormat format{115200, 8, 1, 2};
    TestCapture capture = IdleCapture(100, 115200);
    WriteUartFrame(capture, kRx, format, 10, 0xC4);
    ConfigureUart(kRx, kNoLine, format);
    const Interpretation decoded = Interpret(capture);
    EXPECT_EQ(decoded.result, QUOR_OK);
    ASSERT_EQ(decoded.records.size(), 1u);
    EXPECT_EQ(ValueOf(decoded.records[0]), "C4");
    EXPECT_EQ(LengthOf(decoded.records[0]), 10u);
}

TEST_F(UartDecoderTest, TransmitLineBeyondTheCaptureIsRefused) {
    TestCapture capture = IdleCapture(2000, 100000);
    ConfigureUart(kRx, 8, UartFormat{9600, 8, 1, 2});
    const Interpretation decoded = Interpret(capture);
    EXPECT_EQ(decoded.result, QUOR_ERR_INCONSISTENT_CONFIGURATION);
    EXPECT_TRUE(decoded.records.empty());
}

TEST_F(UartDecoderTest, NoiseGivesOnlyRecordsInsideTheCaptureAtFallingEdges) {
    std::mt19937 random(777);
    const UartFormat formats[] = {
        {9600, 8, 2, 2}, {115200, 9, 3, 4}, {57600, 2, 1, 0}, {115200, 5, 4, 1}};
    for (const UartFormat& format : formats) {
        TestCapture capture = MakeCapture(2, 300000, 1000000);
        for (uint32_t channel = 0; channel < 2; ++channel) {
            SetRandomRuns(capture, channel, 30, random);
        }
        SCOPED_TRACE("baud " + std::to_string(format.baud));
        ConfigureUart(kRx, kTx, format);
        const Interpretation decoded = Interpret(capture);
        ASSERT_EQ(decoded.result, QUOR_OK);
        EXPECT_GT(decoded.records.size(), 100u);
        for (const DecodedRecord& record : decoded.records) {
            const uint32_t start = StartOf(record);
            ASSERT_GE(LengthOf(record), 1u) << Describe(record);
            ASSERT_LT(uint64_t{start} + LengthOf(record) - 1, capture.info.sampleCount);
            const uint32_t line = record.channel - 1u;
            ASSERT_LT(line, 2u);
            ASSERT_GT(start, 0u);
            ASSERT_FALSE(LevelOf(capture, line, start)) << Describe(record);
            ASSERT_TRUE(LevelOf(capture, line, start - 1)) << Describe(record);
        }
    }
}

// --- against a per-sample reference ---

// One frame as the reference decodes it.
struct ReferenceFrame {
    uint32_t channel; // 1-based
    uint32_t start;
    uint32_t length;
    uint8_t type;
    std::string value;
};

// The UART's rules applied sample by sample: a frame starts at a falling edge, every bit is
// read at its middle (a trailing half stop bit at the middle of that half), a start bit high
// at its middle is a glitch after which the search goes on, and the next frame is searched
// after the last position the frame read.
std::vector<ReferenceFrame> ReferenceFrames(const TestCapture& capture, uint32_t line,
                                            const UartFormat& format) {
    const uint64_t rate = capture.settings.sampleRate;
    const uint32_t n = capture.info.sampleCount;
    const auto quarter = [&](uint64_t quarters) { return quarters * rate / (4ull * format.baud); };
    const auto level = [&](uint64_t sample) {
        return LevelOf(capture, line, static_cast<uint32_t>(sample));
    };
    std::vector<uint64_t> dataMiddles;
    for (uint32_t j = 0; j < format.dataBits; ++j) {
        dataMiddles.push_back(quarter(4 * (j + 1) + 2));
    }
    uint32_t bit = 1 + format.dataBits;
    const bool hasParity = format.parity != 1;
    const uint64_t parityMiddle = hasParity ? quarter(4 * bit++ + 2) : 0;
    std::vector<uint64_t> stopMiddles;
    for (uint32_t halves = format.stopHalves; halves > 0; halves -= std::min(halves, 2u)) {
        stopMiddles.push_back(quarter(4 * bit++ + (halves >= 2 ? 2 : 1)));
    }
    const uint64_t lastSampled = !stopMiddles.empty() ? stopMiddles.back()
                                 : hasParity          ? parityMiddle
                                                      : dataMiddles.back();
    const uint64_t frameLength = UartFrameLength(capture, format);
    std::vector<ReferenceFrame> frames;
    uint64_t s = 1;
    for (;;) {
        while (s < n && !(level(s - 1) && !level(s))) {
            ++s;
        }
        const uint64_t start = s;
        if (start >= n || start + lastSampled >= n) {
            return frames;
        }
        if (level(start + quarter(2))) {
            s = start + quarter(2) + 1;
            continue;
        }
        uint32_t value = 0;
        uint32_t ones = 0;
        for (uint32_t j = 0; j < format.dataBits; ++j) {
            const bool v = level(start + dataMiddles[j]);
            value |= uint32_t{v} << j;
            ones += v ? 1 : 0;
        }
        bool parityHolds = true;
        if (hasParity) {
            const bool p = level(start + parityMiddle);
            parityHolds = format.parity == 2   ? (ones + p) % 2 == 1
                          : format.parity == 3 ? (ones + p) % 2 == 0
                          : format.parity == 4 ? p
                                               : !p;
        }
        bool framed = true;
        for (uint64_t middle : stopMiddles) {
            framed = framed && level(start + middle);
        }
        const uint8_t type = !framed        ? QUOR_RECORD_FRAMING_ERROR
                             : !parityHolds ? QUOR_RECORD_PARITY_ERROR
                                            : QUOR_RECORD_DATA;
        const uint64_t last = std::min<uint64_t>(start + frameLength - 1, n - 1);
        frames.push_back(ReferenceFrame{line + 1, static_cast<uint32_t>(start),
                                        static_cast<uint32_t>(last - start + 1), type,
                                        Hex(value, format.dataBits)});
        s = start + lastSampled + 1;
    }
}

// Random traffic on two lines in different bytes of a five-byte sample: frames with and
// without faults, glitches, breaks, bursts of noise, idle gaps from none to many words long,
// and captures whose lengths are multiples of nothing. Every record matches the reference,
// in order.
TEST_F(UartDecoderTest, RandomTrafficMatchesAPerSampleReference) {
    struct Case {
        uint32_t sampleRate;
        UartFormat format;
    };
    const Case cases[] = {
        {96000, {9600, 8, 2, 2}},   {1000000, {115200, 9, 3, 3}}, {500000, {57600, 7, 4, 4}},
        {1000000, {9600, 5, 1, 1}}, {48000, {9600, 2, 5, 0}},     {250000, {19200, 8, 1, 2}},
    };
    constexpr uint32_t kLines[] = {3, 37}; // bytes 0 and 4
    std::mt19937 random(4711);
    for (const Case& c : cases) {
        const UartFormat& format = c.format;
        SCOPED_TRACE("baud " + std::to_string(format.baud) + " rate " +
                     std::to_string(c.sampleRate));
        const uint32_t frameLength = UartFrameLength(MakeCapture(40, 1, c.sampleRate), format);
        const uint32_t sampleCount = 300 * frameLength + static_cast<uint32_t>(random() % 5000);
        TestCapture capture = MakeCapture(40, sampleCount, c.sampleRate);
        for (uint32_t line : kLines) {
            SetLevel(capture, line, 0, sampleCount, true);
            uint32_t s = static_cast<uint32_t>(random() % 3);
            while (s + 2 * frameLength < sampleCount) {
                const uint32_t kind = static_cast<uint32_t>(random() % 10);
                if (kind < 5) {
                    const auto fault = static_cast<UartFault>(kind < 3 ? kNoFault : kind - 2);
                    s = WriteUartFrame(capture, line, format, s, static_cast<uint32_t>(random()),
                                       fault);
                } else if (kind == 5) {
                    const uint32_t pulse = 1 + static_cast<uint32_t>(random() % frameLength / 8);
                    SetLevel(capture, line, s, s + pulse, false);
                    s += pulse;
                } else if (kind == 6) {
                    const uint32_t low = frameLength + static_cast<uint32_t>(random() % 200);
                    SetLevel(capture, line, s, s + low, false);
                    s += low;
                } else if (kind == 7) {
                    const uint32_t end = s + static_cast<uint32_t>(random() % 300);
                    for (; s < end; ++s) {
                        SetLevel(capture, line, s, s + 1, (random() & 1u) != 0);
                    }
                    SetLevel(capture, line, s, sampleCount, true);
                }
                // Idle: mostly short, now and then several level words long.
                s += random() % 4 == 0 ? static_cast<uint32_t>(random() % 1500)
                                       : static_cast<uint32_t>(random() % 40);
            }
        }
        ConfigureUart(kLines[0], kLines[1], format);
        const Interpretation decoded = Interpret(capture);
        ASSERT_EQ(decoded.result, QUOR_OK);
        std::vector<ReferenceFrame> expected = ReferenceFrames(capture, kLines[0], format);
        const std::vector<ReferenceFrame> second = ReferenceFrames(capture, kLines[1], format);
        expected.insert(expected.end(), second.begin(), second.end());
        std::stable_sort(
            expected.begin(), expected.end(),
            [](const ReferenceFrame& a, const ReferenceFrame& b) { return a.start < b.start; });
        EXPECT_GT(expected.size(), 50u);
        ASSERT_EQ(decoded.records.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            const DecodedRecord& record = decoded.records[i];
            const ReferenceFrame& frame = expected[i];
            ASSERT_EQ(record.channel, frame.channel) << i << ": " << Describe(record);
            ASSERT_EQ(StartOf(record), frame.start) << i << ": " << Describe(record);
            ASSERT_EQ(LengthOf(record), frame.length) << i << ": " << Describe(record);
            ASSERT_EQ(record.type, frame.type) << i << ": " << Describe(record);
            ASSERT_EQ(ValueOf(record), frame.value) << i << ": " << Describe(record);
        }
    }
}

} // namespace
