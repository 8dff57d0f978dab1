// The line-scan conditions against a per-sample reference on random lines extracted by
// ExtractEdges in each of its forms: every question at every sample, asked in increasing
// order (the decoders' way) and backwards.
#include "LineScan.h"
#include "ExtractionFormsTest.h"

#include <gtest/gtest.h>

#include <random>
#include <tuple>
#include <vector>

namespace {

// A line given sample by sample, and its toggles as the extraction gives them.
struct Line {
    std::vector<uint8_t> levels;
    ChannelEdges edges;
};

// The line on channel 0 of a capture of one byte a sample, extracted in `forms`.
Line MakeLine(std::vector<uint8_t> levels, ExtractionForms forms) {
    const SampleBufferInfo info{0, 1, static_cast<uint32_t>(levels.size()), 1, 0};
    CaptureEdges extracted;
    ExtractEdges(info, levels.data(), {ChannelRequest{0, kChannelToggles}}, forms, extracted);
    return Line{std::move(levels), std::move(extracted.channels[0])};
}

// Runs of random length (1 ... maxRun samples) of alternating level.
Line RandomLine(std::mt19937& random, uint32_t samples, uint32_t maxRun, ExtractionForms forms) {
    std::vector<uint8_t> levels(samples);
    uint8_t level = random() & 1u;
    for (uint32_t t = 0; t < samples;) {
        const uint32_t run = 1 + random() % maxRun;
        for (uint32_t k = 0; k < run && t < samples; ++k) {
            levels[t++] = level;
        }
        level ^= 1u;
    }
    return MakeLine(std::move(levels), forms);
}

bool IsReferenceEdge(const Line& line, uint32_t t, EdgeKind kind) {
    if (t == 0 || line.levels[t] == line.levels[t - 1]) {
        return false;
    }
    return (kind & (line.levels[t] != 0 ? kRisingEdge : kFallingEdge)) != 0;
}

uint32_t ReferenceNextEdge(const Line& line, uint32_t from, EdgeKind kind) {
    for (uint32_t t = from; t < line.levels.size(); ++t) {
        if (IsReferenceEdge(line, t, kind)) {
            return t;
        }
    }
    return kNoEdge;
}

struct Shape {
    const char* name;
    uint32_t samples;
    uint32_t maxRun; // 1: a change at every sample
};

void PrintTo(const Shape& shape, std::ostream* out) {
    *out << shape.name;
}

class LineScanTest : public ::testing::TestWithParam<std::tuple<Shape, ExtractionForms>> {
  protected:
    void SetUp() override {
        if (!RunsExtractionForms(std::get<1>(GetParam()))) {
            GTEST_SKIP() << "this build or processor lacks these forms";
        }
    }
};

TEST_P(LineScanTest, AgreesWithThePerSampleReference) {
    std::mt19937 random(12345);
    const Shape shape = std::get<0>(GetParam());
    const ExtractionForms forms = std::get<1>(GetParam());
    for (int round = 0; round < 4; ++round) {
        const Line a = RandomLine(random, shape.samples, shape.maxRun, forms);
        const Line b = RandomLine(random, shape.samples, shape.maxRun, forms);
        LineWalk walkA = MakeLineWalk(a.edges);
        LineWalk walkB = MakeLineWalk(b.edges);
        for (uint32_t t = 0; t < shape.samples; ++t) {
            SCOPED_TRACE(t);
            ASSERT_EQ(LevelAt(walkA, t), a.levels[t]);
            uint32_t end = t + 1;
            while (end < shape.samples && a.levels[end] == a.levels[t]) {
                ++end;
            }
            ASSERT_EQ(LevelEnd(walkA, t), end < shape.samples ? end : kNoEdge);
            for (EdgeKind kind : {kRisingEdge, kFallingEdge, kAnyEdge}) {
                ASSERT_EQ(NextEdge(walkB, t, kind), ReferenceNextEdge(b, t, kind));
            }
        }
        // Backwards: a walk may be asked about earlier samples too.
        for (uint32_t t = shape.samples; t-- > 0;) {
            ASSERT_EQ(LevelAt(walkA, t), a.levels[t]) << t;
            ASSERT_EQ(NextEdge(walkB, t, kFallingEdge), ReferenceNextEdge(b, t, kFallingEdge)) << t;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LineScanTest,
    ::testing::Combine(::testing::Values(Shape{"ChangingAtEverySample", 300, 1},
                                         Shape{"ShortPulses", 600, 4}, Shape{"LongRuns", 2000, 200},
                                         Shape{"OneSample", 1, 1}),
                       ::testing::ValuesIn(kEveryExtractionForm)),
    [](const ::testing::TestParamInfo<std::tuple<Shape, ExtractionForms>>& info) {
        return std::string(std::get<0>(info.param).name) + "_" +
               ExtractionFormsName(std::get<1>(info.param));
    });

using LineScan = ExtractionFormsTest;

TEST_P(LineScan, ALineWithoutTogglesHasNoEdge) {
    const Line line = MakeLine(std::vector<uint8_t>(50, 1), GetParam());
    LineWalk walk = MakeLineWalk(line.edges);
    EXPECT_EQ(LevelAt(walk, 49), 1);
    EXPECT_EQ(LevelEnd(walk, 0), kNoEdge);
    EXPECT_EQ(NextEdge(walk, 0, kAnyEdge), kNoEdge);
}

INSTANTIATE_EXTRACTION_FORMS(LineScan);

} // namespace
