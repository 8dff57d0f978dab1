#include "SigrokCompare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

std::vector<FrameSummary> SigrokFrames(const std::vector<Annotation>& annotations, double bitTime) {
    std::vector<FrameSummary> frames;
    uint32_t dataEnd = 0;
    for (const Annotation& annotation : annotations) {
        const int64_t value = HexValue(annotation.text);
        if (value >= 0) {
            frames.push_back(
                FrameSummary{annotation.start, static_cast<uint32_t>(value), QUOR_RECORD_DATA});
            dataEnd = annotation.end;
            continue;
        }
        const bool parity = annotation.text == "Parity error";
        const bool framing = annotation.text == "Frame error";
        if (!parity && !framing) {
            continue;
        }
        if (frames.empty() || annotation.start < frames.back().start ||
            annotation.start > dataEnd + 2.5 * bitTime) {
            continue; // a rejected start bit
        }
        uint8_t& type = frames.back().type;
        if (framing) {
            type = QUOR_RECORD_FRAMING_ERROR;
        } else if (type != QUOR_RECORD_FRAMING_ERROR) {
            type = QUOR_RECORD_PARITY_ERROR;
        }
    }
    return frames;
}

std::vector<FrameSummary> OurFrames(const std::vector<DecodedRecord>& records, uint8_t channel) {
    std::vector<FrameSummary> frames;
    for (const DecodedRecord& record : records) {
        if (record.channel == channel) {
            frames.push_back(FrameSummary{
                StartOf(record), static_cast<uint32_t>(HexValue(ValueOf(record))), record.type});
        }
    }
    return frames;
}

void ExpectSameFrames(const std::vector<FrameSummary>& ours,
                      const std::vector<FrameSummary>& theirs, double bitTime) {
    ASSERT_EQ(ours.size(), theirs.size()) << "frame counts differ";
    for (size_t i = 0; i < ours.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i) + " starting at " +
                     std::to_string(ours[i].start));
        EXPECT_EQ(ours[i].value, theirs[i].value);
        EXPECT_EQ(ours[i].type, theirs[i].type);
        EXPECT_LE(std::abs(theirs[i].start - bitTime - ours[i].start), bitTime + 1);
    }
}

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
