// The bit layout through SetBit and IsSet: random bits round-trip in the documented packing,
// the run layout's corner channels, and invalid requests touching nothing.
#include "DecoderLibrary.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

SampleBufferInfo Describe(uint32_t channels, uint32_t samples, uint32_t bytesPerSample) {
    return SampleBufferInfo{1, channels, samples, bytesPerSample, 0};
}

// A capture buffer with guard bytes on both sides that must never change.
struct GuardedBuffer {
    static constexpr size_t kGuard = 16;
    static constexpr uint8_t kGuardByte = 0xA5;
    std::vector<uint8_t> storage;

    explicit GuardedBuffer(size_t size, uint8_t fill = 0) : storage(size + 2 * kGuard, kGuardByte) {
        std::fill(storage.begin() + kGuard, storage.end() - kGuard, fill);
    }
    uint8_t* data() { return storage.data() + kGuard; }
    bool GuardsIntact() const {
        for (size_t i = 0; i < kGuard; ++i) {
            if (storage[i] != kGuardByte || storage[storage.size() - 1 - i] != kGuardByte) {
                return false;
            }
        }
        return true;
    }
};

TEST(BitLayout, RandomBitsRoundTripAndFollowTheDocumentedPacking) {
    struct Shape {
        uint32_t channels, samples, bytesPerSample;
    };
    const Shape shapes[] = {{1, 100, 1}, {8, 64, 1},  {9, 33, 2},   {36, 200, 5},
                            {40, 77, 5}, {17, 50, 8}, {100, 31, 13}};
    std::mt19937 random(12345);
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(testing::Message() << shape.channels << " channels, " << shape.bytesPerSample
                                        << " bytes per sample");
        const SampleBufferInfo info = Describe(shape.channels, shape.samples, shape.bytesPerSample);
        GuardedBuffer buffer(size_t{shape.samples} * shape.bytesPerSample, 0x5A);
        std::vector<uint8_t> expected(size_t{shape.samples} * shape.channels);
        for (uint32_t t = 0; t < shape.samples; ++t) {
            for (uint32_t c = 0; c < shape.channels; ++c) {
                const uint8_t bit = random() & 1u;
                expected[size_t{t} * shape.channels + c] = bit;
                ASSERT_EQ(SetBit(info, buffer.data(), c, t, bit), QUOR_OK);
            }
        }
        for (uint32_t t = 0; t < shape.samples; ++t) {
            for (uint32_t c = 0; c < shape.channels; ++c) {
                const uint8_t bit = expected[size_t{t} * shape.channels + c];
                ASSERT_EQ(IsSet(info, buffer.data(), c, t), bit);
                const uint8_t byte = buffer.data()[size_t{t} * shape.bytesPerSample + c / 8];
                ASSERT_EQ((byte >> (c % 8)) & 1u, bit) << "channel " << c << " sample " << t;
            }
        }
        EXPECT_TRUE(buffer.GuardsIntact());
    }
}

TEST(BitLayout, CornerChannelsOfTheRunLayout) {
    const SampleBufferInfo info = Describe(36, 3, 5);
    GuardedBuffer buffer(15);
    ASSERT_EQ(SetBit(info, buffer.data(), 35, 2, 1), QUOR_OK);
    ASSERT_EQ(SetBit(info, buffer.data(), 0, 1, 1), QUOR_OK);
    EXPECT_EQ(buffer.data()[2 * 5 + 4], 0x08) << "channel 35 is bit 3 of byte 4";
    EXPECT_EQ(buffer.data()[1 * 5 + 0], 0x01) << "channel 0 is bit 0 of byte 0";
    EXPECT_EQ(IsSet(info, buffer.data(), 35, 2), 1);
    ASSERT_EQ(SetBit(info, buffer.data(), 35, 2, 0), QUOR_OK);
    EXPECT_EQ(buffer.data()[2 * 5 + 4], 0x00);
    // Any non-zero truth value sets the bit.
    ASSERT_EQ(SetBit(info, buffer.data(), 7, 0, 0x80), QUOR_OK);
    EXPECT_EQ(IsSet(info, buffer.data(), 7, 0), 1);
    EXPECT_TRUE(buffer.GuardsIntact());
}

TEST(BitLayout, InvalidRequestsTouchNothing) {
    struct Case {
        const char* what;
        SampleBufferInfo info;
        bool nullBuffer;
        uint32_t channel, sample;
        int32_t expected;
    };
    const Case cases[] = {
        {"null buffer", Describe(36, 4, 5), true, 0, 0, QUOR_ERR_MISSING_BUFFER},
        {"no channels", Describe(0, 4, 5), false, 0, 0, QUOR_ERR_INVALID_DESCRIPTION},
        {"no bytes per sample", Describe(1, 4, 0), false, 0, 0, QUOR_ERR_INVALID_DESCRIPTION},
        {"channels beyond the sample's bits", Describe(41, 4, 5), false, 0, 0,
         QUOR_ERR_INVALID_DESCRIPTION},
        {"channel equal to channelCount", Describe(36, 4, 5), false, 36, 0, QUOR_ERR_OUT_OF_RANGE},
        {"channel far out", Describe(36, 4, 5), false, 0xFFFFFFFFu, 0, QUOR_ERR_OUT_OF_RANGE},
        {"sample equal to sampleCount", Describe(36, 4, 5), false, 0, 4, QUOR_ERR_OUT_OF_RANGE},
        {"sample far out", Describe(36, 4, 5), false, 0, 0xFFFFFFFFu, QUOR_ERR_OUT_OF_RANGE},
        {"empty capture", Describe(36, 0, 5), false, 0, 0, QUOR_ERR_OUT_OF_RANGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GuardedBuffer buffer(20, 0xFF);
        uint8_t* data = c.nullBuffer ? nullptr : buffer.data();
        EXPECT_EQ(SetBit(c.info, data, c.channel, c.sample, 0), c.expected);
        EXPECT_EQ(IsSet(c.info, data, c.channel, c.sample), 0);
        EXPECT_TRUE(buffer.GuardsIntact());
        for (size_t i = 0; i < 20; ++i) {
            ASSERT_EQ(buffer.data()[i], 0xFF);
        }
    }
}

} // namespace
