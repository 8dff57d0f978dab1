// The edge extraction and the edge scan against a per-sample reference, in every form of
// their steps that this machine runs (ExtractionFormsTest.h).
#include "ExtractionFormsTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using EdgeExtraction = ExtractionFormsTest;
using EdgeScanning = ExtractionFormsTest;

// Both forms of every channel listed.
std::vector<ChannelRequest> BothForms(const std::vector<uint32_t>& channels) {
    std::vector<ChannelRequest> requests;
    for (uint32_t channel : channels) {
        requests.push_back(ChannelRequest{channel, kChannelToggles | kChannelLevelWords});
    }
    return requests;
}

// The obvious extraction: every channel asked for, every sample.
CaptureEdges ReferenceEdges(const SampleBufferInfo& info, const std::vector<uint8_t>& buffer,
                            const std::vector<ChannelRequest>& requests) {
    CaptureEdges edges{info.sampleCount, {}, kFormsPortable};
    edges.channels.assign(info.channelCount, ChannelEdges{false, 0, {}, {}, 0});
    std::vector<uint8_t> forms(info.channelCount, 0);
    for (const ChannelRequest& request : requests) {
        edges.channels[request.channel].watched = true;
        forms[request.channel] = static_cast<uint8_t>(forms[request.channel] | request.forms);
    }
    for (uint32_t channel = 0; channel < info.channelCount; ++channel) {
        ChannelEdges& target = edges.channels[channel];
        if (!target.watched || info.sampleCount == 0) {
            continue;
        }
        auto level = [&](uint32_t sample) -> uint8_t {
            return (buffer[size_t(sample) * info.bytesPerSample + channel / 8] >> (channel % 8)) &
                   1u;
        };
        target.initialLevel = level(0);
        for (uint32_t sample = 1; sample < info.sampleCount; ++sample) {
            if (level(sample) != level(sample - 1)) {
                ++target.toggleCount;
                if ((forms[channel] & kChannelToggles) != 0) {
                    target.toggles.push_back(sample);
                }
            }
        }
        if ((forms[channel] & kChannelLevelWords) != 0) {
            // Past the end, the last sample's level.
            target.levelWords.assign((info.sampleCount + 63) / 64, 0);
            for (uint32_t sample = 0; sample < 64 * target.levelWords.size(); ++sample) {
                const uint64_t bit = level(std::min(sample, info.sampleCount - 1));
                target.levelWords[sample / 64] |= bit << (sample % 64);
            }
        }
    }
    return edges;
}

CaptureEdges ReferenceEdges(const SampleBufferInfo& info, const std::vector<uint8_t>& buffer,
                            const std::vector<uint32_t>& watchedChannels) {
    return ReferenceEdges(info, buffer, BothForms(watchedChannels));
}

// Runs of constant level whose lengths mix single samples, short bursts and stretches far
// longer than any block, so both the skipped and the scanned paths see every case.
void FillChannel(std::vector<uint8_t>& buffer, const SampleBufferInfo& info, uint32_t channel,
                 std::mt19937& random) {
    std::uniform_int_distribution<uint32_t> kind(0, 9);
    uint8_t level = static_cast<uint8_t>(random() & 1u);
    for (uint32_t sample = 0; sample < info.sampleCount;) {
        const uint32_t k = kind(random);
        const uint32_t run = k < 4   ? 1 + random() % 3
                             : k < 8 ? 1 + random() % 80
                                     : random() % 20000;
        for (uint32_t i = 0; i < run && sample < info.sampleCount; ++i, ++sample) {
            uint8_t& byte = buffer[size_t(sample) * info.bytesPerSample + channel / 8];
            byte = static_cast<uint8_t>((byte & ~(1u << (channel % 8))) | (level << (channel % 8)));
        }
        level ^= 1u;
    }
}

std::vector<uint8_t> RandomCapture(const SampleBufferInfo& info, std::mt19937& random) {
    std::vector<uint8_t> buffer(size_t(info.sampleCount) * info.bytesPerSample);
    for (uint32_t channel = 0; channel < 8 * info.bytesPerSample; ++channel) {
        FillChannel(buffer, info, channel, random);
    }
    return buffer;
}

