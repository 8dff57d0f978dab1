// The merge of the slots' record lists, fed directly: in order it merges stably by start;
// out of order (a faulty decoder) it still writes exactly the asked count and nothing past it.
#include "RecordFormat.h"
#include "Retrieval.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

DecodedRecord RecordAt(uint32_t start, uint8_t tag) {
    DecodedRecord record{};
    record.channel = tag;
    StoreLittleEndian32(record.start, start);
    return record;
}

std::vector<DecodedRecord> MakeRun(const std::vector<uint32_t>& starts, uint8_t firstTag) {
    std::vector<DecodedRecord> run;
    for (uint32_t start : starts) {
        run.push_back(RecordAt(start, firstTag++));
    }
    return run;
}

struct MergeCase {
    const char* name;
    std::vector<std::vector<uint32_t>> starts;
};

class MergeTest : public ::testing::TestWithParam<MergeCase> {};

// Every count from 0 to the total, into a buffer with guard records on both sides.
TEST_P(MergeTest, WritesExactlyTheCountAndNothingBeyond) {
    std::vector<std::vector<DecodedRecord>> runs;
    uint8_t tag = 1;
    for (const std::vector<uint32_t>& starts : GetParam().starts) {
        runs.push_back(MakeRun(starts, tag));
        tag = static_cast<uint8_t>(tag + starts.size());
    }
    const size_t total = RecordCount(runs);
    bool inOrder = true;
    for (const std::vector<DecodedRecord>& run : runs) {
        inOrder = inOrder && IsInStartOrder(run);
    }
    for (size_t count = 0; count <= total; ++count) {
        SCOPED_TRACE(count);
        std::vector<DecodedRecord> out(count + 2);
        std::memset(out.data(), 0xA5, out.size() * sizeof(DecodedRecord));
        const DecodedRecord guard = out[0];
        CopyMerged(runs, count, out.data() + 1);
        EXPECT_EQ(std::memcmp(&out[0], &guard, sizeof guard), 0);
        EXPECT_EQ(std::memcmp(&out[count + 1], &guard, sizeof guard), 0);
        // Every record written is one of the runs', none twice.
        std::vector<bool> seen(tag, false);
        for (size_t i = 1; i <= count; ++i) {
            ASSERT_GE(out[i].channel, 1);
            ASSERT_LT(out[i].channel, tag);
            EXPECT_FALSE(seen[out[i].channel]) << "record taken twice";
            seen[out[i].channel] = true;
        }
        if (inOrder) {
            for (size_t i = 2; i <= count; ++i) {
                const uint32_t before = LoadLittleEndian32(out[i - 1].start);
                const uint32_t after = LoadLittleEndian32(out[i].start);
                EXPECT_LE(before, after);
                if (before == after) {
                    EXPECT_LT(out[i - 1].channel, out[i].channel) << "ties keep run order";
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, MergeTest,
    ::testing::Values(MergeCase{"TwoInterleaved", {{1, 3, 5, 7}, {2, 3, 6}}},
                      MergeCase{"TwoUnequalWithTies", {{4, 4, 4}, {1, 4, 4, 9, 9, 12}}},
                      MergeCase{"ThreeRuns", {{1, 8}, {2, 2, 9}, {0, 8, 10}}},
                      MergeCase{"FirstOutOfOrder", {{9, 1, 8, 2, 7}, {3, 4}}},
                      MergeCase{"SecondOutOfOrder", {{1, 2}, {50, 40, 30, 20, 10, 0}}},
                      MergeCase{"BothDescending", {{9, 7, 5, 3}, {8, 6, 4, 2, 0}}},
                      MergeCase{"ThreeOutOfOrder", {{5, 1}, {9, 0, 3}, {2, 2, 1}}}),
    [](const ::testing::TestParamInfo<MergeCase>& info) { return std::string(info.param.name); });

} // namespace
