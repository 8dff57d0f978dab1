// The 1-Wire real capture: a DS18B20 read at standard speed (ROM search, match ROM,
// conversion with polling read slots, scratchpad reads).
#include "OneWireCompare.h"
#include "OneWireLines.h"
#include "SigrokCaptureCases.h"

std::vector<CaptureCase> OneWireCaptureCases() {
    return {CaptureCase{"Ds18b20",
                        "ds18b20.sr",
                        [] {
                            ConfigureOneWire(0, false, QUOR_FORMAT_BINARY);
                            QUOR_EXP_setInterpreter(kOneWireInterpreterNumber, 1, 1);
                        },
                        "onewire_link:owr=0",
                        {{1, "onewire_link"}},
                        [](const TestCapture& capture, const std::vector<DecodedRecord>& ours,
                           const std::vector<Annotation>& theirs, const ComparedLine& line) {
                            const std::vector<OneWireUnit> units = SigrokOneWireUnits(
                                theirs, capture, line.channel - 1,
                                OneWireSamplingOffset(capture.settings.sampleRate, false));
                            ExpectSameOneWireUnits(OurOneWireUnits(ours, line.channel), units);
                            return units.size();
                        },
                        101,
                        "RP 11110000"}};
}
