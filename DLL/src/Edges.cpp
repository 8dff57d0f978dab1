#include "Edges.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

// SSE2 is part of every x86-64 target. EDGES_PORTABLE_ONLY builds the plain C++ forms
// instead, so that they are tested on these machines as well.
#if !defined(EDGES_PORTABLE_ONLY) && (defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64))
#include <immintrin.h>
#define EDGES_USE_SSE2 1
// Beyond SSE2, the gather uses SSSE3, and the block test, the level words and the toggle
// lists AVX-512 (F, BW, VBMI and VBMI2) where the processor has them, chosen at run time.
// EDGES_BASELINE_ONLY keeps to SSE2, so that the baseline is tested on machines with more. MinGW's
// GCC assumes a 16-byte aligned stack when it spills 64-byte registers on Windows, so AVX-512 stays
// off there.
#if !defined(EDGES_BASELINE_ONLY) && (defined(__GNUC__) || defined(_MSC_VER))
#define EDGES_USE_SSSE3 1
#if !(defined(_WIN32) && defined(__GNUC__))
#define EDGES_USE_AVX512 1
#endif
#endif
#endif

// Clang also takes the target attribute where it stands in for MSVC (clang-cl), which needs it
// for the AVX-512 forms; MSVC itself compiles every intrinsic without one.
#if defined(__GNUC__) || defined(__clang__)
#define EDGES_TARGET(features) __attribute__((target(features)))
#else
#define EDGES_TARGET(features)
#endif

// EDGES_FLATTEN inlines every call, recursively, into a function with a target attribute:
// the shared loop below and the steps it takes, which the compilers would not inline there
// on their own (their default target differs). EDGES_NOINLINE keeps a cold path out of it.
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

#if defined(_MSC_VER)
#include <intrin.h>
#endif

// The capture is walked in blocks of whole samples. A block whose watched bits equal those of
// the sample before it everywhere is skipped after a cheap word-wise test of the raw bytes;
// any other block has its watched bytes gathered into columns (one byte a sample), which turn
// into 64-sample level words per channel and from there into toggle positions.

namespace {

constexpr uint32_t kWordSamples = kLevelWordSamples;

// Bytes of a block, roughly: small enough that a block and its mask stay in the first-level
// cache, large enough that the per-block work is small beside the scan.
constexpr uint32_t kBlockBytes = 4096;

// Blocks scanned in one go right after a block with changes: longer gathers keep the reads
// of the buffer streaming while the columns are worked on.
constexpr uint32_t kScanBlocks = 16;

// Samples wider than this are not tested block-wise: scanning their few watched bytes then
// costs less than testing all of their bytes.
constexpr uint32_t kMaxTestedSampleBytes = 16;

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

// One byte of the sample with watched channels, and those channels.
struct WatchedColumn {
    uint32_t byteIndex;
    uint8_t mask;
    std::vector<ChannelOutput> channels;
};

#if !defined(EDGES_USE_SSE2)
uint64_t LoadWord(const uint8_t* bytes) {
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}
#endif

// Makes room for the toggles of the level word at sample `base`. Sizing (not only reserving)
// lets the writer store through a plain pointer; the final resize trims the surplus. Once a
// sixty-fourth of the capture is behind, the list grows straight to the length its density
// so far projects for the whole capture, which spares dense captures most regrowths and
// their copies; before that, and whenever the projection falls short, it doubles.
EDGES_NOINLINE void Grow(ChannelOutput& output, uint32_t base, uint32_t sampleCount) {
    std::vector<uint32_t>& toggles = *output.toggles;
    const size_t count =
        output.next != nullptr ? static_cast<size_t>(output.next - toggles.data()) : 0;
    size_t length = std::max<size_t>({2 * toggles.size(), count + kWordSamples, 1024});
    const uint64_t covered = uint64_t{base} + kWordSamples;
    if (covered >= sampleCount / 64) {
        const uint64_t projected = count * uint64_t{sampleCount} / covered * 9 / 8;
        length =
            std::max<size_t>(length, std::min<uint64_t>(projected, sampleCount) + kWordSamples);
    }
    toggles.resize(length);
    output.next = toggles.data() + count;
    output.roomEnd = toggles.data() + (length - kWordSamples);
}

// Writes the samples base + i for every set bit i of `changes` at `out`, in ascending
// order, and answers the end of what it wrote. (Writing eight entries a round without a test
// per bit measured slower: the rounds' exits mispredict just as often.)
uint32_t* WriteToggles(uint32_t* out, uint64_t changes, uint32_t base) {
    while (changes != 0) {
        *out++ = base + static_cast<uint32_t>(std::countr_zero(changes));
        changes &= changes - 1;
    }
    return out;
}

// Levels of bit `bit` over 64 consecutive column bytes: bit i of the result is that bit of
// column[i].
#if defined(EDGES_USE_SSE2)
uint64_t LevelWord(const uint8_t* column, uint8_t bit) {
    // Shifting each 64-bit lane left by 7 - bit puts the bit of every byte at the byte's top,
    // where the byte mask picks it up; nothing from a neighbouring byte lands there.
    const __m128i shift = _mm_cvtsi32_si128(7 - bit);
    uint64_t levels = 0;
    for (uint32_t k = 0; k < 4; ++k) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(column + 16 * k));
        const auto mask = static_cast<uint32_t>(_mm_movemask_epi8(_mm_sll_epi64(bytes, shift)));
        levels |= static_cast<uint64_t>(mask) << (16 * k);
    }
    return levels;
}
#else
static_assert(std::endian::native == std::endian::little,
              "the column words below assume little-endian byte order");

