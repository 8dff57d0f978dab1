// Edge extraction: one pass over the capture that turns each watched channel into its level
// at sample 0 and the ascending list of samples at which its level changes. Interpreters
// work from these lists and from computed sample positions, never sample by sample.
#pragma once

#include "CaptureRecords.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct ChannelEdges {
    bool watched;                  // false: the channel was not extracted
    uint8_t initialLevel;          // level of sample 0
    std::vector<uint32_t> toggles; // samples whose level differs from the sample before
};

struct CaptureEdges {
    uint32_t sampleCount;
    std::vector<ChannelEdges> channels; // indexed by 0-based channel, up to the highest watched
};

// Extracts the channels listed in `watchedChannels` (0-based, each below info.channelCount,
// duplicates allowed). The description and buffer must already be valid.
void ExtractEdges(const SampleBufferInfo& info, const uint8_t* buffer,
                  const std::vector<uint32_t>& watchedChannels, CaptureEdges& edges);

// Reads a channel's level at increasing sample positions in amortised constant time.
struct LevelCursor {
    const uint32_t* toggles;
    size_t toggleCount;
    size_t nextToggle; // first toggle not yet passed
    uint8_t level;     // level just before toggles[nextToggle]
};

LevelCursor MakeLevelCursor(const ChannelEdges& channel);

// Level of `sample`. Successive calls on one cursor must not go back in time.
inline uint8_t LevelAt(LevelCursor& cursor, uint32_t sample) {
    while (cursor.nextToggle < cursor.toggleCount && cursor.toggles[cursor.nextToggle] <= sample) {
        cursor.level ^= 1u;
        ++cursor.nextToggle;
    }
    return cursor.level;
}
