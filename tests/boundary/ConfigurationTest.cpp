// The set-up functions: slots and parameters accepted or refused by their ranges, defaults,
// refused calls changing nothing, and slots that do not fit the capture failing alone.
#include "ExpectedCatalogue.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The first number past the catalogue.
const uint32_t kUnknownInterpreter = static_cast<uint32_t>(ExpectedCatalogue().size()) + 1;

class Configuration : public testing::Test {
  protected:
    void SetUp() override { ResetLibrary(); }
    void TearDown() override { ResetLibrary(); }
};

TEST_F(Configuration, SlotsAcceptInterpretersSlotsAndColoursInRange) {
    struct Case {
        uint32_t interpreter, slot, color;
        int32_t expected;
    };
    const Case cases[] = {
        {6, 1, 7, QUOR_OK},
        {5, 8, 255, QUOR_OK},
        {0, 3, 0, QUOR_OK},
        {1, 1, 0, QUOR_OK},
        {kUnknownInterpreter, 1, 0, QUOR_ERR_OUT_OF_RANGE},
        {0xFFFFFFFFu, 1, 0, QUOR_ERR_OUT_OF_RANGE},
        {5, 0, 0, QUOR_ERR_OUT_OF_RANGE},
        {5, 9, 0, QUOR_ERR_OUT_OF_RANGE},
        {5, 1, 256, QUOR_ERR_OUT_OF_RANGE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QUOR_EXP_setInterpreter(c.interpreter, c.slot, c.color), c.expected)
            << c.interpreter << ", " << c.slot << ", " << c.color;
    }
}

TEST_F(Configuration, ParametersAreAcceptedOrRefusedByTheirKind) {
    struct Case {
        const char* what;
        uint32_t interpreter, parameter, channel, selection;
        int32_t expected;
    };
    const Case cases[] = {
        {"channel parameter with a channel", 5, 2, 3, 0, QUOR_OK},
        {"channel parameter cleared", 5, 4, 0, 0, QUOR_OK},
        {"channel parameter at the highest channel", 6, 7, 255, 0, QUOR_OK},
        {"channel parameter beyond one byte", 6, 7, 256, 0, QUOR_ERR_OUT_OF_RANGE},
        {"channel parameter with a selection", 5, 2, 3, 1, QUOR_ERR_OUT_OF_RANGE},
        {"selection parameter, first choice", 6, 3, 0, 1, QUOR_OK},
        {"selection parameter, last choice", 6, 3, 0, 12, QUOR_OK},
        {"selection parameter past its choices", 6, 3, 0, 13, QUOR_ERR_OUT_OF_RANGE},
        {"selection parameter with selection 0", 6, 5, 0, 0, QUOR_ERR_OUT_OF_RANGE},
        {"selection parameter with a channel", 6, 5, 2, 2, QUOR_ERR_OUT_OF_RANGE},
        {"display format, ASCII", 1, 1, 0, 4, QUOR_OK},
        {"display format past ASCII", 1, 1, 0, 5, QUOR_ERR_OUT_OF_RANGE},
        {"selection with channel, both", 1, 2, 9, 3, QUOR_OK},
        {"selection with channel, no channel", 1, 2, 0, 2, QUOR_OK},
        {"selection with channel, selection 0", 1, 2, 9, 0, QUOR_ERR_OUT_OF_RANGE},
        {"unknown interpreter", kUnknownInterpreter, 1, 0, 1, QUOR_ERR_OUT_OF_RANGE},
        {"interpreter 0", 0, 1, 0, 1, QUOR_ERR_OUT_OF_RANGE},
        {"parameter 0", 5, 0, 0, 1, QUOR_ERR_OUT_OF_RANGE},
        {"parameter past the interpreter's", 5, 9, 1, 0, QUOR_ERR_OUT_OF_RANGE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QUOR_EXP_setConfiguration(c.interpreter, c.parameter, c.channel, c.selection),
                  c.expected)
            << c.what;
    }
}

