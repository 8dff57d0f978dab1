// The extraction's steps in AVX-512 (F, BW, VBMI and VBMI2): the block test for samples of up
// to eight bytes, the level words, the toggles and the edge scan. Compiled with those
// instruction sets enabled; run only where the processor has them (Edges.cpp).
#include "EdgeSteps.h"

#include <immintrin.h>

#if !(defined(__AVX512F__) && defined(__AVX512BW__) && defined(__AVX512VBMI__) &&                  \
      defined(__AVX512VBMI2__)) &&                                                                 \
    !(defined(_MSC_VER) && !defined(__clang__))
#error "EdgesAvx512.cpp is compiled with AVX-512 enabled (DLL/CMakeLists.txt)"
#endif

namespace {

// LevelWord in one test of 64 bytes against the channel's bit.
uint64_t LevelWordAvx512(const uint8_t* column, uint8_t bit) {
    const __m512i bytes = _mm512_loadu_si512(column);
    return _mm512_test_epi8_mask(bytes, _mm512_set1_epi8(static_cast<char>(1u << bit)));
}

// The sixteen byte offsets at bytes 16 x Sixteen ... 16 x Sixteen + 15 of `offsets`, widened
// to 32 bits and added to `base`.
// The zero-masked forms with every lane selected are the plain instructions; GCC 12's
// unmasked ones trip its maybe-uninitialized warning.
template <int Sixteen> __m512i SixteenPositions(__m512i offsets, __m512i base) {
    const __m128i bytes = _mm512_maskz_extracti32x4_epi32(0xF, offsets, Sixteen);
    return _mm512_add_epi32(_mm512_maskz_cvtepu8_epi32(0xFFFF, bytes), base);
}

// WriteToggles without a branch per toggle: one byte compress packs the offsets of the
// changed samples within the word to the front of a register, and they are widened to
// positions and stored sixteen at a time. A word with more than sixteen changes, rare
// beside the other kinds, stores all four sixteens. The stores reach at most 64 entries from
// `out`, the room RoomForWord makes.
uint32_t* WriteTogglesAvx512(uint32_t* out, uint64_t changes, uint32_t base) {
    const __m512i offsets = _mm512_set_epi8(
        63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42, 41,
        40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18,
        17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    const __m512i packed = _mm512_maskz_compress_epi8(changes, offsets);
    const __m512i start = _mm512_set1_epi32(static_cast<int>(base));
    const uint32_t count = SetBitCount(changes);
    _mm512_storeu_si512(out, SixteenPositions<0>(packed, start));
    if (count > 16) [[unlikely]] {
        _mm512_storeu_si512(out + 16, SixteenPositions<1>(packed, start));
        _mm512_storeu_si512(out + 32, SixteenPositions<2>(packed, start));
        _mm512_storeu_si512(out + 48, SixteenPositions<3>(packed, start));
    }
    return out + count;
}

// NextUnsteadyWord eight words a compare.
uint32_t NextUnsteadyWordAvx512(const uint64_t* words, uint32_t from, uint32_t end,
                                uint64_t steady) {
    const __m512i repeated = _mm512_set1_epi64(static_cast<long long>(steady));
    for (; from + 8 <= end; from += 8) {
        const __mmask8 differ =
            _mm512_cmpneq_epi64_mask(_mm512_loadu_si512(words + from), repeated);
        if (differ != 0) {
            return from + LowestSetBit(differ);
        }
    }
    return NextUnsteadyWord(words, from, end, steady);
}

// Byte j % Stride at every byte j of Stride x 64 bytes: permuted by it, the bytes of one sample
// repeat over Stride whole vectors.
template <uint32_t Stride> struct SampleRepeat { uint8_t bytes[64 * Stride]; };

template <uint32_t Stride> constexpr SampleRepeat<Stride> MakeSampleRepeat() {
    SampleRepeat<Stride> repeat{};
    for (uint32_t j = 0; j < 64 * Stride; ++j) {
        repeat.bytes[j] = static_cast<uint8_t>(j % Stride);
    }
    return repeat;
}

// The block test for samples of Stride bytes, 64 bytes a step. Every sample of the block is
// compared with the sample before the block instead of with its own predecessor: all of
// them equal that one exactly when none differs from the one before it. So the block is read
// once, against Stride vectors of that sample repeated and Stride vectors of the watched
// bits (`maskBytes`, the watched bits repeated from a sample's start), both kept in
// registers.
template <uint32_t Stride>
bool BlockHasChangeAvx512Of(const uint8_t* buffer, uint32_t first, uint32_t count,
                            const uint8_t* maskBytes) {
    static constexpr SampleRepeat<Stride> kRepeat = MakeSampleRepeat<Stride>();
    const uint8_t* current = buffer + static_cast<size_t>(first) * Stride;
    // 64 bytes from the sample before the block: inside the buffer, as the block holds more.
    const __m512i before = _mm512_loadu_si512(current - Stride);
    __m512i reference[Stride];
    __m512i watched[Stride];
    for (uint32_t k = 0; k < Stride; ++k) {
        // Zero-masked with every lane selected: the plain permute (see SixteenPositions).
        reference[k] = _mm512_maskz_permutexvar_epi8(
            ~__mmask64{0}, _mm512_loadu_si512(kRepeat.bytes + 64 * k), before);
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

} // namespace

// BlockHasChangeAvx512Of for samples of up to eight bytes, whose repeated sample and mask fit
// in registers; nullptr for wider ones.
WidthBlockTest BlockTestAvx512For(size_t stride) {
    constexpr WidthBlockTest kTests[] = {&BlockHasChangeAvx512Of<1>, &BlockHasChangeAvx512Of<2>,
                                         &BlockHasChangeAvx512Of<3>, &BlockHasChangeAvx512Of<4>,
                                         &BlockHasChangeAvx512Of<5>, &BlockHasChangeAvx512Of<6>,
                                         &BlockHasChangeAvx512Of<7>, &BlockHasChangeAvx512Of<8>};
    return stride <= 8 ? kTests[stride - 1] : nullptr;
}

EDGES_FLATTEN bool EmitColumnAvx512(ChannelOutput* outputs, size_t outputCount,
                                    const uint8_t* column, uint32_t wordCount, uint32_t first,
                                    uint32_t sampleCount) {
    return EmitColumnWith<LevelWordAvx512, WriteTogglesAvx512>(outputs, outputCount, column,
                                                               wordCount, first, sampleCount);
}

EDGES_FLATTEN uint32_t* ScanEdgesAvx512(EdgeScan& scan, uint32_t wordCount, uint32_t* out) {
    return ScanEdgesWith<NextUnsteadyWordAvx512, WriteTogglesAvx512>(scan, wordCount, out);
}
