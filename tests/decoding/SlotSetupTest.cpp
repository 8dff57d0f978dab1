// Slot requests planned against the catalogue and a capture's channel names: the lines a
// request leaves out filled from the names the way users name their channels.
#include "SlotSetup.h"
#include "InterpreterRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct FillCase {
    const char* name;
    std::string request;               // a -P text
    std::vector<std::string> channels; // the capture's channel names
    // "PARAMETER=CHANNEL" for every parameter the plan sets, in catalogue order
    std::vector<std::string> expected;
};

void PrintTo(const FillCase& c, std::ostream* out) {
    *out << c.name;
}

class FillsLinesFromChannelNames : public ::testing::TestWithParam<FillCase> {};

TEST_P(FillsLinesFromChannelNames, AsUsersNameThem) {
    const FillCase& c = GetParam();
    const std::vector<InterpreterInfo> catalogue = ReadCatalogue();
    SlotRequest request;
    Failure failure;
    ASSERT_TRUE(ParseSlotText(c.request, request, failure)) << failure.message;
    SetupPlan plan;
    ASSERT_TRUE(PlanSetup({request}, catalogue, c.channels, plan, failure)) << failure.message;
    ASSERT_EQ(plan.interpreters.size(), 1u);
    const InterpreterInfo* interpreter =
        FindInterpreterNumbered(catalogue, plan.interpreters[0].interpreter);
    std::vector<std::string> set;
    for (const ParameterInfo& parameter : interpreter->parameters) {
        const ParameterValue* value =
            PlannedValue(plan, catalogue, interpreter->number, parameter.name);
        if (value != nullptr) {
            set.push_back(parameter.name + "=" + std::to_string(value->channel));
        }
    }
    EXPECT_EQ(set, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FillsLinesFromChannelNames,
    ::testing::Values(
        FillCase{"I2cInAnyOrder", "I2C", {"SDA", "SCL"}, {"SCL=2", "SDA=1"}},
        FillCase{"SpiActiveLowAndOtherSpellings",
                 "SPI",
                 {"nCS", "sck", "SDI", "DOUT"},
                 {"Takt (SCK)=2", "Daten (MOSI)=3", "Chip-Select (CS)=1", "Daten (MISO)=4"}},
        FillCase{"SpiBestNameFirst",
                 "SPI",
                 {"SCLK", "CLK", "CE", "SS"},
                 {"Takt (SCK)=2", "Chip-Select (CS)=4"}},
        FillCase{"UartBothLines", "UART", {"tx", "rx"}, {"Daten (RX)=2", "Daten (TX)=1"}},
        FillCase{"UartSingleTxLineIsTheDataLine", "UART", {"D0", "TXD"}, {"Daten (RX)=2"}},
        FillCase{"UartGivenLineKeepsTheOtherFree", "UART:2=TX", {"RX", "TX"}, {"Daten (RX)=2"}},
        FillCase{"CanLineSpellings", "CAN", {"CAN-L", "can_rx"}, {"RX=2"}},
        FillCase{"CanHighLine", "CAN", {"CANH"}, {"RX=1"}},
        FillCase{"OneWire", "1-Wire", {"VCC", "dq"}, {"Daten=2"}},
        FillCase{"ParallelBusAndClock",
                 "Parallel",
                 {"D1", "D0", "CLK", "D7"},
                 {"Takt=3", "D0=2", "D1=1", "D7=4"}},
        // A channel a given parameter takes is not filled into another; a given 0 stays.
        FillCase{"TakenChannelNotUsedTwice", "I2C:SCL=#2", {"SCL", "SDA"}, {"SCL=2"}},
        FillCase{"NoneStaysNone",
                 "SPI:4=0",
                 {"CLK", "MOSI", "CS"},
                 {"Takt (SCK)=1", "Daten (MOSI)=2", "Chip-Select (CS)=0"}},
        FillCase{"UnnamedChannels", "I2C", {"", ""}, {}},
        FillCase{"NamesOfOtherBuses", "I2C", {"CLK", "MOSI"}, {}}),
    [](const ::testing::TestParamInfo<FillCase>& info) { return info.param.name; });

TEST(ChannelNames, CompareWithoutCaseSeparatorsAndActiveLowMarks) {
    EXPECT_EQ(NormalizedChannelName("CS#"), "cs");
    EXPECT_EQ(NormalizedChannelName("nCS"), "cs");
    EXPECT_EQ(NormalizedChannelName("CAN_RX"), "canrx");
    EXPECT_EQ(NormalizedChannelName("1-Wire"), "1wire");
    EXPECT_EQ(NormalizedChannelName("N"), "n");
    EXPECT_EQ(ChannelListText({"TX", "", "RX"}), "#1 \"TX\", #2, #3 \"RX\"");
    EXPECT_EQ(ChannelListText({"", "", ""}), "#1 ... #3 (unnamed)");
    EXPECT_EQ(GroupedNumber(4000000), "4,000,000");
    EXPECT_EQ(GroupedNumber(999), "999");
}

TEST(Refusals, NameEveryRefusedSlot) {
    // Two slots refused for different reasons, one that decodes between them.
    const std::vector<InterpreterInfo> catalogue = ReadCatalogue();
    std::vector<SlotRequest> requests(3);
    Failure failure;
    ASSERT_TRUE(ParseSlotText("CAN:RX=#1:Bitrate=1M", requests[0], failure));
    ASSERT_TRUE(ParseSlotText("I2C:SCL=#1:SDA=#2", requests[1], failure));
    ASSERT_TRUE(ParseSlotText("UART", requests[2], failure));
    SetupPlan plan;
    ASSERT_TRUE(PlanSetup(requests, catalogue, {"", ""}, plan, failure)) << failure.message;
    EXPECT_EQ(ExplainRefusals(plan, catalogue, 1000000),
              (std::vector<std::string>{
                  "slot 1 CAN needs at least 2,000,000 samples a second at Bitrate 1M; the "
                  "capture has 1,000,000",
                  "slot 3 UART needs its line Daten (RX), which is unset (no channel is named RX "
                  "or RXD); set Daten (RX)=CHANNEL"}));
    EXPECT_EQ(ExplainRefusals(plan, catalogue, 0)[0],
              "slot 1 CAN needs the capture's sample rate, and the capture gives none");
    // A CAN FD data bit rate needs two samples a bit as well.
    ASSERT_TRUE(ParseSlotText("CAN:RX=#1:Bitrate=125k:Datenbitrate=2M", requests[0], failure));
    ASSERT_TRUE(PlanSetup({requests[0]}, catalogue, {"", ""}, plan, failure)) << failure.message;
    EXPECT_EQ(ExplainRefusals(plan, catalogue, 1000000),
              (std::vector<std::string>{"slot 1 CAN needs at least 4,000,000 samples a second at "
                                        "Datenbitrate 2000000; the capture has 1,000,000"}));
}

} // namespace
