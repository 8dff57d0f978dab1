// The extraction's steps in SSE2, which every x86-64 processor has: the block test and the
// level words. The toggles are written as in plain C++.
#include "EdgeSteps.h"

#include <immintrin.h>

namespace {

// Levels of bit `bit` over 64 consecutive column bytes: bit i of the result is that bit of
// column[i].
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

} // namespace

bool BlockHasChangeSse2(const uint8_t* buffer, size_t stride, uint32_t first, uint32_t count,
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

bool EmitColumnSse2(ChannelOutput* outputs, size_t outputCount, const uint8_t* column,
                    uint32_t wordCount, uint32_t first, uint32_t sampleCount) {
    return EmitColumnWith<LevelWord, WriteToggles>(outputs, outputCount, column, wordCount, first,
                                                   sampleCount);
}
