// SPI captures made here, decoded by our library and by sigrok-cli: continuous traffic in
// every mode, both bit orders, with and without select, on MOSI and MISO.
#include "SigrokFixture.h"
#include "SpiCompare.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

using SigrokSyntheticTest = SigrokFixture;

using SpiCase = std::tuple<uint32_t /*mode*/, bool /*lsbFirst*/, bool /*select*/>;

class SigrokSpiTest : public SigrokSyntheticTest, public ::testing::WithParamInterface<SpiCase> {};

TEST_P(SigrokSpiTest, ContinuousTrafficDecodesAlike) {
    const auto [mode, lsbFirst, withSelect] = GetParam();
    const SpiTiming timing{mode / 2, mode % 2, lsbFirst, 3, 2, 0, 3};
    const SpiPins pins{0, 1, 2, withSelect ? 3u : kNoLine};
    std::mt19937 random(mode * 4 + (lsbFirst ? 2 : 0) + (withSelect ? 1 : 0));
    TestCapture capture = MakeCapture(4, 20000, 1000000);
    SetSpiIdle(capture, pins, timing);
    uint32_t start = 17;
    for (int transfer = 0; transfer < 4; ++transfer) {
        std::vector<uint32_t> mosi(30), miso(30);
        for (size_t i = 0; i < mosi.size(); ++i) {
            mosi[i] = random() & 0xFF;
            miso[i] = random() & 0xFF;
        }
        // With select, the second transfer ends in a word cut short: we report it as
        // incomplete, sigrok-cli drops it.
        const uint32_t lastBits = withSelect && transfer == 1 ? 5 : 8;
        start = WriteSpiTransfer(capture, pins, timing, start, mosi, miso, lastBits) + 40;
    }
    ConfigureSpi(pins, timing);
    QUOR_EXP_setInterpreter(kSpiInterpreterNumber, 1, 1);
    const Interpretation ours = Interpret(capture);
    ASSERT_EQ(ours.result, QUOR_OK);

    const std::vector<std::string> names = {"CLK", "MOSI", "MISO", "CS"};
    std::string decoder = "spi:clk=CLK:mosi=MOSI:miso=MISO:cpol=" + std::to_string(mode / 2) +
                          ":cpha=" + std::to_string(mode % 2) +
                          ":bitorder=" + (lsbFirst ? "lsb-first" : "msb-first");
    if (withSelect) {
        decoder += ":cs=CS";
    }
    const std::vector<WordSummary> mosiWords =
        SigrokWords(Sigrok(capture, names, decoder, "spi=mosi-data"));
    const std::vector<WordSummary> misoWords =
        SigrokWords(Sigrok(capture, names, decoder, "spi=miso-data"));
    EXPECT_EQ(mosiWords.size(), withSelect ? 119u : 120u);
    {
        SCOPED_TRACE("MOSI");
        ExpectSameWords(OurWords(ours.records, 2), mosiWords);
    }
    {
        SCOPED_TRACE("MISO");
        ExpectSameWords(OurWords(ours.records, 3), misoWords);
    }
    size_t incomplete = 0;
    for (const DecodedRecord& record : ours.records) {
        incomplete += record.type == QUOR_RECORD_INCOMPLETE_WORD ? 1 : 0;
    }
    EXPECT_EQ(incomplete, withSelect ? 2u : 0u);
}

std::string SpiCaseName(const ::testing::TestParamInfo<SpiCase>& info) {
    const auto [mode, lsbFirst, withSelect] = info.param;
    return "Mode" + std::to_string(mode) + (lsbFirst ? "Lsb" : "Msb") +
           (withSelect ? "Select" : "NoSelect");
}

INSTANTIATE_TEST_SUITE_P(AllModes, SigrokSpiTest,
                         ::testing::Combine(::testing::Values(0u, 1u, 2u, 3u), ::testing::Bool(),
                                            ::testing::Bool()),
                         SpiCaseName);

} // namespace
