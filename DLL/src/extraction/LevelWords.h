// The level-word toolkit: the extraction writes a line's levels as 64-sample words (bit i of
// word w is the level at sample 64 w + i), and the extraction's column steps and the
// decoders that read level words (I2C, Parallel, SPI) work on them with these operations
// rather than sample by sample. Two rules make a word's bits mean the same everywhere:
//   - before sample 0 a line is at its level of sample 0, so sample 0 is never a change
//     (LevelBefore);
//   - bits past the capture's end repeat its last level, so no change lies there and a
//     search for a level from inside the capture finds one inside it or none
//     (NextSampleAtLevel).
//
// Everything here has internal linkage: the extraction's instruction-set files include it, and
// a copy of external linkage that one of them emitted, compiled for its instruction set,
// could be the one the linker keeps for every file (see EdgeSteps.h). The same holds for what
// it calls: builtins and plain code, no library templates.
#pragma once

#include <bit>
#include <cstdint>

namespace {

// Samples of one level word.
constexpr uint32_t kLevelWordSamples = 64;

// No such sample in the capture.
constexpr uint32_t kNoLevelSample = UINT32_MAX;

// Level words of a capture of `sampleCount` samples.
constexpr uint32_t LevelWordCount(uint32_t sampleCount) {
    return static_cast<uint32_t>((uint64_t{sampleCount} + kLevelWordSamples - 1) /
                                 kLevelWordSamples);
}

// Level of `sample` (0 or 1).
constexpr uint32_t LevelInWords(const uint64_t* words, uint64_t sample) {
    return static_cast<uint32_t>(
        (words[sample / kLevelWordSamples] >> (sample % kLevelWordSamples)) & 1u);
}

// The level of a word's last sample (0 or 1): the `before` of the word after it.
constexpr uint64_t LastLevel(uint64_t levels) {
    return levels >> (kLevelWordSamples - 1);
}

// The level of the sample before word `word` (0 or 1); before sample 0, that of sample 0.
constexpr uint64_t LevelBefore(const uint64_t* words, uint32_t word) {
    return word > 0 ? LastLevel(words[word - 1]) : words[0] & 1u;
}

// The word of a line that keeps `level` (0 or 1) throughout: all zeros or all ones.
constexpr uint64_t SteadyWord(uint64_t level) {
    return uint64_t{0} - level;
}

// The samples of a word at which the level differs from the sample before; `before` is the
// level of the sample before the word (0 or 1).
constexpr uint64_t ChangesIn(uint64_t levels, uint64_t before) {
    return levels ^ (levels << 1 | before);
}

// The samples at which the line rises (is high after a low sample), and falls.
constexpr uint64_t RisesIn(uint64_t levels, uint64_t before) {
    return levels & ~(levels << 1 | before);
}
constexpr uint64_t FallsIn(uint64_t levels, uint64_t before) {
    return ~levels & (levels << 1 | before);
}

// The samples at which the line is high, and was high at the sample before.
constexpr uint64_t HighTwiceIn(uint64_t levels, uint64_t before) {
    return levels & (levels << 1 | before);
}

// The same while walking a line's words in order: `carry` holds the level of the sample
// before the word and moves on to the word's last level.
constexpr uint64_t ChangesOf(uint64_t levels, uint64_t& carry) {
    const uint64_t changes = ChangesIn(levels, carry);
    carry = LastLevel(levels);
    return changes;
}
constexpr uint64_t RisesOf(uint64_t levels, uint64_t& carry) {
    const uint64_t rises = RisesIn(levels, carry);
    carry = LastLevel(levels);
    return rises;
}
constexpr uint64_t FallsOf(uint64_t levels, uint64_t& carry) {
    const uint64_t falls = FallsIn(levels, carry);
    carry = LastLevel(levels);
    return falls;
}

// The samples of a word at which the line reaches the level that `toLevel` repeats (a
// SteadyWord) from the other one; `carry` as for ChangesOf.
constexpr uint64_t EdgesToLevel(uint64_t levels, uint64_t& carry, uint64_t toLevel) {
    return ChangesOf(levels, carry) & ~(levels ^ toLevel);
}

// The lowest set bit of a word that has one, and the number of set bits: the builtins where
// the compiler has them (see the file comment), the library's forms elsewhere.
#if defined(__GNUC__) || defined(__clang__)
constexpr uint32_t LowestSetBit(uint64_t word) {
    return static_cast<uint32_t>(__builtin_ctzll(word));
}
constexpr uint32_t SetBitCount(uint64_t word) {
    return static_cast<uint32_t>(__builtin_popcountll(word));
}
#else
constexpr uint32_t LowestSetBit(uint64_t word) {
    return static_cast<uint32_t>(std::countr_zero(word));
}
constexpr uint32_t SetBitCount(uint64_t word) {
    return static_cast<uint32_t>(std::popcount(word));
}
#endif

// The first sample at or after `from` at which the line is at `level` (0 or 1), or
// kNoLevelSample. By the second rule above, one past the capture's end only where `from`
// lies there too (and the line ends at `level`).
constexpr uint32_t NextSampleAtLevel(const uint64_t* words, uint32_t wordCount, uint64_t from,
                                     uint64_t level) {
    const uint64_t flip = SteadyWord(level ^ 1u); // turns the wanted level into ones
    uint32_t word = static_cast<uint32_t>(from / kLevelWordSamples);
    if (word >= wordCount) {
        return kNoLevelSample;
    }
    uint64_t atLevel = (words[word] ^ flip) & (~uint64_t{0} << (from % kLevelWordSamples));
    while (atLevel == 0) {
        if (++word == wordCount) {
            return kNoLevelSample;
        }
        atLevel = words[word] ^ flip;
    }
    return word * kLevelWordSamples + LowestSetBit(atLevel);
}

} // namespace
