// Comparing SPI words with sigrok-cli's (SpiCompare.h).
#include "SpiCompare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

std::vector<WordSummary> SigrokWords(const std::vector<Annotation>& annotations) {
    std::vector<WordSummary> words;
    for (const Annotation& annotation : annotations) {
        const int64_t value = HexValue(annotation.text);
        if (value >= 0) {
            words.push_back(
                WordSummary{annotation.start, annotation.end, static_cast<uint32_t>(value)});
        }
    }
    return words;
}

std::vector<WordSummary> OurWords(const std::vector<DecodedRecord>& records, uint8_t channel) {
    std::vector<WordSummary> words;
    for (const DecodedRecord& record : records) {
        if (record.channel == channel && record.type == QUOR_RECORD_DATA) {
            words.push_back(WordSummary{StartOf(record), StartOf(record) + LengthOf(record),
                                        static_cast<uint32_t>(HexValue(ValueOf(record)))});
        }
    }
    return words;
}

void ExpectSameWords(const std::vector<WordSummary>& ours, const std::vector<WordSummary>& theirs) {
    ASSERT_EQ(ours.size(), theirs.size()) << "word counts differ";
    for (size_t i = 0; i < ours.size(); ++i) {
        SCOPED_TRACE("word " + std::to_string(i) + " starting at " + std::to_string(ours[i].first));
        EXPECT_EQ(ours[i].value, theirs[i].value);
        // sigrok's word spans eight bit periods from its first sampling edge.
        const uint32_t span = theirs[i].end - theirs[i].first;
        const uint32_t period = (span + 7) / 8;
        const uint32_t lastEdge = theirs[i].first + span - period;
        EXPECT_LE(ours[i].first, theirs[i].first);
        EXPECT_GT(ours[i].end, lastEdge);
        EXPECT_LE(ours[i].end, theirs[i].end);
        // In continuous traffic a word starts right after the one before, within one bit
        // period of its first sampling edge; after a pause it starts earlier by design.
        if (i > 0 && theirs[i].first <= theirs[i - 1].end + period) {
            EXPECT_LE(theirs[i].first - ours[i].first, period);
        }
    }
}