// Multiplying a word that holds only the low bit of each byte by this moves the bit of byte k
// to bit 56 + k: the eight bits land side by side in the top byte, and no partial products
// overlap. Shifted right by b it does the same for bit b of each byte.
constexpr uint64_t kGatherLowBits = 0x0102040810204080ull;

uint64_t LevelWord(const uint8_t* column, uint8_t bit) {
    const uint64_t select = uint64_t{0x0101010101010101} << bit;
    const uint64_t gather = kGatherLowBits >> bit;
    uint64_t levels = 0;
    for (uint32_t k = 0; k < 8; ++k) {
        const uint64_t bits = ((LoadWord(column + 8 * k) & select) * gather) >> 56;
        levels |= bits << (8 * k);
    }
    return levels;
}
#endif

// The changes within one level word: bit i is set where sample i differs from the sample
// before it. `carry` holds the level of the sample before the word and moves on to the word's
// last level.
inline uint64_t ChangesOf(uint64_t levels, uint64_t& carry) {
    const uint64_t changes = levels ^ ((levels << 1) | carry);
    carry = levels >> 63;
    return changes;
}

// Makes room for a whole level word of toggles at `next`, the end of the toggles so far of a
// level word at sample `base`, and answers where they go.
inline uint32_t* RoomForWord(ChannelOutput& output, uint32_t* next, uint32_t base,
                             uint32_t sampleCount) {
    if (next > output.roomEnd) {
        output.next = next;
        Grow(output, base, sampleCount);
        next = output.next;
    }
    return next;
}

// Writes the level words of a run of unchanged samples up to word `end`: every sample at
// the level the channel has reached.
inline void FillLevelWords(ChannelOutput& output, uint32_t end) {
    const uint64_t steady = output.level != 0 ? ~uint64_t{0} : 0;
    std::fill(output.levelWords + output.wordsWritten, output.levelWords + end, steady);
    output.wordsWritten = std::max(output.wordsWritten, end);
}

// One channel's part of EmitColumnWith, with the forms it was asked for. Answers the or of
// its changes.
template <bool kToggles, bool kLevelWords, uint64_t (*LevelWordOf)(const uint8_t*, uint8_t),
          uint32_t* (*WriteTogglesOf)(uint32_t*, uint64_t, uint32_t)>
inline uint64_t EmitChannelWith(ChannelOutput& output, const uint8_t* column, uint32_t wordCount,
                                uint32_t first, uint32_t sampleCount) {
    // The channel's state stays in locals over the loop: the column's byte stores may alias
    // anything, which would otherwise send each of them through memory.
    const uint8_t bit = output.bit;
    uint64_t carry = output.level;
    uint32_t* next = output.next;
    uint64_t* const levelWords = kLevelWords ? output.levelWords + first / kWordSamples : nullptr;
    size_t toggleCount = output.toggleCount;
    uint64_t anyChange = 0;
    for (uint32_t word = 0; word < wordCount; ++word) {
        const uint32_t base = first + word * kWordSamples;
        const uint64_t levels = LevelWordOf(column + word * kWordSamples, bit);
        if constexpr (kLevelWords) {
            levelWords[word] = levels;
        }
        const uint64_t changes = ChangesOf(levels, carry);
        if constexpr (kToggles) {
            if (changes != 0) {
                next = WriteTogglesOf(RoomForWord(output, next, base, sampleCount), changes, base);
            }
        } else {
            toggleCount += static_cast<size_t>(std::popcount(changes));
        }
        anyChange |= changes;
    }
    output.level = static_cast<uint8_t>(carry);
    output.next = next;
    output.toggleCount = toggleCount;
    if constexpr (kLevelWords) {
        output.wordsWritten = first / kWordSamples + wordCount;
    }
    return anyChange;
}

