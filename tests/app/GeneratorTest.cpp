// The two signal generators, checked through IsSet against line levels written out by hand
// from the line formats, and against the fake library's count of SetBit calls where "nothing
// written" matters.
#include "FakeDecoderLibrary.h"
#include "synth/AsyncSerial.h"
#include "synth/ClockedSerial.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// 36 channels in 5 bytes, like the run, but only as many samples as a test needs.
SampleBufferInfo SmallCapture(uint32_t sampleCount) {
    return SampleBufferInfo{1, 36, sampleCount, 5, 0};
}

std::vector<uint8_t> BufferFor(const SampleBufferInfo& info, uint8_t fill) {
    return std::vector<uint8_t>(static_cast<size_t>(info.sampleCount) * info.bytesPerSample, fill);
}

// One channel's levels over [first, first + count) as a text of '0' and '1'.
std::string Line(const SampleBufferInfo& info, const std::vector<uint8_t>& buffer, uint32_t channel,
                 uint32_t first, uint32_t count) {
    std::string levels;
    for (uint32_t sample = first; sample < first + count; ++sample) {
        levels += IsSet(info, buffer.data(), channel, sample) != 0 ? '1' : '0';
    }
    return levels;
}

std::string Levels(char level, size_t count) {
    return std::string(count, level);
}

constexpr ClockedSerialSettings kRunClocked{2, 3, 1, {0, 0, 8, 0}};
constexpr uint32_t kSelect = 1;
constexpr uint32_t kClock = 2;
constexpr uint32_t kData = 3;

CaptureSettings RunCaptureSettings() {
    CaptureSettings settings{};
    settings.sampleRate = 50000;
    return settings;
}

AsyncSerialSettings AsyncSettings(uint32_t baudRate, uint32_t parityMode, float stopBits) {
    return AsyncSerialSettings{6, baudRate, 8, parityMode, 0, stopBits};
}

constexpr uint32_t kAsyncLine = 6;

class GeneratorTest : public ::testing::Test {
  protected:
    void SetUp() override { FakeDecoderReset(); }
};

// --- Missing buffer -------------------------------------------------------------------

struct MissingBufferCase {
    const char* name;
    std::function<bool(SampleBufferInfo)> generate;
};

void PrintTo(const MissingBufferCase& c, std::ostream* out) {
    *out << c.name;
}

class MissingBufferTest : public ::testing::TestWithParam<MissingBufferCase> {
  protected:
    void SetUp() override { FakeDecoderReset(); }
};

