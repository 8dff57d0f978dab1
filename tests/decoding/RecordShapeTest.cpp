// Records shaped for people and scripts: seconds, readable times, the frames each
// interpreter's records make, and the frames' summaries.
#include "RecordShape.h"
#include "DecoderLibrary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct RecordSketch {
    uint8_t type;
    uint32_t start;
    uint32_t length;
    const char* value = "";
    uint8_t channel = 1;
    uint8_t slot = 1;
};

DecodedRecord MakeRecord(const RecordSketch& sketch) {
    DecodedRecord record{};
    record.text = QUOR_FORMAT_HEX;
    record.type = sketch.type;
    record.color = sketch.slot;
    record.channel = sketch.channel;
    std::strncpy(record.value, sketch.value, sizeof record.value - 1);
    for (int b = 0; b < 4; ++b) {
        record.start[b] = static_cast<uint8_t>(sketch.start >> (8 * b));
        record.nLength[b] = static_cast<uint8_t>(sketch.length >> (8 * b));
    }
    return record;
}

std::vector<DecodedRecord> MakeRecords(const std::vector<RecordSketch>& sketches) {
    std::vector<DecodedRecord> records;
    for (const RecordSketch& sketch : sketches) {
        records.push_back(MakeRecord(sketch));
    }
    return records;
}

TEST(Seconds, AreExactToTwelveDecimals) {
    const auto seconds = [](uint64_t sample, uint32_t rate) {
        std::string text;
        AppendSeconds(text, sample, rate);
        return text;
    };
    EXPECT_EQ(seconds(0, 1000000), "0");
    EXPECT_EQ(seconds(54, 1000000), "0.000054");
    EXPECT_EQ(seconds(1500000, 1000000), "1.5");
    EXPECT_EQ(seconds(1, 3), "0.333333333333");
    EXPECT_EQ(seconds(4294967295u, 4294967295u), "1");
    EXPECT_EQ(seconds(4294967294u, 1), "4294967294");
    EXPECT_EQ(seconds(5, 0), "");
}

TEST(ReadableTimes, TakeTheUnitThatFitsAndTheDigitsASampleResolves) {
    const auto time = [](uint64_t sample, uint32_t rate) {
        std::string text;
        AppendReadableTime(text, sample, rate);
        return text;
    };
    EXPECT_EQ(time(645807, 1000000), "    645.807 ms");
    EXPECT_EQ(time(0, 1000000), "          0 \xC2\xB5s");
    EXPECT_EQ(time(54, 625000), "         86 \xC2\xB5s");
    EXPECT_EQ(time(3, 100000000), "         30 ns");
    EXPECT_EQ(time(3, 2), "        1.5 s ");
    EXPECT_EQ(time(12, 0), "sample         12");
    std::string seconds;
    AppendResolvedSeconds(seconds, 645807, 1000000);
    EXPECT_EQ(seconds, "0.645807 s");
}

struct FramesCase {
    const char* name;
    SlotShape shape;
    std::vector<RecordSketch> records;
    std::vector<uint32_t> frames;
};

void PrintTo(const FramesCase& c, std::ostream* out) {
    *out << c.name;
}

class Frames : public ::testing::TestWithParam<FramesCase> {};

TEST_P(Frames, GroupEachInterpretersRecords) {
    const FramesCase& c = GetParam();
    EXPECT_EQ(NumberFrames(MakeRecords(c.records), {c.shape}), c.frames);
}

const SlotShape kI2c{"I2C", FrameRule::kI2cTransaction, false};
const SlotShape kSpiSelected{"SPI", FrameRule::kSpiSelection, true};
const SlotShape kSpiUnselected{"SPI", FrameRule::kSpiSelection, false};
const SlotShape kUart{"UART", FrameRule::kUartBurst, false};
const SlotShape kCan{"CAN", FrameRule::kCanFrame, false};
const SlotShape kOneWire{"1-Wire", FrameRule::kOneWireReset, false};
const SlotShape kParallel{"Parallel", FrameRule::kEachRecord, false};