void ExpectSameEdges(const CaptureEdges& expected, const CaptureEdges& actual,
                     const std::string& context) {
    ASSERT_EQ(expected.sampleCount, actual.sampleCount) << context;
    // Entries past the end of a result stand for channels that were not watched.
    const ChannelEdges unwatched{false, 0, {}, {}, 0};
    const size_t entries = std::max(expected.channels.size(), actual.channels.size());
    for (size_t channel = 0; channel < entries; ++channel) {
        const ChannelEdges& e =
            channel < expected.channels.size() ? expected.channels[channel] : unwatched;
        const ChannelEdges& a =
            channel < actual.channels.size() ? actual.channels[channel] : unwatched;
        EXPECT_EQ(e.watched, a.watched) << context << " channel " << channel;
        EXPECT_EQ(e.initialLevel, a.initialLevel) << context << " channel " << channel;
        EXPECT_EQ(e.toggles, a.toggles) << context << " channel " << channel;
        EXPECT_EQ(e.levelWords, a.levelWords) << context << " channel " << channel;
        EXPECT_EQ(e.toggleCount, a.toggleCount) << context << " channel " << channel;
    }
}

struct CaptureShape {
    uint32_t bytesPerSample;
    uint32_t sampleCount;
};

// Sample widths 1 to 9 and some wide ones, lengths around the word and block sizes and
// lengths that are multiples of nothing.
std::vector<CaptureShape> Shapes() {
    std::vector<CaptureShape> shapes;
    const uint32_t widths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 16, 17, 40, 100};
    const uint32_t lengths[] = {1, 2, 63, 64, 65, 819, 1000, 1535, 4097, 8191, 70001};
    for (uint32_t width : widths) {
        for (uint32_t length : lengths) {
            shapes.push_back(CaptureShape{width, length});
        }
    }
    return shapes;
}

TEST_P(EdgeExtraction, AgreesWithReferenceOnRandomCaptures) {
    std::mt19937 random(20240611);
    for (const CaptureShape& shape : Shapes()) {
        const uint32_t channelCount = 8 * shape.bytesPerSample - random() % 8;
        const SampleBufferInfo info{7, channelCount, shape.sampleCount, shape.bytesPerSample, -7};
        const std::vector<uint8_t> buffer = RandomCapture(info, random);
        // Every channel of the sample, then a sparse random choice with duplicates.
        std::vector<uint32_t> all;
        for (uint32_t channel = 0; channel < channelCount; ++channel) {
            all.push_back(channel);
        }
        std::vector<uint32_t> some;
        for (uint32_t i = 0; i < 5; ++i) {
            some.push_back(static_cast<uint32_t>(random() % channelCount));
        }
        some.push_back(some.front());
        const std::string context = "width " + std::to_string(shape.bytesPerSample) + " length " +
                                    std::to_string(shape.sampleCount);
        for (const std::vector<uint32_t>* watched : {&all, &some}) {
            CaptureEdges actual;
            ExtractEdges(info, buffer.data(), *watched, GetParam(), actual);
            ExpectSameEdges(ReferenceEdges(info, buffer, *watched), actual, context);
        }
        // Each form alone, both and neither (the level at sample 0 only), in columns shared
        // with channels asked for otherwise, and a channel asked for twice with different
        // forms.
        std::vector<ChannelRequest> mixed;
        for (uint32_t channel = 0; channel < channelCount; ++channel) {
            mixed.push_back(ChannelRequest{channel, static_cast<uint8_t>(random() % 4)});
        }
        mixed.push_back(
            ChannelRequest{mixed.front().channel, static_cast<uint8_t>(mixed.front().forms ^ 3u)});
        CaptureEdges actual;
        ExtractEdges(info, buffer.data(), mixed, GetParam(), actual);
        ExpectSameEdges(ReferenceEdges(info, buffer, mixed), actual, context + " mixed forms");
    }
}