TEST_F(Configuration, EveryChoiceListedInATextIsSelectable) {
    const auto& catalogue = ExpectedCatalogue();
    for (uint32_t i = 0; i < catalogue.size(); ++i) {
        for (uint32_t p = 0; p < catalogue[i].parameters.size(); ++p) {
            const ExpectedParameter& parameter = catalogue[i].parameters[p];
            if (parameter.choices == nullptr) {
                continue;
            }
            const uint32_t channel = parameter.kind == 3 ? 1 : 0;
            SCOPED_TRACE(parameter.name);
            if (parameter.number) {
                // A number: its range, both ends included.
                EXPECT_EQ(QUOR_EXP_setConfiguration(i + 1, p + 1, channel, parameter.minimum),
                          QUOR_OK);
                EXPECT_EQ(QUOR_EXP_setConfiguration(i + 1, p + 1, channel, parameter.maximum),
                          QUOR_OK);
                EXPECT_EQ(QUOR_EXP_setConfiguration(i + 1, p + 1, channel, parameter.maximum + 1),
                          QUOR_ERR_OUT_OF_RANGE);
                if (parameter.minimum > 0) {
                    EXPECT_EQ(
                        QUOR_EXP_setConfiguration(i + 1, p + 1, channel, parameter.minimum - 1),
                        QUOR_ERR_OUT_OF_RANGE);
                }
                continue;
            }
            uint32_t choices = 0;
            for (const char* c = parameter.choices; *c != '\0'; ++c) {
                choices += *c == '=' ? 1u : 0u;
            }
            EXPECT_EQ(QUOR_EXP_setConfiguration(i + 1, p + 1, channel, choices), QUOR_OK);
            EXPECT_EQ(QUOR_EXP_setConfiguration(i + 1, p + 1, channel, choices + 1),
                      QUOR_ERR_OUT_OF_RANGE);
        }
    }
}

// A capture of one 36-channel line format with a UART frame on channel index `line`.
struct UartCapture {
    SampleBufferInfo info;
    std::vector<uint8_t> buffer;
};

// 8 data bits, no parity, one stop bit, 10 samples a bit; idle high before and after.
UartCapture MakeUartCapture(uint32_t line, uint8_t value) {
    UartCapture capture{{0, 36, 400, 5, 0}, std::vector<uint8_t>(400 * 5)};
    const int bits[10] = {0,
                          value & 1,
                          (value >> 1) & 1,
                          (value >> 2) & 1,
                          (value >> 3) & 1,
                          (value >> 4) & 1,
                          (value >> 5) & 1,
                          (value >> 6) & 1,
                          (value >> 7) & 1,
                          1};
    for (uint32_t t = 0; t < capture.info.sampleCount; ++t) {
        const bool inFrame = t >= 100 && t < 200;
        const int level = inFrame ? bits[(t - 100) / 10] : 1;
        SetBit(capture.info, capture.buffer.data(), line, t, static_cast<uint8_t>(level));
    }
    return capture;
}

CaptureSettings Rate(uint32_t sampleRate) {
    CaptureSettings settings{};
    settings.sampleRate = sampleRate;
    return settings;
}

std::vector<DecodedRecord> FetchRecords() {
    const int32_t count = quor_exp_get_data(0, 0, nullptr, 0, 0);
    std::vector<DecodedRecord> records(static_cast<size_t>(count));
    EXPECT_EQ(quor_exp_get_data(1, count, records.data(), 0, 0), count);
    return records;
}

TEST_F(Configuration, UnsetParametersTakeTheirDefaults) {
    // Defaults: hex, 9600 baud, 8 data bits, no parity, 1 stop bit. At 96,000 samples per
    // second a bit lasts exactly 10 samples.
    const UartCapture capture = MakeUartCapture(4, 0x41);
    ASSERT_EQ(QUOR_EXP_setInterpreter(6, 1, 9), QUOR_OK);
    ASSERT_EQ(QUOR_EXP_setConfiguration(6, 2, 5, 0), QUOR_OK);
    ASSERT_EQ(quor_exp_interprete_data(capture.info, Rate(96000), capture.buffer.data(), 0),
              QUOR_OK);
    const std::vector<DecodedRecord> records = FetchRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, QUOR_FORMAT_HEX);
    EXPECT_EQ(records[0].type, QUOR_RECORD_DATA);
    EXPECT_EQ(records[0].color, 9);
    EXPECT_EQ(records[0].channel, 5);
    EXPECT_STREQ(records[0].value, "41");
}