INSTANTIATE_TEST_SUITE_P(
    Cases, Frames,
    ::testing::Values(
        FramesCase{"I2cStartToStopWithRepeatedStart",
                   kI2c,
                   {{QUOR_RECORD_START, 0, 1},
                    {QUOR_RECORD_ADDRESS_WRITE, 2, 8},
                    {QUOR_RECORD_ACK, 10, 1},
                    {QUOR_RECORD_REPEATED_START, 12, 1},
                    {QUOR_RECORD_ADDRESS_READ, 14, 8},
                    {QUOR_RECORD_NACK, 22, 1},
                    {QUOR_RECORD_STOP, 24, 1},
                    {QUOR_RECORD_START, 40, 1},
                    {QUOR_RECORD_INCOMPLETE_WORD, 42, 3},
                    {QUOR_RECORD_STOP, 46, 1}},
                   {1, 1, 1, 1, 1, 1, 1, 2, 2, 2}},
        // A selection's words follow each other; MISO's word shares MOSI's start.
        FramesCase{"SpiFromSelectToRelease",
                   kSpiSelected,
                   {{QUOR_RECORD_DATA, 5, 10, "", 3},
                    {QUOR_RECORD_DATA, 5, 10, "", 4},
                    {QUOR_RECORD_DATA, 15, 10, "", 3},
                    {QUOR_RECORD_DATA, 15, 10, "", 4},
                    {QUOR_RECORD_DATA, 30, 10, "", 3},
                    {QUOR_RECORD_INCOMPLETE_WORD, 40, 4, "", 3}},
                   {1, 1, 1, 1, 2, 2}},
        // Without a select line a word starts after the one before: its length beyond a
        // word's is the pause, a frame of its own when longer than 8 word times.
        FramesCase{"SpiWithoutSelectByPauses",
                   kSpiUnselected,
                   {{QUOR_RECORD_DATA, 0, 10},
                    {QUOR_RECORD_DATA, 10, 10},
                    {QUOR_RECORD_DATA, 20, 90},
                    {QUOR_RECORD_DATA, 110, 91},
                    {QUOR_RECORD_DATA, 201, 10}},
                   {1, 1, 1, 2, 2}},
        // Bursts are per line: idle of less than a frame time continues one.
        FramesCase{"UartBurstsOnEachLine",
                   kUart,
                   {{QUOR_RECORD_DATA, 0, 10, "", 1},
                    {QUOR_RECORD_DATA, 5, 10, "", 2},
                    {QUOR_RECORD_PARITY_ERROR, 19, 10, "", 1},
                    {QUOR_RECORD_DATA, 39, 10, "", 1},
                    {QUOR_RECORD_DATA, 40, 10, "", 2}},
                   {1, 2, 1, 3, 4}},
        FramesCase{"CanFramesAndFaults",
                   kCan,
                   {{QUOR_RECORD_CAN_IDENTIFIER, 0, 12},
                    {QUOR_RECORD_CAN_DLC, 14, 4},
                    {QUOR_RECORD_DATA, 18, 8},
                    {QUOR_RECORD_CAN_CRC, 26, 15},
                    {QUOR_RECORD_CAN_ACK, 42, 1},
                    // a dominant end-of-frame bit: the frame's own fault
                    {QUOR_RECORD_FORM_ERROR, 46, 1},
                    // a fault long after: a frame of its own
                    {QUOR_RECORD_STUFF_ERROR, 200, 1},
                    {QUOR_RECORD_CAN_FD_FRAME, 300, 20},
                    {QUOR_RECORD_CAN_EXTENDED_IDENTIFIER, 400, 32},
                    {QUOR_RECORD_CAN_REMOTE_REQUEST, 432, 1},
                    {QUOR_RECORD_STUFF_ERROR, 440, 1}},
                   {1, 1, 1, 1, 1, 1, 2, 3, 4, 4, 4}},
        FramesCase{"CanFdFramesAndOverloads",
                   kCan,
                   {{QUOR_RECORD_CAN_IDENTIFIER, 0, 12},
                    {QUOR_RECORD_CAN_FD_FRAME, 14, 4},
                    {QUOR_RECORD_CAN_DLC, 18, 4},
                    {QUOR_RECORD_DATA, 22, 8},
                    {QUOR_RECORD_CAN_CRC, 30, 27},
                    {QUOR_RECORD_CAN_ACK, 58, 2},
                    // an overload flag after the frame: a frame of its own
                    {QUOR_RECORD_CAN_OVERLOAD, 68, 6},
                    // the next frame's stuff error before its FDF bit, within eight bits of
                    // the ACK slot's two: the next frame's, not this one's
                    {QUOR_RECORD_STUFF_ERROR, 80, 1}},
                   {1, 1, 1, 1, 1, 1, 2, 3}},
        FramesCase{"OneWireFromResetToReset",
                   kOneWire,
                   {{QUOR_RECORD_DATA, 0, 60},
                    {QUOR_RECORD_RESET_PRESENCE, 100, 600},
                    {QUOR_RECORD_DATA, 800, 500},
                    {QUOR_RECORD_RESET_NO_PRESENCE, 2000, 480},
                    {QUOR_RECORD_INCOMPLETE_WORD, 2600, 120}},
                   {1, 2, 2, 3, 3}},
        FramesCase{"ParallelEachRecord",
                   kParallel,
                   {{QUOR_RECORD_DATA, 0, 5}, {QUOR_RECORD_DATA, 5, 5}, {QUOR_RECORD_DATA, 10, 5}},
                   {1, 2, 3}}),
    [](const ::testing::TestParamInfo<FramesCase>& info) { return info.param.name; });

