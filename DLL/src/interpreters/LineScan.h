// Wait conditions on a decoder's lines, answered from their toggle lists: the next edge of a
// line, the level of a line at a sample and where its current level ends. Decoders jump
// from condition to condition instead of walking the capture sample by sample.
//
// The decoders read their lines in one of two vocabularies, as their parameter tables ask
// the extraction for them: UART, CAN and 1-Wire wait on toggles with the walks here (and
// read the toggle lists directly where they take many at once); I2C, Parallel and SPI work
// on level words with the toolkit of extraction/LevelWords.h (SPI finds its clock's
// sampling edges with the extraction's edge scan, Edges.h).
//
// A line's walk remembers how far into its toggles it has looked. Asking at increasing
// samples costs the logarithm of each step (the search gallops forward from where it
// stopped), however many toggles a noisy line holds in between; asking earlier than the
// last question searches the toggles before it.
#pragma once

#include "Edges.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// Index of the first toggle at a sample after `sample`, searching from index `from` on
// (every toggle before `from` must lie at or before `sample`), by galloping.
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

// No such edge or change in the capture.
inline constexpr uint32_t kNoEdge = UINT32_MAX;

enum EdgeKind : uint8_t {
    kRisingEdge = 1,  // to level 1
    kFallingEdge = 2, // to level 0
    kAnyEdge = 3,
};

// A position in one line's toggles. The line must have been extracted with its toggles.
struct LineWalk {
    const ChannelEdges* line;
    size_t passed; // toggles at or before the sample last asked about
};

inline LineWalk MakeLineWalk(const ChannelEdges& line) {
    return LineWalk{&line, 0};
}

// Moves the walk to `sample`: afterwards exactly the toggles at or before it are passed.
inline void SeekLine(LineWalk& walk, uint32_t sample) {
    const std::vector<uint32_t>& toggles = walk.line->toggles;
    if (walk.passed > 0 && toggles[walk.passed - 1] > sample) {
        const auto end = toggles.begin() + static_cast<std::ptrdiff_t>(walk.passed);
        walk.passed =
            static_cast<size_t>(std::upper_bound(toggles.begin(), end, sample) - toggles.begin());
        return;
    }
    walk.passed = FirstToggleAfter(toggles, walk.passed, sample);
}

// Level of the line at `sample`.
inline uint8_t LevelAt(LineWalk& walk, uint32_t sample) {
    SeekLine(walk, sample);
    return LevelAfterToggles(*walk.line, walk.passed);
}

// Whether toggle `index` of the line is an edge of `kind`.
inline bool IsEdgeOf(const ChannelEdges& line, size_t index, EdgeKind kind) {
    const uint8_t after = LevelAfterToggles(line, index + 1);
    return (kind & (after != 0 ? kRisingEdge : kFallingEdge)) != 0;
}

// Index of the first toggle of `kind` at or after toggle `index`, or the toggle count.
inline size_t NextToggleOf(const ChannelEdges& line, size_t index, EdgeKind kind) {
    if (index < line.toggles.size() && !IsEdgeOf(line, index, kind)) {
        ++index; // toggles alternate, so the next one is of the other kind
    }
    return std::min(index, line.toggles.size());
}

// The first edge of `kind` at or after `from` (an edge is the first sample at the new
// level), or kNoEdge. Leaves the walk just before that edge, so that LevelAt(edge) and
// NextEdge(edge + 1) follow cheaply.
inline uint32_t NextEdge(LineWalk& walk, uint32_t from, EdgeKind kind) {
    if (from == 0) {
        walk.passed = 0;
    } else {
        SeekLine(walk, from - 1);
    }
    const size_t index = NextToggleOf(*walk.line, walk.passed, kind);
    return index < walk.line->toggles.size() ? walk.line->toggles[index] : kNoEdge;
}

// The first sample after `sample` at which the line leaves the level it has at `sample`, or
// kNoEdge when it keeps it to the capture's end: with LevelAt, the length of a pulse.
inline uint32_t LevelEnd(LineWalk& walk, uint32_t sample) {
    SeekLine(walk, sample);
    return walk.passed < walk.line->toggles.size() ? walk.line->toggles[walk.passed] : kNoEdge;
}