// Turns one gathered column of `wordCount` level words (samples from `first`, a multiple of
// the word length) into toggles and level words of a capture of `sampleCount` samples, with
// the two steps given. Answers whether any watched bit changed.
template <uint64_t (*LevelWordOf)(const uint8_t*, uint8_t),
          uint32_t* (*WriteTogglesOf)(uint32_t*, uint64_t, uint32_t)>
inline bool EmitColumnWith(WatchedColumn& watched, const uint8_t* column, uint32_t wordCount,
                           uint32_t first, uint32_t sampleCount) {
    uint64_t anyChange = 0;
    for (ChannelOutput& output : watched.channels) {
        if (output.levelWords != nullptr) {
            // Blocks skipped since the last words written held no change.
            FillLevelWords(output, first / kWordSamples);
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

bool EmitColumn(WatchedColumn& watched, const uint8_t* column, uint32_t wordCount, uint32_t first,
                uint32_t sampleCount) {
    return EmitColumnWith<LevelWord, WriteToggles>(watched, column, wordCount, first, sampleCount);
}

// The samples of one level word at which the level becomes the one `toLevel` repeats (all
// ones or zero); `carry` as for ChangesOf.
inline uint64_t EdgesToLevel(uint64_t levels, uint64_t& carry, uint64_t toLevel) {
    return ChangesOf(levels, carry) & ~(levels ^ toLevel);
}

// The first of words[from ... end - 1] that differs from `steady`, or `end`.
inline uint32_t NextUnsteadyWord(const uint64_t* words, uint32_t from, uint32_t end,
                                 uint64_t steady) {
    while (from < end && words[from] == steady) {
        ++from;
    }
    return from;
}

// Writes the edges of the scan's next `wordCount` words. Words that hold one level
// throughout, the level reached, hold no edge and are skipped a few at a time: a quiet clock
// is such words from end to end.
template <uint32_t (*NextUnsteadyWordOf)(const uint64_t*, uint32_t, uint32_t, uint64_t),
          uint32_t* (*WriteTogglesOf)(uint32_t*, uint64_t, uint32_t)>
inline uint32_t* ScanEdgesWith(EdgeScan& scan, uint32_t wordCount, uint32_t* out) {
    const uint32_t end = scan.nextWord + std::min(wordCount, scan.wordCount - scan.nextWord);
    uint64_t carry = scan.carry;
    uint64_t keep = scan.keepInNextWord;
    for (uint32_t word = scan.nextWord; word < end; ++word) {
        uint64_t levels = scan.levelWords[word];
        const uint64_t steady = uint64_t{0} - carry;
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
            out = WriteTogglesOf(out, edges, word * kWordSamples);
        }
    }
    scan.carry = carry;
    scan.nextWord = end;
    scan.keepInNextWord = keep;
    return out;
}

#if defined(EDGES_USE_AVX512)
#define EDGES_AVX512 EDGES_TARGET("avx512f,avx512bw,avx512vbmi,avx512vbmi2,popcnt")

// LevelWord in one test of 64 bytes against the channel's bit.
EDGES_AVX512 uint64_t LevelWordAvx512(const uint8_t* column, uint8_t bit) {
    const __m512i bytes = _mm512_loadu_si512(column);
    return _mm512_test_epi8_mask(bytes, _mm512_set1_epi8(static_cast<char>(1u << bit)));
}

// The sixteen byte offsets at bytes 16 x Sixteen ... 16 x Sixteen + 15 of `offsets`, widened
// to 32 bits and added to `base`.
// The zero-masked forms with every lane selected are the plain instructions; GCC 12's
// unmasked ones trip its maybe-uninitialized warning.
template <int Sixteen> EDGES_AVX512 __m512i SixteenPositions(__m512i offsets, __m512i base) {
    const __m128i bytes = _mm512_maskz_extracti32x4_epi32(0xF, offsets, Sixteen);
    return _mm512_add_epi32(_mm512_maskz_cvtepu8_epi32(0xFFFF, bytes), base);
}

// WriteToggles without a branch per toggle: one byte compress packs the offsets of the
// changed samples within the word to the front of a register, and they are widened to
// positions and stored sixteen at a time. A word with more than sixteen changes, rare
// beside the other kinds, stores all four sixteens. The stores reach at most 64 entries from
// `out`, the room RoomForWord makes.
EDGES_AVX512 uint32_t* WriteTogglesAvx512(uint32_t* out, uint64_t changes, uint32_t base) {
    const __m512i offsets = _mm512_set_epi8(
        63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42, 41,
        40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18,
        17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    const __m512i packed = _mm512_maskz_compress_epi8(changes, offsets);
    const __m512i start = _mm512_set1_epi32(static_cast<int>(base));
    const int count = std::popcount(changes);
    _mm512_storeu_si512(out, SixteenPositions<0>(packed, start));
    if (count > 16) [[unlikely]] {
        _mm512_storeu_si512(out + 16, SixteenPositions<1>(packed, start));
        _mm512_storeu_si512(out + 32, SixteenPositions<2>(packed, start));
        _mm512_storeu_si512(out + 48, SixteenPositions<3>(packed, start));
    }
    return out + count;
}

// EmitColumn with the AVX-512 forms of its two steps.
EDGES_AVX512 EDGES_FLATTEN bool EmitColumnAvx512(WatchedColumn& watched, const uint8_t* column,
                                                 uint32_t wordCount, uint32_t first,
                                                 uint32_t sampleCount) {
    return EmitColumnWith<LevelWordAvx512, WriteTogglesAvx512>(watched, column, wordCount, first,
                                                               sampleCount);
}

// NextUnsteadyWord eight words a compare.
EDGES_AVX512 uint32_t NextUnsteadyWordAvx512(const uint64_t* words, uint32_t from, uint32_t end,
                                             uint64_t steady) {
    const __m512i repeated = _mm512_set1_epi64(static_cast<long long>(steady));
    for (; from + 8 <= end; from += 8) {
        const __mmask8 differ =
            _mm512_cmpneq_epi64_mask(_mm512_loadu_si512(words + from), repeated);
        if (differ != 0) {
            return from + static_cast<uint32_t>(std::countr_zero(static_cast<uint32_t>(differ)));
        }
    }
    return NextUnsteadyWord(words, from, end, steady);
}

// ScanEdges with the AVX-512 forms of its steps.
EDGES_AVX512 EDGES_FLATTEN uint32_t* ScanEdgesAvx512(EdgeScan& scan, uint32_t wordCount,
                                                     uint32_t* out) {
    return ScanEdgesWith<NextUnsteadyWordAvx512, WriteTogglesAvx512>(scan, wordCount, out);
}
#endif

#if defined(EDGES_USE_SSSE3)
// Copies byte `byteIndex` of the first count / 16 x 16 samples at `samples`, `Stride` bytes
// each, into `column`, and answers how many it copied. Sixteen samples fill Stride 16-byte
// pieces; each piece's shuffle moves the column bytes it holds to their samples' lanes and
// clears the other lanes, so the pieces combine with an or.
#define EDGES_SSSE3 EDGES_TARGET("ssse3")

template <uint32_t Stride>
EDGES_SSSE3 uint32_t GatherShuffledOf(const uint8_t* samples, uint32_t byteIndex, uint32_t count,
                                      uint8_t* column) {
    alignas(16) uint8_t lanes[Stride][16];
    for (uint32_t piece = 0; piece < Stride; ++piece) {
        for (uint32_t sample = 0; sample < 16; ++sample) {
            const uint32_t at = sample * Stride + byteIndex - 16 * piece;
            lanes[piece][sample] = at < 16 ? static_cast<uint8_t>(at) : 0x80;
        }
    }
    __m128i shuffles[Stride];
    for (uint32_t piece = 0; piece < Stride; ++piece) {
        shuffles[piece] = _mm_load_si128(reinterpret_cast<const __m128i*>(lanes[piece]));
    }
    uint32_t i = 0;
    for (; i + 16 <= count; i += 16, samples += 16 * Stride) {
        __m128i bytes = _mm_setzero_si128();
        for (uint32_t piece = 0; piece < Stride; ++piece) {
            const __m128i raw =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + 16 * piece));
            bytes = _mm_or_si128(bytes, _mm_shuffle_epi8(raw, shuffles[piece]));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(column + i), bytes);
    }
    return i;
}

// GatherShuffledOf for samples of up to eight bytes; wider ones answer 0, and are copied
// byte by byte: one piece a sample would be read for every byte taken.
uint32_t GatherShuffled(const uint8_t* samples, size_t stride, uint32_t byteIndex, uint32_t count,
                        uint8_t* column) {
    using Gather = uint32_t (*)(const uint8_t*, uint32_t, uint32_t, uint8_t*);
    constexpr Gather kGathers[] = {&GatherShuffledOf<1>, &GatherShuffledOf<2>, &GatherShuffledOf<3>,
                                   &GatherShuffledOf<4>, &GatherShuffledOf<5>, &GatherShuffledOf<6>,
                                   &GatherShuffledOf<7>, &GatherShuffledOf<8>};
    return stride <= 8 ? kGathers[stride - 1](samples, byteIndex, count, column) : 0;
}
#endif

// Copies byte `byteIndex` of samples first ... first + count - 1 into `column` and repeats the
// last one up to a whole number of level words, so the padding shows no change. `shuffle`:
// the processor has SSSE3.
void GatherColumn(const uint8_t* buffer, size_t stride, uint32_t byteIndex, uint32_t first,
                  uint32_t count, uint32_t paddedCount, uint8_t* column, bool shuffle) {
    const uint8_t* samples = buffer + static_cast<size_t>(first) * stride;
    uint32_t i = 0;
#if defined(EDGES_USE_SSSE3)
    if (shuffle) {
        i = GatherShuffled(samples, stride, byteIndex, count, column);
    }
#else
    (void)shuffle;
#endif
    const uint8_t* source = samples + i * stride + byteIndex;
    // Eight at a time: the loop overhead would otherwise cost as much as the copies.
    for (; i + 8 <= count; i += 8, source += 8 * stride) {
        for (uint32_t k = 0; k < 8; ++k) {
            column[i + k] = source[k * stride];
        }
    }
    for (; i < count; ++i, source += stride) {
        *(column + i) = *source;
    }
    std::fill(column + count, column + paddedCount, column[count - 1]);
}

// Whether any watched bit of samples first ... first + count - 1 differs from the sample
// before it. `maskWords` repeats the watched bits of a sample over count samples; count x
// stride is a multiple of 64, and first >= 1.
#if defined(EDGES_USE_SSE2)
bool BlockHasChange(const uint8_t* buffer, size_t stride, uint32_t first, uint32_t count,
                    const uint64_t* maskWords) {
    const uint8_t* current = buffer + static_cast<size_t>(first) * stride;
    const uint8_t* previous = current - stride;
    const auto* mask = reinterpret_cast<const uint8_t*>(maskWords);
    const size_t bytes = count * stride;
    // Sixteen bytes a step: the scan then makes as few reads as a plain pass over the buffer
    // in eight-byte words (the second read of each step hits what the first brought in).
    // Four accumulators, without a dependency between them.
    __m128i differences[4] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(),
                              _mm_setzero_si128()};
    for (size_t k = 0; k < bytes; k += 64) {
        for (size_t i = 0; i < 4; ++i) {
            const size_t offset = k + 16 * i;
            const __m128i now = _mm_loadu_si128(reinterpret_cast<const __m128i*>(current + offset));
            const __m128i before =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(previous + offset));
            const __m128i watched =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + offset));
            differences[i] =
                _mm_or_si128(differences[i], _mm_and_si128(_mm_xor_si128(now, before), watched));
        }
    }
    const __m128i any = _mm_or_si128(_mm_or_si128(differences[0], differences[1]),
                                     _mm_or_si128(differences[2], differences[3]));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) != 0xFFFF;
}
#else
bool BlockHasChange(const uint8_t* buffer, size_t stride, uint32_t first, uint32_t count,
                    const uint64_t* maskWords) {
    const uint8_t* current = buffer + static_cast<size_t>(first) * stride;
    const uint8_t* previous = current - stride;
    const size_t words = count * stride / 8; // a multiple of 8 for whole blocks
    // Four accumulators: four words a round, without a dependency between them.
    uint64_t differences[4] = {0, 0, 0, 0};
    for (size_t k = 0; k < words; k += 4) {
        for (size_t i = 0; i < 4; ++i) {
            const size_t offset = 8 * (k + i);
            differences[i] |=
                (LoadWord(current + offset) ^ LoadWord(previous + offset)) & maskWords[k + i];
        }
    }
    return (differences[0] | differences[1] | differences[2] | differences[3]) != 0;
}
#endif

