#include "SpeedCaptures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

void EmptyAllSlots() {
    for (uint32_t slot = 1; slot <= QUOR_SLOT_COUNT; ++slot) {
        QUOR_EXP_setInterpreter(0, slot, 0);
    }
}

class SpeedCaptureTest : public testing::Test {
  protected:
    void SetUp() override {
        EmptyAllSlots();
        ApplyRunSetup();
    }
    void TearDown() override { EmptyAllSlots(); }
};

uint32_t StartOf(const DecodedRecord& record) {
    return record.start[0] | record.start[1] << 8 | record.start[2] << 16 |
           static_cast<uint32_t>(record.start[3]) << 24;
}

std::string Describe(const DecodedRecord& record) {
    return std::to_string(StartOf(record)) + "/" + std::to_string(record.channel) + "/" +
           std::to_string(record.color) + "/" + std::string(record.value, 2);
}

TEST_F(SpeedCaptureTest, RunCaptureDecodesToItsSixUnits) {
    const SpeedCapture capture = MakeRunCapture();
    const std::vector<char> mismatch = FirstMismatch(capture, InterpretAndFetch(capture));
    EXPECT_TRUE(mismatch.empty()) << mismatch.data();
}

TEST_F(SpeedCaptureTest, DenseCaptureDecodesToEveryGeneratedUnit) {
    const SpeedCapture capture = MakeDenseCapture();
    ASSERT_GT(capture.units.size(), 140000u);
    const std::vector<char> mismatch = FirstMismatch(capture, InterpretAndFetch(capture));
    EXPECT_TRUE(mismatch.empty()) << mismatch.data();
}

// Four slots, two of each interpreter: the records must be exactly those of each slot on its
// own, merged by start with ties in slot order, for whole and partial fetches alike.
TEST_F(SpeedCaptureTest, ManySlotsMergeLikeTheirSingleSlotRecordsStablySorted) {
    const SpeedCapture capture = MakeDenseCapture();
    struct Slot {
        uint32_t slot, interpreter, color;
    };
    const Slot slots[] = {{1, 6, 11}, {2, 5, 22}, {4, 6, 44}, {7, 5, 77}};
    std::vector<DecodedRecord> expected;
    for (const Slot& slot : slots) {
        EmptyAllSlots();
        QUOR_EXP_setInterpreter(slot.interpreter, slot.slot, slot.color);
        const std::vector<DecodedRecord> own = InterpretAndFetch(capture);
        ASSERT_FALSE(own.empty());
        expected.insert(expected.end(), own.begin(), own.end());
    }
    std::stable_sort(
        expected.begin(), expected.end(),
        [](const DecodedRecord& a, const DecodedRecord& b) { return StartOf(a) < StartOf(b); });
    EmptyAllSlots();
    for (const Slot& slot : slots) {
        QUOR_EXP_setInterpreter(slot.interpreter, slot.slot, slot.color);
    }
    CaptureSettings settings = capture.settings;
    ASSERT_EQ(quor_exp_interprete_data(capture.info, settings, capture.bytes.data(), 0), QUOR_OK);
    ASSERT_EQ(quor_exp_get_data(0, 0, nullptr, 0, 0), static_cast<int32_t>(expected.size()));
    const uint32_t total = static_cast<uint32_t>(expected.size());
    for (uint32_t count : {0u, 1u, 2u, 3u, total / 3, total - 1, total}) {
        std::vector<DecodedRecord> records(count + 1);
        ASSERT_EQ(quor_exp_get_data(1, count, records.data(), 0, 0), static_cast<int32_t>(count));
        for (uint32_t i = 0; i < count; ++i) {
            ASSERT_EQ(Describe(records[i]), Describe(expected[i]))
                << "record " << i << " of " << count;
        }
    }
}

} // namespace
