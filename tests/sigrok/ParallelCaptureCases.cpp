// The parallel bus real captures: eight lines counting up, without a clock and with D0 as
// the clock.
#include "ParallelCompare.h"
#include "ParallelLines.h"
#include "SigrokCaptureCases.h"

#include <array>

namespace {

CaptureCase ParallelCase(const char* name, const char* file, ParallelPins pins, const char* decoder,
                         size_t expectedUnits, const char* expectedStart) {
    const BusSampling sampling =
        pins.clock == kNoLine ? BusSampling::kUnclocked : BusSampling::kOneEdgeKind;
    return CaptureCase{name,
                       file,
                       [pins] {
                           ConfigureParallel(pins, kParallelRising);
                           QUOR_EXP_setInterpreter(kParallelInterpreterNumber, 1, 1);
                       },
                       decoder,
                       {{static_cast<uint8_t>(pins.data[0] + 1), "parallel=items"}},
                       [sampling](const TestCapture&, const std::vector<DecodedRecord>& ours,
                                  const std::vector<Annotation>& theirs, const ComparedLine& line) {
                           const std::vector<BusValue> values = SigrokBusValues(theirs);
                           ExpectSameBusValues(OurBusValues(ours, line.channel), values, sampling);
                           return values.size();
                       },
                       expectedUnits,
                       expectedStart,
                       DecodeParallelWithSigrok};
}

} // namespace

std::vector<CaptureCase> ParallelCaptureCases() {
    const std::array<uint32_t, 8> lines{0, 1, 2, 3, 4, 5, 6, 7};
    return {ParallelCase("Incremental8ChannelsNoClock", "incremental_8ch_short.sr",
                         ParallelPins{lines, kNoLine},
                         "parallel:d0=D0:d1=D1:d2=D2:d3=D3:d4=D4:d5=D5:d6=D6:d7=D7", 8,
                         "00 01 02 03"),
            ParallelCase("Incremental8ChannelsClockD0", "incremental_8ch_long.sr",
                         ParallelPins{lines, 0},
                         "parallel:clk=D0:d0=D0:d1=D1:d2=D2:d3=D3:d4=D4:d5=D5:d6=D6:d7=D7", 4999,
                         "01 03 05 07")};
}
