// The bit layout's functions: the description check, SetBit and IsSet, kept to a chain of
// compares and one memory access on the calls that pass.
#include "BitLayout.h"

#include "DecoderLibrary.h"

#include <bit>
#include <cstddef>
#include <cstdint>

// Keeps a function out of line, so that SetBit's common path stays short (see SetBit).
#if defined(_MSC_VER)
#define BIT_LAYOUT_OUT_OF_LINE __declspec(noinline)
#else
#define BIT_LAYOUT_OUT_OF_LINE __attribute__((noinline))
#endif

bool IsValidBufferDescription(const SampleBufferInfo& info) {
    if (info.channelCount < 1 || info.bytesPerSample < 1) {
        return false;
    }
    if (info.channelCount > 8ull * info.bytesPerSample) {
        return false;
    }
    const unsigned long long bytes =
        static_cast<unsigned long long>(info.bytesPerSample) * info.sampleCount;
    return bytes <= SIZE_MAX;
}

int32_t CheckCapture(const SampleBufferInfo& info, const void* buffer) {
    if (buffer == nullptr) {
        return QUOR_ERR_MISSING_BUFFER;
    }
    return IsValidBufferDescription(info) ? QUOR_OK : QUOR_ERR_INVALID_DESCRIPTION;
}

// Whether a SetBit or IsSet request is valid, as one chain of compares for the calls that
// pass, which callers make once for every bit of a capture. channel < channelCount already implies
// channelCount >= 1, and with channelCount <= 8 x bytesPerSample also bytesPerSample >= 1.
static bool AddressesBit(const SampleBufferInfo& info, const void* buffer, uint32_t channel,
                         uint32_t sample) {
    if constexpr (sizeof(size_t) < sizeof(uint64_t)) {
        if (uint64_t{info.bytesPerSample} * info.sampleCount > SIZE_MAX) {
            return false;
        }
    }
    return buffer != nullptr && channel < info.channelCount && sample < info.sampleCount &&
           info.channelCount <= 8ull * info.bytesPerSample;
}

static size_t ByteOffset(const SampleBufferInfo& info, uint32_t channel, uint32_t sample) {
    return static_cast<size_t>(sample) * info.bytesPerSample + channel / 8;
}

// Kept out of line: with both values' writes in one function the compilers merge them into a
// read, a select and a plain store of the byte, and SetBit's clear path is then no longer one
// read-modify-write instruction. It takes the channel, not its bit: the clear path then needs
// no register for channel % 8 of its own. InterpretationBenchmark's SetBit call against an
// empty call, and bench/compare-run.sh, guard SetBit's paths.
BIT_LAYOUT_OUT_OF_LINE static int32_t SetBitHigh(uint8_t* byte, uint32_t channel) {
    *byte = static_cast<uint8_t>(*byte | (1u << (channel % 8)));
    return QUOR_OK;
}

int32_t SetBit(SampleBufferInfo info, uint8_t* buffer, uint32_t channel, uint32_t sample,
               uint8_t value) {
    if (!AddressesBit(info, buffer, channel, sample)) [[unlikely]] {
        // Worked out here rather than in a function given the description: its address
        // passed on would keep the compilers from ending SetBit with a jump to SetBitHigh,
        // a call and a return more on every call that writes a 1.
        return buffer == nullptr                 ? QUOR_ERR_MISSING_BUFFER
               : !IsValidBufferDescription(info) ? QUOR_ERR_INVALID_DESCRIPTION
                                                 : QUOR_ERR_OUT_OF_RANGE;
    }
    // Callers clear whole buffers call by call, so most calls write 0: the clear path is kept
    // to the checks, the address and a single `and` into memory, which costs less than a
    // read, a merge of the two values' bits and a store of the byte. The width is multiplied
    // rather than branched on, which is no slower.
    uint8_t* const byte = buffer + ByteOffset(info, channel, sample);
    if (value != 0) {
        return SetBitHigh(byte, channel);
    }
    // The mask is 0xFE rotated to the bit: one instruction fewer than shifting a 1 there and
    // inverting it.
    *byte = static_cast<uint8_t>(*byte & std::rotl(uint8_t{0xFE}, static_cast<int>(channel % 8)));
    return QUOR_OK;
}

int32_t IsSet(SampleBufferInfo info, const uint8_t* buffer, uint32_t channel, uint32_t sample) {
    if (!AddressesBit(info, buffer, channel, sample)) [[unlikely]] {
        return 0;
    }
    return (buffer[ByteOffset(info, channel, sample)] >> (channel % 8)) & 1u;
}
