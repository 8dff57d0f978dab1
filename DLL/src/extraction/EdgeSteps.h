// What the extraction's driver (Edges.cpp) shares with the files of each instruction set's
// forms of its steps (EdgesPortable.cpp, EdgesSse2.cpp, EdgesSsse3.cpp, EdgesAvx512.cpp):
// the per-channel output, the steps' signatures and the loops that each file instantiates
// with its own steps, so that they compile into one function with that file's flags.
//
// The files of an instruction set are compiled with flags that let the compiler use it
// anywhere in them. An inline function of external linkage that such a file emits could be
// the copy the linker keeps for every file, and then run on a processor without that
// instruction set. So the helpers below have internal linkage, and they and the form files
// call no library template (std::min, std::fill, containers): only intrinsics, builtins
// and plain code.
#pragma once

#include "Edges.h"
#include "LevelWords.h"

#include <bit>
#include <cstddef>
#include <cstdint>

// Clang also needs the GCC spellings where it stands in for MSVC (clang-cl).
#if defined(__GNUC__) || defined(__clang__)
#define EDGES_FLATTEN __attribute__((flatten))
#define EDGES_NOINLINE __attribute__((noinline))
#elif defined(_MSC_VER)
#define EDGES_FLATTEN
#define EDGES_NOINLINE __declspec(noinline)
#else
#define EDGES_FLATTEN
#define EDGES_NOINLINE
#endif

// One watched channel: where its bit sits and where its toggles and level words go.
struct ChannelOutput {
    uint8_t bit;                    // bit within its sample byte
    uint8_t level;                  // level of the last sample processed so far
    std::vector<uint32_t>* toggles; // sized ahead: the toggles end at `next`; nullptr: not asked
    uint32_t* next;                 // where the next toggle goes
    uint32_t* roomEnd;              // a whole level word of toggles fits while next <= roomEnd
    uint64_t* levelWords;           // all of the capture's words; nullptr: not asked
    uint32_t wordsWritten;          // level words written so far
    size_t toggleCount;             // toggles so far, counted where no list is written
};

// Makes room for the toggles of the level word at sample `base` (Edges.cpp). Kept out of
// line: it is the cold path of every form.
EDGES_NOINLINE void GrowToggles(ChannelOutput& output, uint32_t base, uint32_t sampleCount);

// The steps each form provides; the driver combines them per form (see StepsFor).

// Whether any watched bit of samples first ... first + count - 1 differs from the sample
// before it. `maskWords` repeats the watched bits of a sample over count samples; count x
// stride is a multiple of 64, and first >= 1.
using BlockTest = bool (*)(const uint8_t* buffer, size_t stride, uint32_t first, uint32_t count,
                           const uint64_t* maskWords);
// A block test for one sample width, with the mask as bytes; nullptr where a form has none
// for that width.
using WidthBlockTest = bool (*)(const uint8_t* buffer, uint32_t first, uint32_t count,
                                const uint8_t* maskBytes);
using WidthBlockTestFor = WidthBlockTest (*)(size_t stride);
// Copies byte `byteIndex` of the first samples of `count` at `samples`, `stride` bytes each,
// into `column`, and answers how many it copied (the driver copies the rest).
using GatherStep = uint32_t (*)(const uint8_t* samples, size_t stride, uint32_t byteIndex,
                                uint32_t count, uint8_t* column);
// Turns one gathered column of `wordCount` level words (samples from `first`, a multiple of
// the word length) into the toggles and level words of `outputs`, the channels of one sample
// byte, of a capture of `sampleCount` samples. Answers whether any of them changed.
using EmitStep = bool (*)(ChannelOutput* outputs, size_t outputCount, const uint8_t* column,
                          uint32_t wordCount, uint32_t first, uint32_t sampleCount);

// The steps of each file; a file that the build leaves out (see DLL/CMakeLists.txt) defines
// none.
bool BlockHasChangePortable(const uint8_t* buffer, size_t stride, uint32_t first, uint32_t count,
                            const uint64_t* maskWords);
