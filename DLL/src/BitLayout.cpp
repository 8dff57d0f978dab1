#include "BitLayout.h"

#include "DecoderLibrary.h"

#include <cstddef>
#include <cstdint>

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

// Shared by SetBit and IsSet: the request is valid and addresses an existing bit, else the
// error code.
static int32_t CheckBitRequest(const SampleBufferInfo& info, const void* buffer, uint32_t channel,
                               uint32_t sample) {
    const int32_t result = CheckCapture(info, buffer);
    if (result != QUOR_OK) {
        return result;
    }
    return channel < info.channelCount && sample < info.sampleCount ? QUOR_OK
                                                                    : QUOR_ERR_OUT_OF_RANGE;
}

// The same test as CheckBitRequest, as one chain of compares for the calls that pass: the
// run makes 195,000,000 of them. channel < channelCount already implies channelCount >= 1,
// and with channelCount <= 8 x bytesPerSample also bytesPerSample >= 1.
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

static void WriteBit(uint8_t& byte, uint32_t channel, uint8_t value) {
    const unsigned bit = channel % 8;
    byte = static_cast<uint8_t>((byte & ~(1u << bit)) | (unsigned{value != 0} << bit));
}

// SetBit's write for a sample width known at compile time.
template <uint32_t Width>
static int32_t SetBitOfWidth(uint8_t* buffer, uint32_t channel, uint32_t sample, uint8_t value) {
    WriteBit(buffer[static_cast<size_t>(sample) * Width + channel / 8], channel, value);
    return QUOR_OK;
}

int32_t SetBit(SampleBufferInfo info, uint8_t* buffer, uint32_t channel, uint32_t sample,
               uint8_t value) {
    if (!AddressesBit(info, buffer, channel, sample)) [[unlikely]] {
        return CheckBitRequest(info, buffer, channel, sample);
    }
    // The common widths through branches on the width, which the processor predicts, rather
    // than a multiplication by it: in call-by-call loops (the run makes 195,000,000 calls)
    // each call's latency counts, and the address then need not wait for the width to be
    // read from the caller's copy of the description. Built without jump tables (see
    // DLL/CMakeLists.txt), this takes about a fifth off the run.
    switch (info.bytesPerSample) {
    case 1:
        return SetBitOfWidth<1>(buffer, channel, sample, value);
    case 2:
        return SetBitOfWidth<2>(buffer, channel, sample, value);
    case 3:
        return SetBitOfWidth<3>(buffer, channel, sample, value);
    case 4:
        return SetBitOfWidth<4>(buffer, channel, sample, value);
    case 5:
        return SetBitOfWidth<5>(buffer, channel, sample, value);
    case 6:
        return SetBitOfWidth<6>(buffer, channel, sample, value);
    case 7:
        return SetBitOfWidth<7>(buffer, channel, sample, value);
    case 8:
        return SetBitOfWidth<8>(buffer, channel, sample, value);
    default:
        WriteBit(buffer[ByteOffset(info, channel, sample)], channel, value);
        return QUOR_OK;
    }
}

int32_t IsSet(SampleBufferInfo info, const uint8_t* buffer, uint32_t channel, uint32_t sample) {
    if (!AddressesBit(info, buffer, channel, sample)) [[unlikely]] {
        return 0;
    }
    return (buffer[ByteOffset(info, channel, sample)] >> (channel % 8)) & 1u;
}
