// CAN at 1 Mbit/s sampled at 8 MHz: frames back to back (an intermission apart) with random
// identifiers, kinds, lengths and data, built bit by bit by the tests' frame builder.
#include "CanLines.h"
#include "ProtocolCaptures.h"

#include <random>
#include <utility>

namespace {

constexpr uint32_t kLine = 9; // 0-based
constexpr uint32_t kBitrate = 1000000;
constexpr uint32_t kSampleRate = 8000000;
constexpr uint32_t kSampleCount = 5000000;

void Configure() {
    ConfigureCan(kLine, kBitrate);
    QUOR_EXP_setInterpreter(kCanInterpreterNumber, 1, 5);
}

} // namespace

std::vector<ProtocolCapture> CanCaptures() {
    ProtocolCapture capture =
        MakeProtocolCapture("CAN 1M at 8 MHz", 5.0, kSampleCount, kSampleRate, Configure);
    // The frames are written into a test capture of the same layout, then moved over.
    TestCapture lines = MakeCapture(capture.info.channelCount, kSampleCount, kSampleRate);
    SetLevel(lines, kLine, 0, kSampleCount, true);
    const CanClock clock{kSampleRate, kBitrate, 0};
    std::mt19937 random(4);
    uint32_t start = CanBoundary(clock, 0, 11);
    for (;;) {
        const CanWire wire = BuildCanFrame(RandomCanFrame(random));
        if (CanBoundary(clock, start, wire.levels.size()) >= kSampleCount) {
            break;
        }
        for (const CanRecord& record : ExpectedCanRecords(wire, clock, start)) {
            capture.expected.push_back(ExpectedRecord{record.type, kLine + 1, record.value,
                                                      record.start,
                                                      record.last - record.start + 1});
        }
        start = CanBoundary(clock, WriteCanBits(lines, kLine, clock, start, wire.levels), 3);
    }
    capture.bytes = std::move(lines.bytes);
    std::vector<ProtocolCapture> captures;
    captures.push_back(std::move(capture));
    return captures;
}
