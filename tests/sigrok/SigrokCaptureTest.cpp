// Real captures recorded from hardware, decoded by our library and by sigrok-cli with the
// decoder options listed beside the captures (tests/captures/README.md).
#include "SigrokCaptureCases.h"
#include "SigrokFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Every protocol's cases.
std::vector<CaptureCase> AllCaptureCases() {
    std::vector<CaptureCase> cases;
    for (auto protocolCases : {SpiCaptureCases, UartCaptureCases, I2cCaptureCases,
                               OneWireCaptureCases, CanCaptureCases, ParallelCaptureCases}) {
        for (CaptureCase& c : protocolCases()) {
            cases.push_back(std::move(c));
        }
    }
    return cases;
}

using SigrokCaptureTest = SigrokFixtureOf<::testing::TestWithParam<CaptureCase>>;

TEST_P(SigrokCaptureTest, DecodesAlike) {
    const CaptureCase& c = GetParam();
    const fs::path session = fs::path(SIGROK_CAPTURES_DIR) / c.file;
    ASSERT_TRUE(fs::is_regular_file(session)) << session << " is missing";
    std::string error;
    const TestCapture capture = ReadTestCapture(session.string(), error);
    ASSERT_EQ(error, "");
    c.configure();
    const Interpretation ours = Interpret(capture);
    ASSERT_EQ(ours.result, QUOR_OK);

    for (size_t l = 0; l < c.lines.size(); ++l) {
        const ComparedLine& line = c.lines[l];
        SCOPED_TRACE(line.annotations);
        const std::vector<Annotation> theirs =
            c.decode(session, scratch, c.decoder, line.annotations, error);
        ASSERT_EQ(error, "");
        const size_t units = c.compare(capture, ours.records, theirs, line);
        if (l == 0) {
            EXPECT_EQ(units, c.expectedUnits);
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

INSTANTIATE_TEST_SUITE_P(Captures, SigrokCaptureTest, ::testing::ValuesIn(AllCaptureCases()),
                         [](const ::testing::TestParamInfo<CaptureCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
