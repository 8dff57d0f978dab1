// SetBit and IsSet on samples of every width from one byte up.
#include "DecoderLibrary.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

// Narrow, odd and wide sample widths, with both the set and the clear path: random bits land
// where the layout puts them, nothing else changes, and requests that are not valid write
// nothing and answer their error.
TEST(SetBitWidths, EveryWidthWritesOnlyItsBitAndRefusesInvalidRequests) {
    const uint32_t widths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 40};
    std::mt19937 random(99);
    for (uint32_t width : widths) {
        SCOPED_TRACE(testing::Message() << "width " << width);
        const uint32_t channels = 8 * width - width % 3;
        const uint32_t samples = 37;
        const SampleBufferInfo info{0, channels, samples, width, 0};
        std::vector<uint8_t> buffer(size_t{samples} * width + 8, 0x5A);
        std::vector<uint8_t> expected = buffer;
        for (int call = 0; call < 2000; ++call) {
            const uint32_t channel = static_cast<uint32_t>(random() % channels);
            const uint32_t sample = static_cast<uint32_t>(random() % samples);
            const uint8_t value = static_cast<uint8_t>(random() % 3); // 2 also means set
            ASSERT_EQ(SetBit(info, buffer.data(), channel, sample, value), QUOR_OK);
            uint8_t& byte = expected[size_t{sample} * width + channel / 8];
            const auto mask = static_cast<uint8_t>(1u << (channel % 8));
            byte =
                value != 0 ? static_cast<uint8_t>(byte | mask) : static_cast<uint8_t>(byte & ~mask);
            ASSERT_EQ(buffer, expected) << "channel " << channel << " sample " << sample;
            ASSERT_EQ(IsSet(info, buffer.data(), channel, sample), value != 0 ? 1 : 0);
        }
        const SampleBufferInfo tooManyChannels{0, 8 * width + 1, samples, width, 0};
        EXPECT_EQ(SetBit(tooManyChannels, buffer.data(), 0, 0, 1), QUOR_ERR_INVALID_DESCRIPTION);
        EXPECT_EQ(SetBit(info, buffer.data(), channels, 0, 1), QUOR_ERR_OUT_OF_RANGE);
        EXPECT_EQ(SetBit(info, buffer.data(), 0, samples, 1), QUOR_ERR_OUT_OF_RANGE);
        EXPECT_EQ(SetBit(info, nullptr, 0, 0, 1), QUOR_ERR_MISSING_BUFFER);
        EXPECT_EQ(buffer, expected);
    }
}

} // namespace