bool EmitColumnPortable(ChannelOutput* outputs, size_t outputCount, const uint8_t* column,
                        uint32_t wordCount, uint32_t first, uint32_t sampleCount);
uint32_t* ScanEdgesPortable(EdgeScan& scan, uint32_t wordCount, uint32_t* out);

bool BlockHasChangeSse2(const uint8_t* buffer, size_t stride, uint32_t first, uint32_t count,
                        const uint64_t* maskWords);
bool EmitColumnSse2(ChannelOutput* outputs, size_t outputCount, const uint8_t* column,
                    uint32_t wordCount, uint32_t first, uint32_t sampleCount);

uint32_t GatherShuffledSsse3(const uint8_t* samples, size_t stride, uint32_t byteIndex,
                             uint32_t count, uint8_t* column);

WidthBlockTest BlockTestAvx512For(size_t stride);
bool EmitColumnAvx512(ChannelOutput* outputs, size_t outputCount, const uint8_t* column,
                      uint32_t wordCount, uint32_t first, uint32_t sampleCount);
uint32_t* ScanEdgesAvx512(EdgeScan& scan, uint32_t wordCount, uint32_t* out);

namespace {

// Writes the samples base + i for every set bit i of `changes` at `out`, in ascending
// order, and answers the end of what it wrote. A test per bit: writing eight entries a round
// instead mispredicts the rounds' exits just as often (InterpretationBenchmark's extraction
// of the dense capture).
inline uint32_t* WriteToggles(uint32_t* out, uint64_t changes, uint32_t base) {
    while (changes != 0) {
        *out++ = base + LowestSetBit(changes);
        changes &= changes - 1;
    }
    return out;
}

// Makes room for a whole level word of toggles at `next`, the end of the toggles so far of a
// level word at sample `base`, and answers where they go.
inline uint32_t* RoomForWord(ChannelOutput& output, uint32_t* next, uint32_t base,
                             uint32_t sampleCount) {
    if (next > output.roomEnd) {
        output.next = next;
        GrowToggles(output, base, sampleCount);
        next = output.next;
    }
    return next;
}

// Writes the level words of a run of unchanged samples up to word `end`: every sample at
// the level the channel has reached.
inline void FillLevelWords(ChannelOutput& output, uint32_t end) {
    const uint64_t steady = SteadyWord(output.level);
    for (uint32_t word = output.wordsWritten; word < end; ++word) {
        output.levelWords[word] = steady;
    }
    if (end > output.wordsWritten) {
        output.wordsWritten = end;
    }
}

// One channel's part of EmitColumnWith, with the forms it was asked for. Answers the or of
// its changes.
template <bool kToggles, bool kLevelWords, uint64_t (*LevelWordOf)(const uint8_t*, uint8_t),
          uint32_t* (*WriteTogglesOf)(uint32_t*, uint64_t, uint32_t)>
inline uint64_t EmitChannelWith(ChannelOutput& output, const uint8_t* column, uint32_t wordCount,
                                uint32_t first, uint32_t sampleCount) {
    // The channel's state stays in locals over the loop: the column's byte stores may alias
    // anything, which would otherwise send each of them through memory
    // (InterpretationBenchmark's extraction alone).
    const uint8_t bit = output.bit;
    uint64_t carry = output.level;
    uint32_t* next = output.next;
    uint64_t* const levelWords =
        kLevelWords ? output.levelWords + first / kLevelWordSamples : nullptr;
    size_t toggleCount = output.toggleCount;
    uint64_t anyChange = 0;
    for (uint32_t word = 0; word < wordCount; ++word) {
        const uint32_t base = first + word * kLevelWordSamples;
        const uint64_t levels = LevelWordOf(column + word * kLevelWordSamples, bit);
        if constexpr (kLevelWords) {
            levelWords[word] = levels;
        }
        const uint64_t changes = ChangesOf(levels, carry);
        if constexpr (kToggles) {
            if (changes != 0) {
                next = WriteTogglesOf(RoomForWord(output, next, base, sampleCount), changes, base);
            }
        } else {
            toggleCount += SetBitCount(changes);
        }
        anyChange |= changes;
    }
    output.level = static_cast<uint8_t>(carry);
    output.next = next;
    output.toggleCount = toggleCount;
    if constexpr (kLevelWords) {
        output.wordsWritten = first / kLevelWordSamples + wordCount;
    }
    return anyChange;
}

// An EmitStep with the two steps given.
template <uint64_t (*LevelWordOf)(const uint8_t*, uint8_t),
          uint32_t* (*WriteTogglesOf)(uint32_t*, uint64_t, uint32_t)>
inline bool EmitColumnWith(ChannelOutput* outputs, size_t outputCount, const uint8_t* column,
                           uint32_t wordCount, uint32_t first, uint32_t sampleCount) {
    uint64_t anyChange = 0;
    for (size_t k = 0; k < outputCount; ++k) {
        ChannelOutput& output = outputs[k];
        if (output.levelWords != nullptr) {
            // Blocks skipped since the last words written held no change.
            FillLevelWords(output, first / kLevelWordSamples);
        }
        // Called directly, each form, so that the AVX-512 instance inlines them all.
        if (output.toggles != nullptr && output.levelWords != nullptr) {
            anyChange |= EmitChannelWith<true, true, LevelWordOf, WriteTogglesOf>(
                output, column, wordCount, first, sampleCount);
        } else if (output.toggles != nullptr) {
            anyChange |= EmitChannelWith<true, false, LevelWordOf, WriteTogglesOf>(
                output, column, wordCount, first, sampleCount);
        } else if (output.levelWords != nullptr) {
            anyChange |= EmitChannelWith<false, true, LevelWordOf, WriteTogglesOf>(
                output, column, wordCount, first, sampleCount);
        } else {
            anyChange |= EmitChannelWith<false, false, LevelWordOf, WriteTogglesOf>(
                output, column, wordCount, first, sampleCount);
        }
    }
    return anyChange != 0;
}

// The first of words[from ... end - 1] that differs from `steady`, or `end`.
inline uint32_t NextUnsteadyWord(const uint64_t* words, uint32_t from, uint32_t end,
                                 uint64_t steady) {
    while (from < end && words[from] == steady) {
        ++from;
    }
    return from;
}

// ScanEdges with the steps given. Words that hold one level throughout, the level reached,
// hold no edge and are skipped a few at a time: a quiet clock is such words from end to end.
template <uint32_t (*NextUnsteadyWordOf)(const uint64_t*, uint32_t, uint32_t, uint64_t),
          uint32_t* (*WriteTogglesOf)(uint32_t*, uint64_t, uint32_t)>
inline uint32_t* ScanEdgesWith(EdgeScan& scan, uint32_t wordCount, uint32_t* out) {
    const uint32_t left = scan.wordCount - scan.nextWord;
    const uint32_t end = scan.nextWord + (wordCount < left ? wordCount : left);
    uint64_t carry = scan.carry;
    uint64_t keep = scan.keepInNextWord;
    for (uint32_t word = scan.nextWord; word < end; ++word) {
        uint64_t levels = scan.levelWords[word];
        const uint64_t steady = SteadyWord(carry);
        if (levels == steady) {
            keep = ~uint64_t{0};
            word = NextUnsteadyWordOf(scan.levelWords, word + 1, end, steady);
            if (word == end) {
                break;
            }
            levels = scan.levelWords[word];
        }
        const uint64_t edges = EdgesToLevel(levels, carry, scan.toLevel) & keep;
        keep = ~uint64_t{0};
        if (edges != 0) {
            out = WriteTogglesOf(out, edges, word * kLevelWordSamples);
        }
    }
    scan.carry = carry;
    scan.nextWord = end;
    scan.keepInNextWord = keep;
    return out;
}

} // namespace