TEST_P(MissingBufferTest, AnswersFalseAndWritesNothing) {
    // The description is nonsense on purpose: a missing buffer must be refused before it
    // is looked at.
    const SampleBufferInfo nonsense{7, 0xFFFFFFFF, 0xFFFFFFFF, 0, 7};
    EXPECT_FALSE(GetParam().generate(nonsense));
    EXPECT_EQ(FakeDecoderCalls().setBitCalls, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Generators, MissingBufferTest,
    ::testing::Values(
        MissingBufferCase{"ClockedPattern",
                          [](SampleBufferInfo info) {
                              return GenerateClockedSerialPattern(info, kRunClocked, nullptr);
                          }},
        MissingBufferCase{"ClockedByte",
                          [](SampleBufferInfo info) {
                              return WriteClockedSerialByte(info, kRunClocked, nullptr, 0, 0xAA);
                          }},
        MissingBufferCase{"AsyncPattern",
                          [](SampleBufferInfo info) {
                              return GenerateAsyncSerialPattern(info, RunCaptureSettings(),
                                                                AsyncSettings(9600, 2, 1.0f),
                                                                nullptr);
                          }},
        MissingBufferCase{"AsyncFrame",
                          [](SampleBufferInfo info) {
                              return WriteAsyncSerialFrame(info, RunCaptureSettings(),
                                                           AsyncSettings(9600, 2, 1.0f), nullptr, 0,
                                                           0x55);
                          }}),
    [](const ::testing::TestParamInfo<MissingBufferCase>& info) { return info.param.name; });

// --- Clocked serial pattern -----------------------------------------------------------

// The run's pattern on a buffer that starts with every bit set: the clear must reach every
// channel, and the three lines must carry 0xAA at 4, 0x00 at 80 and 0x7B at 150.
TEST_F(GeneratorTest, ClockedPatternHoldsTheThreeWordsOnACleanBackground) {
    const SampleBufferInfo info = SmallCapture(240);
    std::vector<uint8_t> buffer = BufferFor(info, 0xFF);
    ASSERT_TRUE(GenerateClockedSerialPattern(info, kRunClocked, buffer.data()));

    // Select: high except while a word is sent.
    EXPECT_EQ(Line(info, buffer, kSelect, 0, 240),
              Levels('1', 4) + Levels('0', 64) + Levels('1', 12) + Levels('0', 64) +
                  Levels('1', 6) + Levels('0', 64) + Levels('1', 26));
    // Clock: eight pulses per word, high on samples 2 to 5 of each 8-sample cell.
    std::string pulses;
    for (int cell = 0; cell < 8; ++cell) {
        pulses += "00111100";
    }
    EXPECT_EQ(Line(info, buffer, kClock, 0, 240), Levels('0', 4) + pulses + Levels('0', 12) +
                                                      pulses + Levels('0', 6) + pulses +
                                                      Levels('0', 26));
    // Data, most significant bit first, one 8-sample cell per bit.
    const std::string aa = "11111111000000001111111100000000111111110000000011111111"
                           "00000000";
    const std::string x7b = "00000000111111111111111111111111111111110000000011111111"
                            "11111111";
    EXPECT_EQ(Line(info, buffer, kData, 0, 240), Levels('0', 4) + aa + Levels('0', 12) +
                                                     Levels('0', 64) + Levels('0', 6) + x7b +
                                                     Levels('0', 26));
    for (uint32_t channel = 0; channel < info.channelCount; ++channel) {
        if (channel != kSelect && channel != kClock && channel != kData) {
            EXPECT_EQ(Line(info, buffer, channel, 0, 240), Levels('0', 240))
                << "channel " << channel;
        }
    }
}

struct LevelCheck {
    uint32_t channel;
    uint32_t sample;
    int32_t level;
};

TEST_F(GeneratorTest, ClockedPatternEdgesAroundTheFirstWord) {
    const SampleBufferInfo info = SmallCapture(240);
    std::vector<uint8_t> buffer = BufferFor(info, 0x00);
    ASSERT_TRUE(GenerateClockedSerialPattern(info, kRunClocked, buffer.data()));
    const LevelCheck checks[] = {
        {kSelect, 3, 1}, {kSelect, 4, 0}, {kClock, 5, 0}, {kClock, 6, 1},
        {kData, 4, 1},   {kData, 11, 1},  {kData, 12, 0}, {kData, 19, 0},
    };
    for (const LevelCheck& check : checks) {
        EXPECT_EQ(IsSet(info, buffer.data(), check.channel, check.sample), check.level)
            << "channel " << check.channel << " at sample " << check.sample;
    }
    EXPECT_EQ(Line(info, buffer, kData, 4, 8), Levels('1', 8));
    EXPECT_EQ(Line(info, buffer, kData, 12, 8), Levels('0', 8));
}

// Every sample of a word is rewritten on all three lines, so the second word replaces the
// first completely, whatever the two values are.
TEST_F(GeneratorTest, ClockedWordWrittenTwiceLeavesOnlyTheSecond) {
    const struct {
        uint32_t first;
        uint32_t second;
    } cases[] = {{0xFF, 0x00}, {0x00, 0xFF}, {0xAA, 0x55}, {0x7B, 0x184}};
    const SampleBufferInfo info = SmallCapture(80);
    for (const auto& c : cases) {
        std::vector<uint8_t> once = BufferFor(info, 0x00);
        std::vector<uint8_t> twice = BufferFor(info, 0x00);
        ASSERT_TRUE(WriteClockedSerialByte(info, kRunClocked, once.data(), 8, c.second));
        ASSERT_TRUE(WriteClockedSerialByte(info, kRunClocked, twice.data(), 8, c.first));
        ASSERT_TRUE(WriteClockedSerialByte(info, kRunClocked, twice.data(), 8, c.second));
        EXPECT_EQ(twice, once) << std::hex << c.first << " then " << c.second;
    }
}

TEST_F(GeneratorTest, ClockedWordUsesValueModulo256) {
    const SampleBufferInfo info = SmallCapture(80);
    std::vector<uint8_t> wide = BufferFor(info, 0x00);
    std::vector<uint8_t> narrow = BufferFor(info, 0x00);
    ASSERT_TRUE(WriteClockedSerialByte(info, kRunClocked, wide.data(), 0, 0x1A5));
    ASSERT_TRUE(WriteClockedSerialByte(info, kRunClocked, narrow.data(), 0, 0xA5));
    EXPECT_EQ(wide, narrow);
}

// Clearing is part of the clocked pattern only: an asynchronous line written before it is
// gone afterwards.
TEST_F(GeneratorTest, ClockedPatternErasesALineWrittenBeforeIt) {
    const SampleBufferInfo info = SmallCapture(240);
    std::vector<uint8_t> buffer = BufferFor(info, 0x00);
    ASSERT_TRUE(GenerateAsyncSerialPattern(info, RunCaptureSettings(), AsyncSettings(9600, 2, 1.0f),
                                           buffer.data()));
    ASSERT_TRUE(GenerateClockedSerialPattern(info, kRunClocked, buffer.data()));
    EXPECT_EQ(Line(info, buffer, kAsyncLine, 0, 240), Levels('0', 240));
}

// --- Asynchronous serial frames -------------------------------------------------------

// The run's line: idle high with the frames 0x00 at 5, 0xFF at 65 and 0x03 at 125, each of
// start bit, eight data bits, odd parity and one stop bit of five samples.
TEST_F(GeneratorTest, AsyncPatternHoldsTheThreeFramesOnAnIdleLine) {
    const SampleBufferInfo info = SmallCapture(200);
    std::vector<uint8_t> buffer = BufferFor(info, 0x00);
    ASSERT_TRUE(GenerateAsyncSerialPattern(info, RunCaptureSettings(), AsyncSettings(9600, 2, 1.0f),
                                           buffer.data()));
    const std::string expected = Levels('1', 5) + Levels('0', 45) + Levels('1', 10) + // 0x00
                                 Levels('1', 5) + Levels('0', 5) + Levels('1', 50) +  // 0xFF
                                 Levels('1', 5) + Levels('0', 5) + Levels('1', 10) +  // 0x03 ...
                                 Levels('0', 30) + Levels('1', 10) +
                                 Levels('1', 20); // ... and idle
    EXPECT_EQ(Line(info, buffer, kAsyncLine, 0, 200), expected);
    for (uint32_t channel = 0; channel < info.channelCount; ++channel) {
        if (channel != kAsyncLine) {
            EXPECT_EQ(Line(info, buffer, channel, 0, 200), Levels('0', 200))
                << "channel " << channel;
        }
    }
}

struct FrameCase {
    const char* name;
    uint32_t baudRate;
    uint32_t parityMode;
    float stopBits;
    uint32_t value;
    std::string written; // the samples from the frame's start on, as the line shows them
};

void PrintTo(const FrameCase& c, std::ostream* out) {
    *out << c.name;
}

class AsyncFrameTest : public ::testing::TestWithParam<FrameCase> {
  protected:
    void SetUp() override { FakeDecoderReset(); }
};

// Start bit and data of 0x03 at five samples per bit.
const std::string kStartAndData03 = Levels('0', 5) + Levels('1', 10) + Levels('0', 30);

// The frame is written on a line at 0 from sample 10 on. What it wrote shows in the levels
// and, since a written 0 looks like the background, in the number of SetBit calls: one per
// written sample, none beyond.
TEST_P(AsyncFrameTest, WritesExactlyTheFrameSamples) {
    const FrameCase& c = GetParam();
    const SampleBufferInfo info = SmallCapture(120);
    std::vector<uint8_t> buffer = BufferFor(info, 0x00);
    ASSERT_TRUE(WriteAsyncSerialFrame(info, RunCaptureSettings(),
                                      AsyncSettings(c.baudRate, c.parityMode, c.stopBits),
                                      buffer.data(), 10, c.value));
    EXPECT_EQ(FakeDecoderCalls().setBitCalls, c.written.size());
    EXPECT_EQ(Line(info, buffer, kAsyncLine, 10, static_cast<uint32_t>(c.written.size())),
              c.written);
    const uint32_t after = 10 + static_cast<uint32_t>(c.written.size());
    EXPECT_EQ(Line(info, buffer, kAsyncLine, after, 120 - after), Levels('0', 120 - after));
}

INSTANTIATE_TEST_SUITE_P(
    Frames, AsyncFrameTest,
    ::testing::Values(
        // Parity of 0x03 (two ones) in every mode; mode 1 has no parity bit at all.
        FrameCase{"ParityNone", 9600, 1, 1.0f, 0x03, kStartAndData03 + Levels('1', 5)},
        FrameCase{"ParityOdd", 9600, 2, 1.0f, 0x03,
                  kStartAndData03 + Levels('1', 5) + Levels('1', 5)},
        FrameCase{"ParityEven", 9600, 3, 1.0f, 0x03,
                  kStartAndData03 + Levels('0', 5) + Levels('1', 5)},
        FrameCase{"ParityMark", 9600, 4, 1.0f, 0x03,
                  kStartAndData03 + Levels('1', 5) + Levels('1', 5)},
        FrameCase{"ParitySpace", 9600, 5, 1.0f, 0x03,
                  kStartAndData03 + Levels('0', 5) + Levels('1', 5)},
        FrameCase{"ParityModeZero", 9600, 0, 1.0f, 0x03,
                  kStartAndData03 + Levels('0', 5) + Levels('1', 5)},
        FrameCase{"ParityModeSix", 9600, 6, 1.0f, 0x03,
                  kStartAndData03 + Levels('0', 5) + Levels('1', 5)},
        // Odd and even parity of a byte with an odd count of ones (0x07).
        FrameCase{"ParityOddOfOddCount", 9600, 2, 1.0f, 0x07,
                  Levels('0', 5) + Levels('1', 15) + Levels('0', 25) + Levels('0', 5) +
                      Levels('1', 5)},
        FrameCase{"ParityEvenOfOddCount", 9600, 3, 1.0f, 0x07,
                  Levels('0', 5) + Levels('1', 15) + Levels('0', 25) + Levels('1', 5) +
                      Levels('1', 5)},
        // Stop samples: 5 x stopBits in double precision, truncated.
        FrameCase{"StopBitsOneAndAHalf", 9600, 1, 1.5f, 0x03, kStartAndData03 + Levels('1', 7)},
        FrameCase{"StopBitsOnePointFour", 9600, 1, 1.4f, 0x03, kStartAndData03 + Levels('1', 6)},
        FrameCase{"StopBitsTwo", 9600, 1, 2.0f, 0x03, kStartAndData03 + Levels('1', 10)},
        FrameCase{"StopBitsZero", 9600, 1, 0.0f, 0x03, kStartAndData03},
        FrameCase{"StopBitsNegative", 9600, 1, -1.5f, 0x03, kStartAndData03},
        FrameCase{"StopBitsNotANumber", 9600, 1, std::numeric_limits<float>::quiet_NaN(), 0x03,
                  kStartAndData03},
        // The value is used modulo 256.
        FrameCase{"ValueModulo256", 9600, 1, 1.0f, 0x303, kStartAndData03 + Levels('1', 5)},
        // 50000 / 25000 = 2 samples per bit.
        FrameCase{"TwoSamplesPerBit", 25000, 2, 1.0f, 0x01,
                  Levels('0', 2) + Levels('1', 2) + Levels('0', 14) + Levels('0', 2) +
                      Levels('1', 2)},
        // No whole sample per bit, or no bit time at all: nothing is written.
        FrameCase{"BaudRateAboveSampleRate", 60000, 2, 1.0f, 0x03, ""},
        FrameCase{"BaudRateZero", 0, 2, 1.0f, 0x03, ""}),
    [](const ::testing::TestParamInfo<FrameCase>& info) { return info.param.name; });

// A baud rate above the sample rate leaves the whole run's line idle: frames vanish.
TEST_F(GeneratorTest, AsyncPatternWithoutWholeSamplesPerBitStaysIdle) {
    const SampleBufferInfo info = SmallCapture(200);
    std::vector<uint8_t> buffer = BufferFor(info, 0x00);
    ASSERT_TRUE(GenerateAsyncSerialPattern(info, RunCaptureSettings(),
                                           AsyncSettings(60000, 2, 1.0f), buffer.data()));
    EXPECT_EQ(Line(info, buffer, kAsyncLine, 0, 200), Levels('1', 200));
}

} // namespace