TEST(Frames, CountInEachSlotOfItsOwn) {
    // An I2C slot and a Parallel slot interleaved, and a colour with no slot.
    const std::vector<DecodedRecord> records = MakeRecords({{QUOR_RECORD_START, 0, 1, "", 1, 1},
                                                            {QUOR_RECORD_DATA, 0, 4, "", 1, 2},
                                                            {QUOR_RECORD_STOP, 3, 1, "", 1, 1},
                                                            {QUOR_RECORD_DATA, 4, 4, "", 1, 2},
                                                            {QUOR_RECORD_START, 6, 1, "", 1, 1},
                                                            {QUOR_RECORD_DATA, 7, 1, "", 1, 9},
                                                            {QUOR_RECORD_DATA, 8, 1, "", 1, 9}});
    EXPECT_EQ(NumberFrames(records, {kI2c, kParallel}),
              (std::vector<uint32_t>{1, 1, 1, 2, 2, 1, 2}));
}

TEST(FrameSummaries, SayEachFrameInWords) {
    const std::vector<DecodedRecord> records =
        MakeRecords({{QUOR_RECORD_START, 0, 1, "S"},
                     {QUOR_RECORD_ADDRESS_WRITE, 2, 8, "50"},
                     {QUOR_RECORD_ACK, 10, 1, "A"},
                     {QUOR_RECORD_DATA, 11, 8, "00"},
                     {QUOR_RECORD_ACK, 19, 1, "A"},
                     {QUOR_RECORD_REPEATED_START, 21, 1, "Sr"},
                     {QUOR_RECORD_ADDRESS_READ, 22, 8, "50"},
                     {QUOR_RECORD_ACK, 30, 1, "A"},
                     {QUOR_RECORD_DATA, 31, 8, "12"},
                     {QUOR_RECORD_NACK, 39, 1, "N"},
                     {QUOR_RECORD_STOP, 41, 1, "P"},
                     {QUOR_RECORD_START, 50, 1, "S"},
                     {QUOR_RECORD_ADDRESS_WRITE, 52, 8, "50"},
                     {QUOR_RECORD_INCOMPLETE_WORD, 61, 3, "5"},
                     {QUOR_RECORD_STOP, 65, 1, "P"}});
    const std::vector<FrameSummary> summaries =
        SummarizeFrames(records, NumberFrames(records, {kI2c}), {});
    ASSERT_EQ(summaries.size(), 2u);
    EXPECT_EQ(summaries[0].text, "W 0x50  00  Sr  R 0x50  12  [A A A N]");
    EXPECT_EQ(summaries[0].start, 0u);
    EXPECT_EQ(summaries[0].end, 41u);
    EXPECT_EQ(summaries[1].text, "W 0x50  INCOMPLETE_WORD(5)");

    // Two lines in one frame are named; long frames are cut.
    const std::vector<DecodedRecord> spi = MakeRecords({{QUOR_RECORD_DATA, 0, 8, "9F", 1},
                                                        {QUOR_RECORD_DATA, 0, 8, "FF", 2},
                                                        {QUOR_RECORD_DATA, 8, 8, "00", 1},
                                                        {QUOR_RECORD_DATA, 8, 8, "EF", 2},
                                                        {QUOR_RECORD_DATA, 16, 8, "00", 1},
                                                        {QUOR_RECORD_DATA, 16, 8, "40", 2}});
    const std::vector<FrameSummary> lines =
        SummarizeFrames(spi, NumberFrames(spi, {kSpiSelected}), {"MOSI", ""}, 2);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "MOSI: 9F 00 ... (1 more)  #2: FF EF ... (1 more)");
}

} // namespace
