// The level-word toolkit against a per-sample reference: random lines of lengths around the
// word size, written as the extraction writes level words (the last level repeated past the
// capture's end), every operation at every word or sample.
#include "LevelWords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <random>
#include <vector>

namespace {

struct Line {
    std::vector<uint8_t> levels; // one a sample
    std::vector<uint64_t> words;
};

// Runs of 1 ... maxRun samples of alternating level.
Line RandomLine(std::mt19937& random, uint32_t samples, uint32_t maxRun) {
    Line line;
    uint8_t level = random() & 1u;
    while (line.levels.size() < samples) {
        for (uint32_t run = 1 + random() % maxRun; run > 0 && line.levels.size() < samples; --run) {
            line.levels.push_back(level);
        }
        level ^= 1u;
    }
    line.words.assign(LevelWordCount(samples), 0);
    for (uint64_t sample = 0; sample < uint64_t{64} * line.words.size(); ++sample) {
        const uint64_t level = line.levels[std::min<uint64_t>(sample, samples - 1)];
        line.words[sample / 64] |= level << (sample % 64);
    }
    return line;
}

TEST(LevelWords, AgreeWithThePerSampleReference) {
    std::mt19937 random(31);
    for (const uint32_t samples : {1u, 2u, 63u, 64u, 65u, 128u, 1000u}) {
        for (const uint32_t maxRun : {1u, 3u, 70u}) {
            const Line line = RandomLine(random, samples, maxRun);
            const uint32_t wordCount = LevelWordCount(samples);
            ASSERT_EQ(line.words.size(), wordCount);
            const auto level = [&](uint64_t sample) -> uint64_t {
                return line.levels[std::min<uint64_t>(sample, samples - 1)];
            };
            // Before sample 0 the line is at its level of sample 0.
            const auto before = [&](uint64_t sample) {
                return sample == 0 ? level(0) : level(sample - 1);
            };
            uint64_t carry = LevelBefore(line.words.data(), 0);
            uint64_t riseCarry = carry;
            uint64_t fallCarry = carry;
            uint64_t toHighCarry = carry;
            for (uint32_t w = 0; w < wordCount; ++w) {
                SCOPED_TRACE(testing::Message()
                             << samples << " samples, run " << maxRun << ", word " << w);
                const uint64_t levels = line.words[w];
                const uint64_t previous = LevelBefore(line.words.data(), w);
                ASSERT_EQ(previous, before(uint64_t{64} * w));
                uint64_t changes = 0;
                uint64_t rises = 0;
                uint64_t falls = 0;
                uint64_t highTwice = 0;
                for (uint32_t i = 0; i < 64; ++i) {
                    const uint64_t sample = uint64_t{64} * w + i;
                    ASSERT_EQ(LevelInWords(line.words.data(), sample), level(sample));
                    changes |= uint64_t{level(sample) != before(sample)} << i;
                    rises |= uint64_t{level(sample) == 1 && before(sample) == 0} << i;
                    falls |= uint64_t{level(sample) == 0 && before(sample) == 1} << i;
                    highTwice |= uint64_t{level(sample) == 1 && before(sample) == 1} << i;
                }
                EXPECT_EQ(ChangesIn(levels, previous), changes);
                EXPECT_EQ(RisesIn(levels, previous), rises);
                EXPECT_EQ(FallsIn(levels, previous), falls);
                EXPECT_EQ(HighTwiceIn(levels, previous), highTwice);
                EXPECT_EQ(ChangesOf(levels, carry), changes);
                EXPECT_EQ(RisesOf(levels, riseCarry), rises);
                EXPECT_EQ(FallsOf(levels, fallCarry), falls);
                EXPECT_EQ(EdgesToLevel(levels, toHighCarry, SteadyWord(1)), rises);
                EXPECT_EQ(SetBitCount(changes), static_cast<uint32_t>(std::popcount(changes)));
            }
            // The first sample at a level from every sample on, and from past the end, where
            // the words repeat the last level.
            for (uint64_t from = 0; from <= uint64_t{64} * wordCount + 1; ++from) {
                for (const uint64_t wanted : {uint64_t{0}, uint64_t{1}}) {
                    uint32_t expected = kNoLevelSample;
                    for (uint64_t sample = from; sample < uint64_t{64} * wordCount; ++sample) {
                        if (level(sample) == wanted) {
                            expected = static_cast<uint32_t>(sample);
                            break;
                        }
                    }
                    ASSERT_EQ(NextSampleAtLevel(line.words.data(), wordCount, from, wanted),
                              expected)
                        << samples << " samples, from " << from << ", level " << wanted;
                }
            }
        }
    }
}

} // namespace
