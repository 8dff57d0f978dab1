// The extraction's gather in SSSE3: the watched byte of sixteen samples at a time. Compiled
// with SSSE3 enabled; run only where the processor has it (Edges.cpp).
#include "EdgeSteps.h"

#include <immintrin.h>

#if !defined(__SSSE3__) && !defined(_MSC_VER)
#error "EdgesSsse3.cpp is compiled with SSSE3 enabled (DLL/CMakeLists.txt)"
#endif

namespace {

// Copies byte `byteIndex` of the first count / 16 x 16 samples at `samples`, `Stride` bytes
// each, into `column`, and answers how many it copied. Sixteen samples fill Stride 16-byte
// pieces; each piece's shuffle moves the column bytes it holds to their samples' lanes and
// clears the other lanes, so the pieces combine with an or.
template <uint32_t Stride>
uint32_t GatherShuffledOf(const uint8_t* samples, uint32_t byteIndex, uint32_t count,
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

} // namespace

// GatherShuffledOf for samples of up to eight bytes; wider ones answer 0, and are copied
// byte by byte: one piece a sample would be read for every byte taken.
uint32_t GatherShuffledSsse3(const uint8_t* samples, size_t stride, uint32_t byteIndex,
                             uint32_t count, uint8_t* column) {
    using Gather = uint32_t (*)(const uint8_t*, uint32_t, uint32_t, uint8_t*);
    constexpr Gather kGathers[] = {&GatherShuffledOf<1>, &GatherShuffledOf<2>, &GatherShuffledOf<3>,
                                   &GatherShuffledOf<4>, &GatherShuffledOf<5>, &GatherShuffledOf<6>,
                                   &GatherShuffledOf<7>, &GatherShuffledOf<8>};
    return stride <= 8 ? kGathers[stride - 1](samples, byteIndex, count, column) : 0;
}
