// Comparing UART frames with sigrok-cli's (UartCompare.h).
#include "UartCompare.h"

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