#if defined(EDGES_USE_AVX512)
// Byte j % Stride at every byte j of Stride x 64 bytes: permuted by it, the bytes of one sample
// repeat over Stride whole vectors.
template <uint32_t Stride> constexpr std::array<uint8_t, 64 * Stride> SampleRepeat() {
    std::array<uint8_t, 64 * Stride> repeat{};
    for (uint32_t j = 0; j < 64 * Stride; ++j) {
        repeat[j] = static_cast<uint8_t>(j % Stride);
    }
    return repeat;
}

// BlockHasChange for samples of Stride bytes, 64 bytes a step. Every sample of the block is
// compared with the sample before the block instead of with its own predecessor: all of
// them equal that one exactly when none differs from the one before it. So the block is read
// once, against Stride vectors of that sample repeated and Stride vectors of the watched
// bits (`maskBytes`, the watched bits repeated from a sample's start), both kept in
// registers.
template <uint32_t Stride>
EDGES_AVX512 bool BlockHasChangeAvx512Of(const uint8_t* buffer, uint32_t first, uint32_t count,
                                         const uint8_t* maskBytes) {
    constexpr uint32_t kRepeatBytes = 64 * Stride;
    static constexpr std::array<uint8_t, kRepeatBytes> kRepeat = SampleRepeat<Stride>();
    const uint8_t* current = buffer + static_cast<size_t>(first) * Stride;
    // 64 bytes from the sample before the block: inside the buffer, as the block holds more.
    const __m512i before = _mm512_loadu_si512(current - Stride);
    __m512i reference[Stride];
    __m512i watched[Stride];
    for (uint32_t k = 0; k < Stride; ++k) {
        // Zero-masked with every lane selected: the plain permute (see SixteenPositions).
        reference[k] = _mm512_maskz_permutexvar_epi8(
            ~__mmask64{0}, _mm512_loadu_si512(kRepeat.data() + 64 * k), before);
        watched[k] = _mm512_loadu_si512(maskBytes + 64 * k);
    }
    __m512i differences = _mm512_setzero_si512();
    const size_t bytes = static_cast<size_t>(count) * Stride; // a multiple of 64 x Stride
    for (size_t offset = 0; offset < bytes; offset += 64 * Stride) {
        for (uint32_t k = 0; k < Stride; ++k) {
            const __m512i now = _mm512_loadu_si512(current + offset + 64 * k);
            // differences | ((now ^ reference) & watched)
            differences = _mm512_ternarylogic_epi64(
                differences, _mm512_xor_si512(now, reference[k]), watched[k], 0xF8);
        }
    }
    return _mm512_test_epi64_mask(differences, differences) != 0;
}

