// Real captures recorded from hardware, decoded by our library and by sigrok-cli with the
// decoder options listed beside the captures.
#include "SigrokCompare.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One data line to compare: our record channel (1-based) and sigrok-cli's annotations.
struct ComparedLine {
    uint8_t channel;
    const char* annotations;
};

struct CaptureCase {
    const char* name;
    const char* file;
    bool spi; // else UART
    // Our set-up, channels 0-based (kNoLine for none).
    SpiPins spiPins;
    uint32_t uartRx;
    uint32_t uartTx;
    UartFormat uartFormat;
    const char* decoder; // sigrok-cli -P
    std::vector<ComparedLine> lines;
    size_t expectedUnits;      // on the first line
    const char* expectedStart; // first values as text, in our hex form
};

void PrintTo(const CaptureCase& c, std::ostream* out) {
    *out << c.name;
}

class SigrokCaptureTest : public ::testing::TestWithParam<CaptureCase> {
  protected:
    void SetUp() override {
        const std::string reason = SigrokUnavailableReason();
        if (!reason.empty()) {
            GTEST_SKIP() << reason;
        }
        if (!fs::is_directory(SIGROK_CAPTURES_DIR)) {
            GTEST_SKIP() << "the real captures are not at " << SIGROK_CAPTURES_DIR
                         << " (set SIGROK_CAPTURES_DIR when configuring)";
        }
        scratch = MakeScratchDirectory();
        ResetLibrary();
    }
    void TearDown() override {
        RemoveScratchDirectory(scratch);
        ResetLibrary();
    }

    fs::path scratch;
};

TEST_P(SigrokCaptureTest, DecodesAlike) {
    const CaptureCase& c = GetParam();
    const fs::path session = fs::path(SIGROK_CAPTURES_DIR) / c.file;
    std::string error;
    const TestCapture capture = LoadSessionFile(session, scratch, error);
    ASSERT_EQ(error, "");
    if (c.spi) {
        ConfigureSpi(c.spiPins, SpiTiming{0, 0, false, 1, 0, 0, 0});
        QUOR_EXP_setInterpreter(kSpiInterpreterNumber, 1, 1);
    } else {
        ASSERT_NE(BaudSelection(c.uartFormat.baud), 0u) << "baud rate not in our list";
        ConfigureUart(c.uartRx, c.uartTx, c.uartFormat);
        QUOR_EXP_setInterpreter(kUartInterpreterNumber, 1, 1);
    }
    const Interpretation ours = Interpret(capture);
    ASSERT_EQ(ours.result, QUOR_OK);

    const double bitTime = c.spi ? 0.0 : double(capture.settings.sampleRate) / c.uartFormat.baud;
    for (size_t l = 0; l < c.lines.size(); ++l) {
        const ComparedLine& line = c.lines[l];
        SCOPED_TRACE(line.annotations);
        const std::vector<Annotation> theirs =
            DecodeWithSigrok(session, scratch, c.decoder, line.annotations, error);
        ASSERT_EQ(error, "");
        if (c.spi) {
            const std::vector<WordSummary> words = SigrokWords(theirs);
            if (l == 0) {
                EXPECT_EQ(words.size(), c.expectedUnits);
            }
            ExpectSameWords(OurWords(ours.records, line.channel), words);
        } else {
            const std::vector<FrameSummary> frames = SigrokFrames(theirs, bitTime);
            if (l == 0) {
                EXPECT_EQ(frames.size(), c.expectedUnits);
            }
            ExpectSameFrames(OurFrames(ours.records, line.channel), frames, bitTime);
        }
    }
    // The first values, to see that both decoders did not agree on nothing.
    const std::string expectedStart = c.expectedStart;
    std::string first;
    for (const DecodedRecord& record : ours.records) {
        if (record.channel != c.lines[0].channel || first.size() >= expectedStart.size()) {
            continue;
        }
        if (!first.empty()) {
            first.push_back(' ');
        }
        first.append(ValueOf(record));
    }
    EXPECT_EQ(first, c.expectedStart);
}

INSTANTIATE_TEST_SUITE_P(
    Captures, SigrokCaptureTest,
    ::testing::Values(CaptureCase{"SpiCountMsb",
                                  "spi-count-msb.sr",
                                  true,
                                  {0, 2, kNoLine, 1},
                                  kNoLine,
                                  kNoLine,
                                  {},
                                  "spi:clk=0:cs=1:mosi=2",
                                  {{3, "spi=mosi-data"}},
                                  256,
                                  "00 01 02 03"},
                      CaptureCase{"Cc1101BurstRead",
                                  "cc1101-burst-read.sr",
                                  true,
                                  {1, 0, 2, 5},
                                  kNoLine,
                                  kNoLine,
                                  {},
                                  "spi:mosi=MOSI:clk=CLK:miso=MISO:cs=CS",
                                  {{1, "spi=mosi-data"}, {3, "spi=miso-data"}},
                                  19,
                                  "FB 00 BF 00"},
                      CaptureCase{"HelloWorld8N1At9600",
                                  "hello_world_8n1_9600.sr",
                                  false,
                                  {},
                                  0,
                                  kNoLine,
                                  {9600, 8, 1, 2},
                                  "uart:tx=TX:baudrate=9600:format=hex",
                                  {{1, "uart=tx-data:tx-parity-err:tx-warnings"}},
                                  56,
                                  "48 65 6C 6C 6F"},
                      CaptureCase{"HelloWorld8O1At115200",
                                  "hello_world_8o1_115200.sr",
                                  false,
                                  {},
                                  0,
                                  kNoLine,
                                  {115200, 8, 2, 2},
                                  "uart:tx=TX:baudrate=115200:parity=odd:format=hex",
                                  {{1, "uart=tx-data:tx-parity-err:tx-warnings"}},
                                  56,
                                  "48 65 6C 6C 6F"},
                      CaptureCase{"RxTxOverlapped8N1At115200",
                                  "rxtx_overlapped.sr",
                                  false,
                                  {},
                                  3,
                                  4,
                                  {115200, 8, 1, 2},
                                  "uart:rx=RX:tx=TX:format=hex",
                                  {{4, "uart=rx-data:rx-parity-err:rx-warnings"},
                                   {5, "uart=tx-data:tx-parity-err:tx-warnings"}},
                                  10,
                                  "7E 00 10 20 01"}),
    [](const ::testing::TestParamInfo<CaptureCase>& info) { return info.param.name; });

} // namespace
