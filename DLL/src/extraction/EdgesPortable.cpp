// The extraction's steps in plain C++: the forms of targets without SSE2, also run on x86-64
// when the caller asks for them (tests, and LOGIC_DECODER_EXTRACTION_FORMS=portable).
#include "EdgeSteps.h"

#include <cstring>

namespace {

static_assert(std::endian::native == std::endian::little,
              "the column words below assume little-endian byte order");

uint64_t LoadWord(const uint8_t* bytes) {
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// Multiplying a word that holds only the low bit of each byte by this moves the bit of byte k
// to bit 56 + k: the eight bits land side by side in the top byte, and no partial products
// overlap. Shifted right by b it does the same for bit b of each byte.
constexpr uint64_t kGatherLowBits = 0x0102040810204080ull;

// Levels of bit `bit` over 64 consecutive column bytes: bit i of the result is that bit of
// column[i].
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

} // namespace

bool BlockHasChangePortable(const uint8_t* buffer, size_t stride, uint32_t first, uint32_t count,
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

bool EmitColumnPortable(ChannelOutput* outputs, size_t outputCount, const uint8_t* column,
                        uint32_t wordCount, uint32_t first, uint32_t sampleCount) {
    return EmitColumnWith<LevelWord, WriteToggles>(outputs, outputCount, column, wordCount, first,
                                                   sampleCount);
}

// The scan of every form below AVX-512.
uint32_t* ScanEdgesPortable(EdgeScan& scan, uint32_t wordCount, uint32_t* out) {
    return ScanEdgesWith<NextUnsteadyWord, WriteToggles>(scan, wordCount, out);
}