using WideBlockTest = bool (*)(const uint8_t* buffer, uint32_t first, uint32_t count,
                               const uint8_t* maskBytes);

// BlockHasChangeAvx512Of for samples of up to eight bytes, whose repeated sample and mask fit
// in registers; nullptr for wider ones.
WideBlockTest WideBlockTestFor(size_t stride) {
    constexpr WideBlockTest kTests[] = {&BlockHasChangeAvx512Of<1>, &BlockHasChangeAvx512Of<2>,
                                        &BlockHasChangeAvx512Of<3>, &BlockHasChangeAvx512Of<4>,
                                        &BlockHasChangeAvx512Of<5>, &BlockHasChangeAvx512Of<6>,
                                        &BlockHasChangeAvx512Of<7>, &BlockHasChangeAvx512Of<8>};
    return stride <= 8 ? kTests[stride - 1] : nullptr;
}
#endif

// Groups the channels asked for by sample byte, ordered by byte, each channel once with
// every form asked for it. Sizes the level words asked for.
std::vector<WatchedColumn> MakeColumns(const std::vector<ChannelRequest>& requests,
                                       CaptureEdges& edges) {
    std::vector<uint8_t> forms(edges.channels.size(), 0);
    for (const ChannelRequest& request : requests) {
        forms[request.channel] = static_cast<uint8_t>(forms[request.channel] | request.forms);
    }
    const uint32_t wordCount = LevelWordCount(edges.sampleCount);
    std::vector<WatchedColumn> columns;
    for (const ChannelRequest& request : requests) {
        const uint32_t channel = request.channel;
        ChannelEdges& target = edges.channels[channel];
        if (target.watched) {
            continue;
        }
        target.watched = true;
        const uint32_t byteIndex = channel / 8;
        auto found = std::find_if(columns.begin(), columns.end(),
                                  [&](const WatchedColumn& c) { return c.byteIndex == byteIndex; });
        if (found == columns.end()) {
            columns.push_back(WatchedColumn{byteIndex, 0, {}});
            found = columns.end() - 1;
        }
        const uint8_t bit = static_cast<uint8_t>(channel % 8);
        found->mask = static_cast<uint8_t>(found->mask | (1u << bit));
        uint64_t* levelWords = nullptr;
        if ((forms[channel] & kChannelLevelWords) != 0) {
            target.levelWords.resize(wordCount);
            levelWords = target.levelWords.data();
        }
        std::vector<uint32_t>* toggles =
            (forms[channel] & kChannelToggles) != 0 ? &target.toggles : nullptr;
        found->channels.push_back(
            ChannelOutput{bit, 0, toggles, nullptr, nullptr, levelWords, 0, 0});
    }
    std::sort(columns.begin(), columns.end(), [](const WatchedColumn& a, const WatchedColumn& b) {
        return a.byteIndex < b.byteIndex;
    });
    return columns;
}

