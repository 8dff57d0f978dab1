// Edge extraction: one pass over the capture that turns each watched channel into its level
// at sample 0 and the ascending list of samples at which its level changes, and, where a
// decoder asks for them, into level words: one bit a sample. Interpreters work from these
// and from computed sample positions, never sample by sample.
#pragma once

#include "CaptureRecords.h"
#include "LevelWords.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

// An allocator whose containers leave elements added by a resize uninitialised. The
// extraction writes every level word of a capture, so zero-filling them first would write
// them twice: on a capture of mostly unchanged blocks that is most of their cost.
template <typename T> struct UninitialisedAllocator : std::allocator<T> {
    template <typename U> struct rebind { using other = UninitialisedAllocator<U>; };
    UninitialisedAllocator() = default;
    template <typename U> UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
    template <typename U> void construct(U* element) noexcept {
        ::new (static_cast<void*>(element)) U;
    }
    template <typename U, typename... Arguments>
    void construct(U* element, Arguments&&... arguments) {
        ::new (static_cast<void*>(element)) U(std::forward<Arguments>(arguments)...);
    }
};

using LevelWordList = std::vector<uint64_t, UninitialisedAllocator<uint64_t>>;

struct ChannelEdges {
    bool watched;                  // false: the channel was not extracted
    uint8_t initialLevel;          // level of sample 0
    std::vector<uint32_t> toggles; // samples whose level differs from the sample before
    // Bit i of word w: the level at sample 64 w + i; bits past the capture's end repeat its
    // last level. Empty unless the level words were asked for.
    LevelWordList levelWords;
    size_t toggleCount; // toggles of the channel, also when their list was not asked for
};

// The instruction-set forms of the extraction's steps (block test, gather, level words,
// toggle writing, edge scan), each form using those before it as well. The caller names the
// forms of each extraction (the library: the best ones the build and the processor have,
// capped by the environment, see InitialExtractionForms). Every form yields exactly the same
// edges.
enum ExtractionForms : uint8_t {
    kFormsPortable = 0, // plain C++
    kFormsSse2 = 1,     // block test and level words in SSE2
    kFormsSsse3 = 2,    // and the gather in SSSE3
    kFormsAvx512 = 3,   // and the block test, level words, toggles and scans in AVX-512
};

struct CaptureEdges {
    uint32_t sampleCount;
    std::vector<ChannelEdges> channels; // indexed by 0-based channel, up to the highest watched
    ExtractionForms forms;              // the forms the extraction ran in; scans use them too
};

// What a decoder reads of a channel: its toggles, its level words, or both.
enum ChannelForm : uint8_t {
    kChannelToggles = 1,
    kChannelLevelWords = 2,
};

struct ChannelRequest {
    uint32_t channel; // 0-based
    uint8_t forms;    // ChannelForm bits
};

// Extracts the channels asked for (each below info.channelCount; a channel asked for more
// than once gets every form asked for) with the steps of `forms`, which must be at most
// BestExtractionForms(). A channel asked for without toggles keeps an empty toggle list. The
// description and buffer must already be valid.
void ExtractEdges(const SampleBufferInfo& info, const uint8_t* buffer,
                  const std::vector<ChannelRequest>& requests, ExtractionForms forms,
                  CaptureEdges& edges);

// The same with both forms of every channel in `watchedChannels` (0-based, duplicates
// allowed).
void ExtractEdges(const SampleBufferInfo& info, const uint8_t* buffer,
                  const std::vector<uint32_t>& watchedChannels, ExtractionForms forms,
                  CaptureEdges& edges);

// A walk over the samples at which a channel reaches one level from the other, found in its
// level words a few words at a time: for decoders that need one kind of edge only and a few
// of them at a time (SPI's sampling edges), so that no list of the whole capture's edges is
// written and read back.
struct EdgeScan {
    const uint64_t* levelWords;
    uint32_t wordCount;      // level words of the capture
    uint32_t nextWord;       // first word not yet scanned
    uint64_t carry;          // level of the sample before word nextWord
    uint64_t toLevel;        // all ones: edges to level 1; 0: edges to level 0
    uint64_t keepInNextWord; // the edges of word nextWord that count (see SeekEdgeScan)
    // ScanEdges in the forms the extraction used when the scan was made.
    uint32_t* (*scanWords)(EdgeScan& scan, uint32_t wordCount, uint32_t* out);
};

// A scan of the edges to `level` in the level words of `channel`, one of `edges`' channels,
// in the forms of their extraction. Sample 0 is no edge.
EdgeScan MakeEdgeScan(const CaptureEdges& edges, const ChannelEdges& channel, uint8_t level);

// Writes the edges of the next `wordCount` level words (fewer where fewer are left) to
// `out`, ascending, and answers the end of what it wrote. `out` must have room for
// 64 x wordCount entries.
inline uint32_t* ScanEdges(EdgeScan& scan, uint32_t wordCount, uint32_t* out) {
    return scan.scanWords(scan, wordCount, out);
}

// Moves the scan on to `sample` (below the capture's sample count, and not before the
// next word to scan): the edges it writes next lie at or after it.
void SeekEdgeScan(EdgeScan& scan, uint32_t sample);

// The best forms that this build and processor can run.
ExtractionForms BestExtractionForms();

// BestExtractionForms() capped by the environment variable LOGIC_DECODER_EXTRACTION_FORMS
// (portable, sse2, ssse3 or avx512; another value caps nothing), read on every call: the
// forms the library starts with.
ExtractionForms InitialExtractionForms();

// "portable", "sse2", "ssse3" or "avx512".
const char* ExtractionFormsName(ExtractionForms forms);
