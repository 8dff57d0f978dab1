// The test run's capture and set-up, decoded through the public functions: exactly the six
// records the run shows, in order of start.
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

struct ExpectedRecord {
    uint8_t color;
    uint8_t channel;
    const char* value;
    uint32_t start;
    uint32_t length;
};

TEST(RunCapture, GivesTheSixRecordsOfTheRun) {
    ResetLibrary();
    ConfigureRun();
    const TestCapture capture = MakeRunCapture();
    const Interpretation decoded = Interpret(capture);
    ResetLibrary();

    ASSERT_EQ(decoded.result, QUOR_OK);
    // SPI in slot 2 (colour 6, data on channel 4); UART in slot 1 (colour 7, channel 7);
    // a UART frame lasts ceil(11 x 50000 / 9600) = 58 samples.
    const ExpectedRecord expected[] = {
        {6, 4, "AA", 4, 64},  {7, 7, "00", 5, 58},   {7, 7, "FF", 65, 58},
        {6, 4, "00", 80, 64}, {7, 7, "03", 125, 58}, {6, 4, "7B", 150, 64},
    };
    ASSERT_EQ(decoded.records.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const DecodedRecord& record = decoded.records[i];
        SCOPED_TRACE(Describe(record));
        EXPECT_EQ(record.text, QUOR_FORMAT_HEX);
        EXPECT_EQ(record.type, QUOR_RECORD_DATA);
        EXPECT_EQ(record.color, expected[i].color);
        EXPECT_EQ(record.channel, expected[i].channel);
        EXPECT_EQ(ValueOf(record), expected[i].value);
        EXPECT_EQ(StartOf(record), expected[i].start);
        EXPECT_EQ(LengthOf(record), expected[i].length);
    }
}

} // namespace