// One change in a capture that is otherwise idle on its watched channels, while every
// unwatched channel is noise: the change sits at the first or last sample of the capture or
// of a block. Block lengths are multiples of 64 samples and divide 258048 for these widths, so
// both sides of that sample are block edges, whatever length a width gets.
TEST_P(EdgeExtraction, FindsASingleChangeAtBlockEdgesDespiteUnwatchedNoise) {
    constexpr uint32_t kEdge = 258048;
    constexpr uint32_t kLength = kEdge + 4096 + 17;
    const uint32_t widths[] = {1, 2, 3, 5, 8, 9, 16};
    const uint32_t positions[] = {1, 63, 64, kEdge - 1, kEdge, kEdge + 1, kEdge + 63, kLength - 1};
    std::mt19937 random(77);
    for (uint32_t width : widths) {
        const SampleBufferInfo info{0, 8 * width, kLength, width, 0};
        std::vector<uint8_t> noise(size_t(kLength) * width);
        for (uint8_t& byte : noise) {
            byte = static_cast<uint8_t>(random() & 0xAAu); // odd channels only
        }
        std::vector<uint32_t> evenChannels;
        for (uint32_t channel = 0; channel < info.channelCount; channel += 2) {
            evenChannels.push_back(channel);
        }
        for (uint32_t position : positions) {
            std::vector<uint8_t> buffer = noise;
            const uint32_t channel = 2 * static_cast<uint32_t>(random() % (4 * width));
            for (uint32_t sample = position; sample < kLength; ++sample) {
                buffer[size_t(sample) * width + channel / 8] |=
                    static_cast<uint8_t>(1u << (channel % 8));
            }
            CaptureEdges actual;
            ExtractEdges(info, buffer.data(), evenChannels, GetParam(), actual);
            const std::string context =
                "width " + std::to_string(width) + " change at " + std::to_string(position);
            EXPECT_EQ(actual.channels[channel].toggles, std::vector<uint32_t>{position}) << context;
            ExpectSameEdges(ReferenceEdges(info, buffer, evenChannels), actual, context);
        }
    }
}

// Lines that change on every sample, on every other one and in bursts: whole level words of
// toggles, which the toggle writers handle in groups, and lists that grow past their first
// sizing while the capture is still young.
TEST_P(EdgeExtraction, LinesChangingOnEverySample) {
    for (uint32_t width : {1u, 5u, 9u}) {
        const SampleBufferInfo info{0, 8 * width, 20011, width, 0};
        std::vector<uint8_t> buffer(size_t(info.sampleCount) * width);
        for (uint32_t sample = 0; sample < info.sampleCount; ++sample) {
            uint8_t& first = buffer[size_t(sample) * width];
            uint8_t& last = buffer[size_t(sample) * width + width - 1];
            first = static_cast<uint8_t>(first | (sample & 1u));             // every sample
            first = static_cast<uint8_t>(first | ((sample >> 1) & 1u) << 1); // every other one
            last = static_cast<uint8_t>(last | ((sample / 16) % 3 == 0 ? sample & 1u : 0u) << 7);
        }
        const std::vector<uint32_t> watched{0, 1, 8 * width - 1};
        CaptureEdges actual;
        ExtractEdges(info, buffer.data(), watched, GetParam(), actual);
        ExpectSameEdges(ReferenceEdges(info, buffer, watched), actual,
                        "width " + std::to_string(width));
        EXPECT_EQ(actual.channels[0].toggles.size(), info.sampleCount - 1);
    }
}

TEST_P(EdgeExtraction, EmptyCaptureMarksWatchedChannelsOnly) {
    const SampleBufferInfo info{0, 12, 0, 2, 0};
    const uint8_t byte = 0xFF;
    CaptureEdges edges;
    ExtractEdges(info, &byte, {3, 11}, GetParam(), edges);
    EXPECT_EQ(edges.sampleCount, 0u);
    ASSERT_EQ(edges.channels.size(), 12u);
    for (uint32_t channel = 0; channel < 12; ++channel) {
        EXPECT_EQ(edges.channels[channel].watched, channel == 3 || channel == 11);
        EXPECT_EQ(edges.channels[channel].initialLevel, 0);
        EXPECT_TRUE(edges.channels[channel].toggles.empty());
    }
}

TEST_P(EdgeExtraction, SingleSampleGivesLevelsAndNoToggles) {
    const SampleBufferInfo info{0, 10, 1, 2, 0};
    const std::vector<uint8_t> buffer{0x05, 0x02};
    CaptureEdges edges;
    ExtractEdges(info, buffer.data(), {0, 1, 2, 9}, GetParam(), edges);
    EXPECT_EQ(edges.channels[0].initialLevel, 1);
    EXPECT_EQ(edges.channels[1].initialLevel, 0);
    EXPECT_EQ(edges.channels[2].initialLevel, 1);
    EXPECT_EQ(edges.channels[9].initialLevel, 1);
    for (uint32_t channel : {0u, 1u, 2u, 9u}) {
        EXPECT_TRUE(edges.channels[channel].toggles.empty());
    }
}

