// The test run's capture, made by the program's own generators, decoded by our library and
// by sigrok-cli: its SPI words and its UART frames.
#include "SigrokFixture.h"
#include "SpiCompare.h"
#include "UartCompare.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using SigrokSyntheticTest = SigrokFixture;

TEST_F(SigrokSyntheticTest, RunCaptureDecodesAlike) {
    const TestCapture capture = MakeRunCapture();
    ConfigureRun();
    const Interpretation ours = Interpret(capture);
    ASSERT_EQ(ours.result, QUOR_OK);

    std::vector<std::string> names(36);
    for (uint32_t i = 0; i < names.size(); ++i) {
        // Appended rather than added: GCC 12 takes the sum's copy for an overlapping one
        // (-Wrestrict) in this file.
        names[i] = std::string("D").append(std::to_string(i));
    }
    names[1] = "CS";
    names[2] = "CLK";
    names[3] = "MOSI";
    names[6] = "LINE";
    const fs::path session = scratch / "run.sr";
    WriteSessionFile(session, capture, names);
    std::string error;
    const std::vector<Annotation> spi =
        DecodeWithSigrok(session, scratch, "spi:clk=CLK:mosi=MOSI:cs=CS", "spi=mosi-data", error);
    ASSERT_EQ(error, "");
    const std::vector<Annotation> uart =
        DecodeWithSigrok(session, scratch, "uart:rx=LINE:baudrate=9600:parity=odd:format=hex",
                         "uart=rx-data:rx-parity-err:rx-warnings", error);
    ASSERT_EQ(error, "");

    const std::vector<WordSummary> words = SigrokWords(spi);
    ASSERT_EQ(words.size(), 3u);
    ExpectSameWords(OurWords(ours.records, 4), words);
    const double bitTime = 50000.0 / 9600.0;
    const std::vector<FrameSummary> frames = SigrokFrames(uart, bitTime);
    ASSERT_EQ(frames.size(), 3u);
    ExpectSameFrames(OurFrames(ours.records, 7), frames, bitTime);
}

} // namespace
