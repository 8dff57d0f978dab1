// Each interpreter's check of a slot's set-up, through the exported functions: a set-up that
// cannot work is refused on every capture, one of no samples and one of a single sample too,
// and one that can work is accepted on all of them.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct Setting {
    uint32_t parameter, channel, selection;
};

struct SetupCase {
    const char* what;
    uint32_t interpreter;
    std::vector<Setting> settings; // beyond each parameter's default
    uint32_t sampleRate;
    int32_t expected;
};

// GoogleTest names a failing case by its description.
void PrintTo(const SetupCase& c, std::ostream* out) {
    *out << c.what;
}

constexpr int32_t kRefused = QUOR_ERR_INCONSISTENT_CONFIGURATION;

// The lowest rates each interpreter works with, and the lines it cannot do without.
const SetupCase kSetupCases[] = {
    {"Parallel without a data line", 1, {{2, 1, 1}}, 1000, kRefused},
    {"Parallel with one data line, D3", 1, {{6, 2, 0}}, 1000, QUOR_OK},
    {"I2C at any rate, 0 too", 2, {{2, 1, 0}, {3, 2, 0}}, 0, QUOR_OK},
    {"1-Wire standard below 400,000 per second", 3, {{2, 1, 0}}, 399999, kRefused},
    {"1-Wire standard at 400,000 per second", 3, {{2, 1, 0}}, 400000, QUOR_OK},
    {"1-Wire overdrive below 2,000,000 per second", 3, {{2, 1, 0}, {3, 0, 2}}, 1999999, kRefused},
    {"1-Wire overdrive at 2,000,000 per second", 3, {{2, 1, 0}, {3, 0, 2}}, 2000000, QUOR_OK},
    {"1-Wire at rate 0", 3, {{2, 1, 0}}, 0, kRefused},
    {"CAN 125k below two samples a bit", 4, {{2, 1, 0}}, 249999, kRefused},
    {"CAN 125k at two samples a bit", 4, {{2, 1, 0}}, 250000, QUOR_OK},
    {"CAN 1M below two samples a bit", 4, {{2, 1, 0}, {3, 0, 9}}, 1999999, kRefused},
    {"CAN FD 5M below two samples a data bit", 4, {{2, 1, 0}, {4, 0, 5000000}}, 9999999, kRefused},
    {"CAN FD 5M at two samples a data bit", 4, {{2, 1, 0}, {4, 0, 5000000}}, 10000000, QUOR_OK},
    {"CAN at rate 0", 4, {{2, 1, 0}}, 0, kRefused},
    {"SPI with a clock and no data line", 5, {{2, 1, 0}}, 1000, kRefused},
    {"SPI with MISO alone", 5, {{2, 1, 0}, {8, 2, 0}}, 1000, QUOR_OK},
    {"UART 9600 baud below 9600 per second", 6, {{2, 1, 0}}, 9599, kRefused},
    {"UART 9600 baud at 9600 per second", 6, {{2, 1, 0}}, 9600, QUOR_OK},
    {"UART at rate 0", 6, {{2, 1, 0}}, 0, kRefused},
    {"UART without its RX line", 6, {{7, 1, 0}}, 96000, kRefused},
    {"UART with RX beyond the capture's channels", 6, {{2, 9, 0}}, 96000, kRefused},
};

class SetupCheck : public testing::TestWithParam<SetupCase> {
  protected:
    void SetUp() override { ResetLibrary(); }
    void TearDown() override { ResetLibrary(); }
};

TEST_P(SetupCheck, AnswersTheSameOnCapturesOfAnyLength) {
    const SetupCase& c = GetParam();
    ASSERT_EQ(QUOR_EXP_setInterpreter(c.interpreter, 1, 1), QUOR_OK);
    for (const Setting& setting : c.settings) {
        ASSERT_EQ(QUOR_EXP_setConfiguration(c.interpreter, setting.parameter, setting.channel,
                                            setting.selection),
                  QUOR_OK);
    }
    for (const uint32_t samples : {0u, 1u, 2u, 4096u}) {
        SCOPED_TRACE(testing::Message() << samples << " samples");
        // All lines low from sample 1 on: the interpreters that run find what they find.
        TestCapture capture = MakeCapture(8, samples, c.sampleRate);
        capture.bytes.resize(capture.bytes.size() + 1); // a buffer also for 0 samples
        if (samples > 0) {
            capture.bytes[0] = 0xFF;
        }
        const Interpretation interpretation = Interpret(capture);
        EXPECT_EQ(interpretation.result, c.expected);
        if (c.expected != QUOR_OK) {
            EXPECT_TRUE(interpretation.records.empty());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Interpreters, SetupCheck, testing::ValuesIn(kSetupCases),
                         [](const testing::TestParamInfo<SetupCase>& info) {
                             std::string name;
                             for (const char* c = info.param.what; *c != '\0'; ++c) {
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             }
                             return name;
                         });

} // namespace
