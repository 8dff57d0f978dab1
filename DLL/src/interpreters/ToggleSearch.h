// Searches in a channel's toggle list, for decoders that jump to computed sample positions
// (bit middles, the next edge after a frame) instead of walking the capture.
#pragma once

#include "Edges.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// Index of the first toggle at a sample after `sample`, searching from index `from` on
// (every toggle before `from` must lie at or before `sample`). It gallops from `from`, so a
// walk over increasing samples costs the logarithm of each step, however many toggles a
// noisy line holds between two asked positions.
inline size_t FirstToggleAfter(const std::vector<uint32_t>& toggles, size_t from, uint32_t sample) {
    size_t low = from;
    size_t high = from;
    size_t step = 1;
    while (high < toggles.size() && toggles[high] <= sample) {
        low = high + 1;
        high += step;
        step *= 2;
    }
    high = std::min(high, toggles.size());
    const auto first = toggles.begin() + static_cast<std::ptrdiff_t>(low);
    const auto last = toggles.begin() + static_cast<std::ptrdiff_t>(high);
    return static_cast<size_t>(std::upper_bound(first, last, sample) - toggles.begin());
}

// Level of a channel once its first `passed` toggles have happened.
inline uint8_t LevelAfterToggles(const ChannelEdges& channel, size_t passed) {
    return static_cast<uint8_t>(channel.initialLevel ^ (passed & 1u));
}

// A position in one channel's toggles for asking levels at increasing samples.
struct ToggleWalk {
    const ChannelEdges* channel;
    size_t passed; // toggles at or before the last sample asked
};

inline ToggleWalk MakeToggleWalk(const ChannelEdges& channel) {
    return ToggleWalk{&channel, 0};
}

// Level at `sample`. Successive calls on one walk must not go back in time.
inline uint8_t WalkLevelAt(ToggleWalk& walk, uint32_t sample) {
    walk.passed = FirstToggleAfter(walk.channel->toggles, walk.passed, sample);
    return LevelAfterToggles(*walk.channel, walk.passed);
}

// Index of the first toggle after `sample` that brings the line to `level`, or the toggle
// count when there is none. Moves the walk to `sample`.
inline size_t WalkNextToggleTo(ToggleWalk& walk, uint32_t sample, uint8_t level) {
    walk.passed = FirstToggleAfter(walk.channel->toggles, walk.passed, sample);
    size_t index = walk.passed;
    if (index < walk.channel->toggles.size() &&
        LevelAfterToggles(*walk.channel, index + 1) != level) {
        ++index;
    }
    return std::min(index, walk.channel->toggles.size());
}