// Extracting twice into the same result replaces the first extraction entirely.
TEST_P(EdgeExtraction, ReusedResultHoldsOnlyTheLastExtraction) {
    std::mt19937 random(5);
    const SampleBufferInfo info{0, 16, 5000, 2, 0};
    const std::vector<uint8_t> first = RandomCapture(info, random);
    const std::vector<uint8_t> second = RandomCapture(info, random);
    CaptureEdges edges;
    ExtractEdges(info, first.data(), {0, 5, 15}, GetParam(), edges);
    ExtractEdges(info, second.data(), {5, 8}, GetParam(), edges);
    ExpectSameEdges(ReferenceEdges(info, second, {5, 8}), edges, "second extraction");
}

// The edges to one level, scanned a few words at a time with jumps forward in between, are
// exactly the reference's toggles to that level from each jump's sample on. Each piece's
// output has just the room ScanEdges asks for.
TEST_P(EdgeScanning, FindsTheEdgesToALevelPieceByPieceAndAfterJumps) {
    std::mt19937 random(77);
    for (const uint32_t length : {1u, 2u, 63u, 64u, 65u, 1000u, 70001u}) {
        const SampleBufferInfo info{0, 3, length, 1, 0};
        // Mostly short runs, so that most words hold edges of both kinds, and some idle
        // stretches of many words.
        std::vector<uint8_t> buffer(length);
        uint8_t level = 0;
        for (uint32_t sample = 0; sample < length; level ^= 4u) {
            const uint32_t run = random() % 200 != 0 ? 1 + random() % 6 : 100 + random() % 1000;
            for (uint32_t i = 0; i < run && sample < length; ++i) {
                buffer[sample++] = level;
            }
        }
        CaptureEdges edges;
        ExtractEdges(info, buffer.data(), {ChannelRequest{2, kChannelLevelWords}}, GetParam(),
                     edges);
        const CaptureEdges referenceEdges = ReferenceEdges(info, buffer, std::vector<uint32_t>{2});
        const ChannelEdges& reference = referenceEdges.channels[2];
        for (const uint8_t level : {uint8_t{0}, uint8_t{1}}) {
            const std::string context =
                "length " + std::to_string(length) + " level " + std::to_string(level);
            EdgeScan scan = MakeEdgeScan(edges, edges.channels[2], level);
            std::vector<uint32_t> found;
            std::vector<uint32_t> expected;
            uint64_t from = 0; // the last jump's sample
            while (scan.nextWord < scan.wordCount) {
                // Often to a word's first sample, whose edge depends on the word before.
                const uint64_t ahead = random() % 2 == 0 ? 64 * (random() % 3) : random() % 200;
                const uint64_t jump = uint64_t{scan.nextWord} * 64 + ahead;
                if (random() % 4 == 0 && jump < length) {
                    SeekEdgeScan(scan, static_cast<uint32_t>(jump));
                    from = jump;
                    continue;
                }
                const uint32_t words = 1 + random() % 20;
                const uint64_t begin = std::max<uint64_t>(from, uint64_t{scan.nextWord} * 64);
                std::vector<uint32_t> out(size_t{64} * words);
                out.resize(static_cast<size_t>(ScanEdges(scan, words, out.data()) - out.data()));
                found.insert(found.end(), out.begin(), out.end());
                const uint64_t stop = uint64_t{scan.nextWord} * 64;
                for (size_t k = 0; k < reference.toggles.size(); ++k) {
                    const uint32_t toggle = reference.toggles[k];
                    // Toggle k brings the line to its initial level flipped k + 1 times.
                    const bool toLevel = (reference.initialLevel ^ ((k + 1) & 1u)) == level;
                    if (toLevel && toggle >= begin && toggle < stop) {
                        expected.push_back(toggle);
                    }
                }
            }
            EXPECT_EQ(found, expected) << context;
        }
    }
}

INSTANTIATE_EXTRACTION_FORMS(EdgeExtraction);
INSTANTIATE_EXTRACTION_FORMS(EdgeScanning);

} // namespace
