// The reader as a whole: the forms sigrok-cli writes of the real captures read like the
// session files, formats recognised by content whatever the name, raw dumps, and the 128-bit
// arithmetic that turns times into samples.
#include "CaptureInternal.h"
#include "ReaderTestSupport.h"
#include "ZipWriter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The inputs of each line of golden/setups.txt: a session file and what sigrok-cli wrote
// from it.
std::vector<std::vector<std::string>> CaptureForms() {
    std::vector<std::vector<std::string>> forms;
    std::ifstream setups(kCaptures / "golden" / "setups.txt");
    std::string line;
    while (std::getline(setups, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const size_t first = line.find('|');
        std::istringstream inputs(line.substr(first + 1, line.find('|', first + 1) - first - 1));
        std::vector<std::string> files;
        for (std::string file; inputs >> file;) {
            files.push_back(file);
        }
        if (files.size() > 1) {
            forms.push_back(files);
        }
    }
    return forms;
}

TEST(CaptureReader, ReadsTheVcdAndCsvOfARealCaptureLikeItsSessionFile) {
    const std::vector<std::vector<std::string>> forms = CaptureForms();
    ASSERT_FALSE(forms.empty());
    for (const std::vector<std::string>& files : forms) {
        const CaptureReading session =
            ReadCapture((kCaptures / files[0]).string(), CaptureReadOptions{});
        ASSERT_EQ(session.failure.message, "");
        for (size_t f = 1; f < files.size(); ++f) {
            SCOPED_TRACE(files[f]);
            const CaptureReading form =
                ReadCapture((kCaptures / files[f]).string(), CaptureReadOptions{});
            ASSERT_EQ(form.failure.message, "");
            EXPECT_EQ(form.format, files[f].find(".vcd") != std::string::npos
                                       ? CaptureFormat::kVcd
                                       : CaptureFormat::kCsv);
            EXPECT_EQ(form.capture.sampleRate, session.capture.sampleRate);
            EXPECT_EQ(form.capture.info.sampleCount, session.capture.info.sampleCount);
            // sigrok-cli writes the channels it names; each is the session's channel of that
            // name (or number, where the session names none).
            const std::vector<std::string>& names = session.capture.channelNames;
            for (uint32_t c = 0; c < form.capture.channelNames.size(); ++c) {
                const std::string& name = form.capture.channelNames[c];
                uint32_t channel = 0;
                while (channel < names.size() && names[channel] != name &&
                       !(names[channel].empty() && name == std::to_string(channel))) {
                    ++channel;
                }
                ASSERT_LT(channel, names.size()) << name;
                EXPECT_EQ(LevelsOf(form.capture, c), LevelsOf(session.capture, channel)) << name;
            }
        }
    }
}

const std::string kVcd = "$timescale 1 us $end\n$var wire 1 ! a $end\n$enddefinitions $end\n"
                         "#0 1!\n#1 0!\n#2\n";

struct DetectionCase {
    const char* name;
    std::string bytes;
    std::string file;
    uint32_t sampleRate;
    uint32_t unitSize;
    CaptureFormat format;
    CaptureProblem problem;
    std::string message;
};

void PrintTo(const DetectionCase& c, std::ostream* out) {
    *out << c.name;
}

class Detection : public ::testing::TestWithParam<DetectionCase> {};

TEST_P(Detection, GoesByContent) {
    const DetectionCase& c = GetParam();
    CaptureReadOptions options;
    options.sampleRate = c.sampleRate;
    options.unitSize = c.unitSize;
    const CaptureReading reading = ReadBytes(c.bytes, c.file, options);
    EXPECT_EQ(reading.format, c.format);
    EXPECT_EQ(reading.failure.problem, c.problem);
    EXPECT_EQ(reading.failure.message, c.message);
}

const std::string kBinary("\x00\x01\x03\xFF\x10\x00\x7F\x80", 8);

INSTANTIATE_TEST_SUITE_P(
    Cases, Detection,
    ::testing::Values(
        DetectionCase{"VcdByAnyName", kVcd, "capture.bin", 0, 0, CaptureFormat::kVcd,
                      CaptureProblem::kNone, ""},
        DetectionCase{"GzipVcd", GzipCompressed(kVcd), "capture", 0, 0, CaptureFormat::kVcd,
                      CaptureProblem::kNone, ""},
        DetectionCase{"GzipCsv", GzipCompressed("Time [s],A\n0,1\n1,0\n"), "c.gz", 0, 0,
                      CaptureFormat::kCsv, CaptureProblem::kNone, ""},
        DetectionCase{"RawWithARate", kBinary, "dump.vcd.bin", 1000, 0, CaptureFormat::kRaw,
                      CaptureProblem::kNone, ""},
        DetectionCase{"EmptyRawWithARate", "", "empty", 1000, 0, CaptureFormat::kRaw,
                      CaptureProblem::kNone, ""},
        DetectionCase{"RawWithoutARate", kBinary, "dump", 0, 0, CaptureFormat::kRaw,
                      CaptureProblem::kNeedsRate,
                      "dump: not a session file, VCD or CSV; a raw dump needs a sample rate"},
        DetectionCase{"TextNamedSr", "[global]\nnot a zip\n", "t.sr", 0, 0, CaptureFormat::kDetect,
                      CaptureProblem::kCorrupt, "t.sr: not a zip file"},
        DetectionCase{"GzipOfNeither", GzipCompressed(kBinary), "x.gz", 1000, 0,
                      CaptureFormat::kDetect, CaptureProblem::kCorrupt,
                      "x.gz: gzip data that holds neither a VCD nor a CSV"},
        DetectionCase{"TruncatedGzip", GzipCompressed(kVcd).substr(0, 40), "t.vcd.gz", 0, 0,
                      CaptureFormat::kVcd, CaptureProblem::kCorrupt,
                      "t.vcd.gz: gzip data end early (truncated)"},
        DetectionCase{"VcdWithARawLayout", kVcd, "v.vcd", 0, 2, CaptureFormat::kVcd,
                      CaptureProblem::kLayoutNotApplicable, "v.vcd: a VCD gives its own channels"}),
    [](const ::testing::TestParamInfo<DetectionCase>& info) { return info.param.name; });

TEST(CaptureReader, ReadsARawDumpAsItsLayoutSays) {
    CaptureReadOptions options;
    options.sampleRate = 1000;
    options.unitSize = 2;
    options.channelCount = 12;
    options.format = CaptureFormat::kRaw; // whatever the bytes look like
    const std::string bytes = "PK\x03\x04" + kBinary;
    const CaptureReading reading = ReadBytes(bytes, "raw", options);
    ASSERT_EQ(reading.failure.message, "");
    EXPECT_EQ(reading.capture.info.channelCount, 12u);
    EXPECT_EQ(reading.capture.info.sampleCount, 6u);
    EXPECT_EQ(reading.capture.sampleRate, 1000u);
    EXPECT_EQ(BytesOf(reading.capture), bytes);
    EXPECT_EQ(reading.capture.channelNames.size(), 12u);
}

TEST(CaptureReader, MultipliesAndDividesIn128Bits) {
    __extension__ typedef unsigned __int128 Reference;
    std::mt19937_64 random(24);
    for (int i = 0; i < 100000; ++i) {
        // Operands of every size, so that each step of the division is taken.
        const uint64_t a = random() >> (random() % 64);
        const uint64_t b = random() >> (random() % 64);
        const uint64_t divisor = (random() >> (random() % 64)) | 1;
        const Wide product = Multiply(a, b);
        const Reference expected = static_cast<Reference>(a) * b;
        ASSERT_EQ(product.high, static_cast<uint64_t>(expected >> 64));
        ASSERT_EQ(product.low, static_cast<uint64_t>(expected));
        uint64_t quotient = 0;
        uint64_t remainder = 0;
        const bool fits = (expected / divisor) >> 64 == 0;
        ASSERT_EQ(Divide(product, divisor, quotient, remainder), fits);
        if (fits) {
            ASSERT_EQ(quotient, static_cast<uint64_t>(expected / divisor)) << a << " " << b;
            ASSERT_EQ(remainder, static_cast<uint64_t>(expected % divisor));
        }
    }
}

} // namespace
