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

int32_t SetBit(SampleBufferInfo info, uint8_t* buffer, uint32_t channel, uint32_t sample,
               uint8_t value) {
    if (!AddressesBit(info, buffer, channel, sample)) [[unlikely]] {
        return CheckBitRequest(info, buffer, channel, sample);
    }
    uint8_t& byte = buffer[ByteOffset(info, channel, sample)];
    const unsigned bit = channel % 8;
    byte = static_cast<uint8_t>((byte & ~(1u << bit)) | (unsigned{value != 0} << bit));
    return QUOR_OK;
}

int32_t IsSet(SampleBufferInfo info, const uint8_t* buffer, uint32_t channel, uint32_t sample) {
    if (!AddressesBit(info, buffer, channel, sample)) [[unlikely]] {
        return 0;
    }
    return (buffer[ByteOffset(info, channel, sample)] >> (channel % 8)) & 1u;
}
