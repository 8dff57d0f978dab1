// Record retrieval through quor_exp_get_data: counts, partial copies, refused requests, and
// the slots' records merged by start with ties in slot order.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kBitSamples = 10; // 96,000 samples per second at 9600 baud
constexpr uint32_t kLine = 2;        // 0-based channel of the UART line

// Three 8N1 frames (0x31, 0x32, 0x33) 200 samples apart on a 12-channel capture.
struct Capture {
    SampleBufferInfo info;
    std::vector<uint8_t> buffer;
};

Capture MakeThreeFrames() {
    Capture capture{{0, 12, 800, 2, 0}, std::vector<uint8_t>(800 * 2)};
    for (uint32_t t = 0; t < capture.info.sampleCount; ++t) {
        SetBit(capture.info, capture.buffer.data(), kLine, t, 1);
    }
    for (uint32_t frame = 0; frame < 3; ++frame) {
        const uint32_t start = 100 + 200 * frame;
        const uint32_t value = 0x31 + frame;
        for (uint32_t bit = 0; bit < 10; ++bit) {
            const uint8_t level = bit == 0 ? 0 : bit == 9 ? 1 : (value >> (bit - 1)) & 1u;
            for (uint32_t k = 0; k < kBitSamples; ++k) {
                SetBit(capture.info, capture.buffer.data(), kLine, start + bit * kBitSamples + k,
                       level);
            }
        }
    }
    return capture;
}

class RecordRetrieval : public testing::Test {
  protected:
    void SetUp() override {
        ResetLibrary();
        ASSERT_EQ(QUOR_EXP_setInterpreter(6, 1, 11), QUOR_OK);
        ASSERT_EQ(QUOR_EXP_setConfiguration(6, 2, kLine + 1, 0), QUOR_OK);
        CaptureSettings settings{};
        settings.sampleRate = 96000;
        ASSERT_EQ(quor_exp_interprete_data(capture.info, settings, capture.buffer.data(), 0),
                  QUOR_OK);
        ASSERT_EQ(quor_exp_get_data(0, 0, nullptr, 0, 0), 3);
    }
    void TearDown() override { ResetLibrary(); }
    Capture capture = MakeThreeFrames();
};

TEST_F(RecordRetrieval, CopiesAtMostTheRequestedCountAndNeverWritesBeyondIt) {
    constexpr size_t kGuard = 45;
    for (uint32_t count = 0; count <= 5; ++count) {
        SCOPED_TRACE(count);
        std::vector<uint8_t> bytes(45 * count + kGuard, 0xEE);
        const int32_t copied =
            quor_exp_get_data(1, count, reinterpret_cast<DecodedRecord*>(bytes.data()), 0, 0);
        EXPECT_EQ(copied, static_cast<int32_t>(std::min(count, 3u)));
        for (size_t i = 45 * static_cast<size_t>(copied); i < bytes.size(); ++i) {
            ASSERT_EQ(bytes[i], 0xEE) << "byte " << i << " written";
        }
        for (int32_t r = 0; r < copied; ++r) {
            const auto* record = reinterpret_cast<const DecodedRecord*>(bytes.data() + 45 * r);
            EXPECT_EQ(record->value[0], '3');
            EXPECT_EQ(record->value[1], '1' + r);
            EXPECT_EQ(record->value[2], '\0');
            EXPECT_EQ(StartOf(*record), 100u + 200u * r);
        }
    }
}

TEST_F(RecordRetrieval, RefusedRequestsAnswerNoRecordsAndKeepTheStoredOnes) {
    // A retrieval it cannot serve answers the count 0 and leaves the caller's buffer alone.
    DecodedRecord record{};
    std::memset(&record, 0xEE, sizeof record);
    EXPECT_EQ(quor_exp_get_data(1, 1, nullptr, 0, 0), 0);
    EXPECT_EQ(quor_exp_get_data(1, 0, nullptr, 0, 0), 0);
    EXPECT_EQ(quor_exp_get_data(2, 1, &record, 0, 0), 0);
    EXPECT_EQ(quor_exp_get_data(UINT32_MAX, 1, &record, 0, 0), 0);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    for (size_t i = 0; i < sizeof record; ++i) {
        ASSERT_EQ(bytes[i], 0xEE) << "byte " << i << " written";
    }

    CaptureSettings settings{};
    settings.sampleRate = 96000;
    SampleBufferInfo invalid = capture.info;
    invalid.channelCount = 17; // more than two bytes per sample hold
    EXPECT_EQ(quor_exp_interprete_data(capture.info, settings, nullptr, 0),
              QUOR_ERR_MISSING_BUFFER);
    EXPECT_EQ(quor_exp_interprete_data(invalid, settings, capture.buffer.data(), 0),
              QUOR_ERR_INVALID_DESCRIPTION);
    EXPECT_EQ(quor_exp_get_data(0, 0, nullptr, 0, 0), 3);
}