TEST_F(Configuration, RefusedCallsChangeNothing) {
    const UartCapture capture = MakeUartCapture(4, 0x41);
    ASSERT_EQ(QUOR_EXP_setInterpreter(6, 2, 3), QUOR_OK);
    ASSERT_EQ(QUOR_EXP_setConfiguration(6, 2, 5, 0), QUOR_OK);
    ASSERT_EQ(QUOR_EXP_setConfiguration(6, 1, 0, 2), QUOR_OK); // decimal
    EXPECT_NE(QUOR_EXP_setConfiguration(6, 1, 0, 5), QUOR_OK);
    EXPECT_NE(QUOR_EXP_setConfiguration(6, 2, 300, 0), QUOR_OK);
    EXPECT_NE(QUOR_EXP_setConfiguration(6, 3, 0, 13), QUOR_OK);
    EXPECT_NE(QUOR_EXP_setInterpreter(6, 2, 256), QUOR_OK);
    EXPECT_NE(QUOR_EXP_setInterpreter(9, 2, 1), QUOR_OK);
    ASSERT_EQ(quor_exp_interprete_data(capture.info, Rate(96000), capture.buffer.data(), 0),
              QUOR_OK);
    const std::vector<DecodedRecord> records = FetchRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, QUOR_FORMAT_DECIMAL);
    EXPECT_EQ(records[0].color, 3);
    EXPECT_EQ(records[0].channel, 5);
    EXPECT_STREQ(records[0].value, "65");
}

TEST_F(Configuration, ASlotThatDoesNotFitTheCaptureFailsAloneAndOthersStillDecode) {
    struct Case {
        const char* what;
        uint32_t interpreter, parameter, channel;
        int32_t expected;
    };
    const Case cases[] = {
        {"channel beyond channelCount", 5, 2, 37, QUOR_ERR_INCONSISTENT_CONFIGURATION},
        {"required channel unset", 5, 2, 0, QUOR_ERR_INCONSISTENT_CONFIGURATION},
        // I2C with its clock set and its data line not: every required channel counts.
        {"second required channel unset", 2, 2, 1, QUOR_ERR_INCONSISTENT_CONFIGURATION},
    };
    const UartCapture capture = MakeUartCapture(4, 0x41);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetLibrary();
        ASSERT_EQ(QUOR_EXP_setInterpreter(c.interpreter, 1, 1), QUOR_OK);
        ASSERT_EQ(QUOR_EXP_setConfiguration(c.interpreter, c.parameter, c.channel, 0), QUOR_OK);
        ASSERT_EQ(QUOR_EXP_setInterpreter(6, 2, 2), QUOR_OK);
        ASSERT_EQ(QUOR_EXP_setConfiguration(6, 2, 5, 0), QUOR_OK);
        EXPECT_EQ(quor_exp_interprete_data(capture.info, Rate(96000), capture.buffer.data(), 0),
                  c.expected);
        const std::vector<DecodedRecord> records = FetchRecords();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].color, 2);
        EXPECT_STREQ(records[0].value, "41");
    }
}

TEST_F(Configuration, AnEmptyCaptureOfVeryWideSamplesDecodesNothingWithoutExhaustingMemory) {
    // Valid: 4,000,000,000 channels fit 500,000,000 bytes a sample, and 0 samples fit any
    // address space. Only the slot's own line may cost memory.
    const SampleBufferInfo info{0, 4'000'000'000u, 0, 500'000'000u, 0};
    const uint8_t buffer[1] = {0};
    ASSERT_EQ(QUOR_EXP_setInterpreter(6, 1, 1), QUOR_OK);
    ASSERT_EQ(QUOR_EXP_setConfiguration(6, 2, 7, 0), QUOR_OK);
    CaptureSettings settings{};
    settings.sampleRate = 96000;
    EXPECT_EQ(quor_exp_interprete_data(info, settings, buffer, 0), QUOR_OK);
    EXPECT_EQ(quor_exp_get_data(0, 0, nullptr, 0, 0), 0);
}

} // namespace
