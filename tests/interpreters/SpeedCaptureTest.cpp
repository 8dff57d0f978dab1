// The benchmarks' captures through the public functions: the run capture and the dense one
// decode to exactly the units they were built with, and many slots merge correctly.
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

TEST_F(SpeedCaptureTest, RunCaptureDecodesToItsSixUnits) {
    const SpeedCapture capture = MakeRunSpeedCapture();
    const std::vector<char> mismatch = FirstMismatch(capture, Interpret(capture).records);
    EXPECT_TRUE(mismatch.empty()) << mismatch.data();
}

TEST_F(SpeedCaptureTest, DenseCaptureDecodesToEveryGeneratedUnit) {
    const SpeedCapture capture = MakeDenseSpeedCapture();
    ASSERT_GT(capture.units.size(), 140000u);
    const std::vector<char> mismatch = FirstMismatch(capture, Interpret(capture).records);
    EXPECT_TRUE(mismatch.empty()) << mismatch.data();
}

// Four slots, two of each interpreter: the records must be exactly those of each slot on its
// own, merged by start with ties in slot order, for whole and partial fetches alike.
TEST_F(SpeedCaptureTest, ManySlotsMergeLikeTheirSingleSlotRecordsStablySorted) {
    const SpeedCapture capture = MakeDenseSpeedCapture();
    struct Slot {
        uint32_t slot, interpreter, color;
    };
    const Slot slots[] = {{1, 6, 11}, {2, 5, 22}, {4, 6, 44}, {7, 5, 77}};
    std::vector<DecodedRecord> expected;
    for (const Slot& slot : slots) {
        EmptyAllSlots();
        QUOR_EXP_setInterpreter(slot.interpreter, slot.slot, slot.color);
        const std::vector<DecodedRecord> own = Interpret(capture).records;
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