TEST_F(RecordRetrieval, SlotsMergeByStartWithTiesInSlotOrder) {
    // Slot 3 and slot 1 run the same interpreter on the same line: every frame appears
    // twice at the same start, slot 1's record first.
    ASSERT_EQ(QUOR_EXP_setInterpreter(6, 3, 33), QUOR_OK);
    CaptureSettings settings{};
    settings.sampleRate = 96000;
    ASSERT_EQ(quor_exp_interprete_data(capture.info, settings, capture.buffer.data(), 0), QUOR_OK);
    std::vector<DecodedRecord> records(6);
    ASSERT_EQ(quor_exp_get_data(1, 6, records.data(), 0, 0), 6);
    for (uint32_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(StartOf(records[i]), 100u + 200u * (i / 2));
        EXPECT_EQ(records[i].color, i % 2 == 0 ? 11 : 33);
    }
}

// Interprets the capture with the current set-up and fetches every record.
std::vector<DecodedRecord> InterpretAndFetchAll(const Capture& capture) {
    CaptureSettings settings{};
    settings.sampleRate = 96000;
    const Interpretation decoded = InterpretAndFetch(capture.info, settings, capture.buffer.data());
    EXPECT_EQ(decoded.result, QUOR_OK);
    EXPECT_EQ(decoded.fetched, static_cast<int32_t>(decoded.records.size()));
    return decoded.records;
}

bool SameRecord(const DecodedRecord& a, const DecodedRecord& b) {
    return std::memcmp(&a, &b, sizeof(DecodedRecord)) == 0;
}

TEST_F(RecordRetrieval, TwoSlotsOfUnequalRecordsMergeStablyByStartForEveryCount) {
    // SPI selected by the UART line itself: a word, often cut short, in the low stretches
    // of the line, the first starting with each frame. Two runs whose starts interleave and
    // tie, of lengths that vary with the clock's period.
    constexpr uint32_t kClock = 5;
    struct Layout {
        uint32_t uartSlot;
        uint32_t spiSlot;
        uint32_t clockHalfPeriod; // samples
    };
    const Layout layouts[] = {{1, 3, 1}, {3, 1, 1}, {1, 3, 3}, {1, 3, 7}, {3, 1, 9}, {1, 3, 12}};
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.clockHalfPeriod);
        SCOPED_TRACE(layout.uartSlot);
        for (uint32_t t = 0; t < capture.info.sampleCount; ++t) {
            SetBit(capture.info, capture.buffer.data(), kClock, t, t / layout.clockHalfPeriod % 2);
        }
        ResetLibrary();
        ASSERT_EQ(QUOR_EXP_setConfiguration(6, 2, kLine + 1, 0), QUOR_OK);
        ASSERT_EQ(QUOR_EXP_setConfiguration(5, 2, kClock + 1, 0), QUOR_OK);
        ASSERT_EQ(QUOR_EXP_setConfiguration(5, 3, kClock + 2, 0), QUOR_OK);
        ASSERT_EQ(QUOR_EXP_setConfiguration(5, 4, kLine + 1, 0), QUOR_OK);
        ASSERT_EQ(QUOR_EXP_setInterpreter(6, layout.uartSlot, 11), QUOR_OK);
        const std::vector<DecodedRecord> uart = InterpretAndFetchAll(capture);
        ASSERT_EQ(QUOR_EXP_setInterpreter(0, layout.uartSlot, 0), QUOR_OK);
        ASSERT_EQ(QUOR_EXP_setInterpreter(5, layout.spiSlot, 22), QUOR_OK);
        const std::vector<DecodedRecord> spi = InterpretAndFetchAll(capture);
        ASSERT_EQ(QUOR_EXP_setInterpreter(6, layout.uartSlot, 11), QUOR_OK);
        const std::vector<DecodedRecord> both = InterpretAndFetchAll(capture);
        ASSERT_EQ(uart.size(), 3u);

        // The lower slot's records first, then ordered by start, ties keeping slot order.
        std::vector<DecodedRecord> expected = layout.uartSlot < layout.spiSlot ? uart : spi;
        const std::vector<DecodedRecord>& later = layout.uartSlot < layout.spiSlot ? spi : uart;
        expected.insert(expected.end(), later.begin(), later.end());
        std::stable_sort(
            expected.begin(), expected.end(),
            [](const DecodedRecord& a, const DecodedRecord& b) { return StartOf(a) < StartOf(b); });
        ASSERT_EQ(both.size(), expected.size());
        for (size_t count = 0; count <= expected.size(); ++count) {
            SCOPED_TRACE(count);
            std::vector<DecodedRecord> fetched(count);
            ASSERT_EQ(quor_exp_get_data(1, static_cast<uint32_t>(count), fetched.data(), 0, 0),
                      static_cast<int32_t>(count));
            for (size_t i = 0; i < count; ++i) {
                ASSERT_TRUE(SameRecord(fetched[i], expected[i])) << "record " << i;
            }
        }
    }
}

TEST_F(RecordRetrieval, AnInterpretationWithoutSlotsStoresNoRecords) {
    ResetLibrary();
    CaptureSettings settings{};
    ASSERT_EQ(quor_exp_interprete_data(capture.info, settings, capture.buffer.data(), 0), QUOR_OK);
    EXPECT_EQ(quor_exp_get_data(0, 0, nullptr, 0, 0), 0);
}

} // namespace