// What the processor offers beyond SSE2, for the forms above that use it.
struct CpuFeatures {
    bool ssse3;
    bool avx512; // AVX-512 F, BW, VBMI and VBMI2, with the system saving their registers
};

CpuFeatures QueryCpuFeatures() {
    CpuFeatures features{false, false};
#if defined(EDGES_USE_SSSE3) && defined(__GNUC__)
    __builtin_cpu_init();
    features.ssse3 = __builtin_cpu_supports("ssse3") != 0;
#if defined(EDGES_USE_AVX512)
    features.avx512 =
        __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
        __builtin_cpu_supports("avx512vbmi") != 0 && __builtin_cpu_supports("avx512vbmi2") != 0;
#endif
#elif defined(EDGES_USE_SSSE3) && defined(_MSC_VER)
    int registers[4];
    __cpuid(registers, 0);
    const int highestLeaf = registers[0];
    __cpuid(registers, 1);
    features.ssse3 = (registers[2] & (1 << 9)) != 0;
    const bool savedByTheSystem = (registers[2] & (1 << 27)) != 0;
    if (highestLeaf >= 7 && savedByTheSystem) {
        __cpuidex(registers, 7, 0);
        // F and BW in EBX, VBMI and VBMI2 in ECX.
        const bool instructions = (registers[1] & (1 << 16)) != 0 &&
                                  (registers[1] & (1 << 30)) != 0 &&
                                  (registers[2] & (1 << 1)) != 0 && (registers[2] & (1 << 6)) != 0;
        // SSE, AVX and the three AVX-512 register states.
        features.avx512 = instructions && (_xgetbv(0) & 0xE6) == 0xE6;
    }
#endif
    return features;
}

} // namespace

