// The SPI real captures.
#include "SigrokCaptureCases.h"
#include "SpiCompare.h"

namespace {

CaptureCase SpiCase(const char* name, const char* file, SpiPins pins, const char* decoder,
                    std::vector<ComparedLine> lines, size_t expectedUnits,
                    const char* expectedStart) {
    return CaptureCase{name,
                       file,
                       [pins] {
                           ConfigureSpi(pins, SpiTiming{0, 0, false, 1, 0, 0, 0});
                           QUOR_EXP_setInterpreter(kSpiInterpreterNumber, 1, 1);
                       },
                       decoder,
                       std::move(lines),
                       [](const TestCapture&, const std::vector<DecodedRecord>& ours,
                          const std::vector<Annotation>& theirs, const ComparedLine& line) {
                           const std::vector<WordSummary> words = SigrokWords(theirs);
                           ExpectSameWords(OurWords(ours, line.channel), words);
                           return words.size();
                       },
                       expectedUnits,
                       expectedStart};
}

} // namespace

std::vector<CaptureCase> SpiCaptureCases() {
    return {SpiCase("SpiCountMsb", "spi-count-msb.sr", {0, 2, kNoLine, 1}, "spi:clk=0:cs=1:mosi=2",
                    {{3, "spi=mosi-data"}}, 256, "00 01 02 03"),
            SpiCase("Cc1101BurstRead", "cc1101-burst-read.sr", {1, 0, 2, 5},
                    "spi:mosi=MOSI:clk=CLK:miso=MISO:cs=CS",
                    {{1, "spi=mosi-data"}, {3, "spi=miso-data"}}, 19, "FB 00 BF 00")};
}