void ExtractEdges(const SampleBufferInfo& info, const uint8_t* buffer,
                  const std::vector<ChannelRequest>& requests, CaptureEdges& edges) {
    edges.sampleCount = info.sampleCount;
    // Entries only up to the highest watched channel: a valid description may declare
    // billions of channels (an empty capture of very wide samples), of which a slot watches
    // at most a few.
    uint32_t entries = 0;
    for (const ChannelRequest& request : requests) {
        entries = std::max(entries, request.channel + 1);
    }
    edges.channels.assign(entries, ChannelEdges{false, 0, {}, {}, 0});
    std::vector<WatchedColumn> columns = MakeColumns(requests, edges);
    if (info.sampleCount == 0 || columns.empty()) {
        return;
    }
    const size_t stride = info.bytesPerSample;
    const CpuFeatures cpu = QueryCpuFeatures();
    for (WatchedColumn& watched : columns) {
        for (ChannelOutput& output : watched.channels) {
            if (output.toggles != nullptr) {
                Grow(output, 0, info.sampleCount);
            }
            output.level = (buffer[watched.byteIndex] >> output.bit) & 1u;
            edges.channels[watched.byteIndex * 8 + output.bit].initialLevel = output.level;
        }
    }

    // Block length: a whole number of level words, so count x stride is a multiple of 64.
    const uint32_t blockSamples = std::max<uint32_t>(
        kWordSamples, static_cast<uint32_t>(kBlockBytes / stride) / kWordSamples * kWordSamples);
    const bool testBlocks = stride <= kMaxTestedSampleBytes;
    std::vector<uint64_t> maskWords;
    if (testBlocks) {
        std::vector<uint8_t> sampleMask(stride, 0);
        for (const WatchedColumn& watched : columns) {
            sampleMask[watched.byteIndex] = watched.mask;
        }
        std::vector<uint8_t> maskBytes(blockSamples * stride);
        for (size_t i = 0; i < maskBytes.size(); ++i) {
            maskBytes[i] = sampleMask[i % stride];
        }
        maskWords.resize(maskBytes.size() / 8);
        std::memcpy(maskWords.data(), maskBytes.data(), maskBytes.size());
    }
    const uint32_t scanSamples = kScanBlocks * blockSamples;
    std::vector<uint8_t> column(scanSamples);
#if defined(EDGES_USE_AVX512)
    const WideBlockTest wideBlockTest =
        testBlocks && cpu.avx512 ? WideBlockTestFor(stride) : nullptr;
#endif
    const auto blockHasChange = [&](uint32_t first, uint32_t count) {
#if defined(EDGES_USE_AVX512)
        if (wideBlockTest != nullptr) {
            return wideBlockTest(buffer, first, count,
                                 reinterpret_cast<const uint8_t*>(maskWords.data()));
        }
#endif
        return BlockHasChange(buffer, stride, first, count, maskWords.data());
    };

    // After a block with changes the next ones are likely to have some too: scan a span of
    // blocks directly rather than test them first.
    bool lastBlockChanged = true;
    for (uint32_t first = 0; first < info.sampleCount;) {
        uint32_t count = std::min(blockSamples, info.sampleCount - first);
        if (lastBlockChanged) {
            count = std::min(scanSamples, info.sampleCount - first);
        } else if (testBlocks && count == blockSamples && !blockHasChange(first, count)) {
            first += count;
            continue;
        }
        const uint32_t wordCount = (count + kWordSamples - 1) / kWordSamples;
        bool changed = false;
        for (WatchedColumn& watched : columns) {
            GatherColumn(buffer, stride, watched.byteIndex, first, count, wordCount * kWordSamples,
                         column.data(), cpu.ssse3);
#if defined(EDGES_USE_AVX512)
            if (cpu.avx512) {
                changed =
                    EmitColumnAvx512(watched, column.data(), wordCount, first, info.sampleCount) ||
                    changed;
                continue;
            }
#endif
            changed =
                EmitColumn(watched, column.data(), wordCount, first, info.sampleCount) || changed;
        }
        lastBlockChanged = changed;
        first += count;
    }
    for (WatchedColumn& watched : columns) {
        for (ChannelOutput& output : watched.channels) {
            ChannelEdges& target = edges.channels[watched.byteIndex * 8 + output.bit];
            target.toggleCount = output.toggleCount;
            if (output.toggles != nullptr) {
                output.toggles->resize(static_cast<size_t>(output.next - output.toggles->data()));
                target.toggleCount = output.toggles->size();
            }
            if (output.levelWords != nullptr) {
                FillLevelWords(output, LevelWordCount(info.sampleCount));
            }
        }
    }
}

void ExtractEdges(const SampleBufferInfo& info, const uint8_t* buffer,
                  const std::vector<uint32_t>& watchedChannels, CaptureEdges& edges) {
    std::vector<ChannelRequest> requests;
    requests.reserve(watchedChannels.size());
    for (uint32_t channel : watchedChannels) {
        requests.push_back(ChannelRequest{channel, kChannelToggles | kChannelLevelWords});
    }
    ExtractEdges(info, buffer, requests, edges);
}

EdgeScan MakeEdgeScan(const ChannelEdges& channel, uint32_t sampleCount, uint8_t level) {
    const uint32_t wordCount = LevelWordCount(sampleCount);
    const uint64_t* words = channel.levelWords.data();
    return EdgeScan{words,
                    wordCount,
                    0,
                    wordCount > 0 ? words[0] & 1u : 0,
                    level != 0 ? ~uint64_t{0} : 0,
                    ~uint64_t{0},
                    QueryCpuFeatures().avx512};
}

uint32_t* ScanEdges(EdgeScan& scan, uint32_t wordCount, uint32_t* out) {
#if defined(EDGES_USE_AVX512)
    if (scan.avx512) {
        return ScanEdgesAvx512(scan, wordCount, out);
    }
#endif
    return ScanEdgesWith<NextUnsteadyWord, WriteToggles>(scan, wordCount, out);
}

void SeekEdgeScan(EdgeScan& scan, uint32_t sample) {
    const uint32_t word = sample / kWordSamples;
    scan.carry = word > 0 ? scan.levelWords[word - 1] >> 63 : scan.levelWords[0] & 1u;
    scan.nextWord = word;
    scan.keepInNextWord = ~uint64_t{0} << (sample % kWordSamples);
}
