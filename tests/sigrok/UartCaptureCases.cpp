// The UART real captures.
#include "SigrokCaptureCases.h"
#include "UartCompare.h"

namespace {

CaptureCase UartCase(const char* name, const char* file, uint32_t rx, uint32_t tx,
                     UartFormat format, const char* decoder, std::vector<ComparedLine> lines,
                     size_t expectedUnits, const char* expectedStart) {
    return CaptureCase{name,
                       file,
                       [rx, tx, format] {
                           ConfigureUart(rx, tx, format);
                           QUOR_EXP_setInterpreter(kUartInterpreterNumber, 1, 1);
                       },
                       decoder,
                       std::move(lines),
                       [format](const TestCapture& capture, const std::vector<DecodedRecord>& ours,
                                const std::vector<Annotation>& theirs, const ComparedLine& line) {
                           const double bitTime = double(capture.settings.sampleRate) / format.baud;
                           const std::vector<FrameSummary> frames = SigrokFrames(theirs, bitTime);
                           ExpectSameFrames(OurFrames(ours, line.channel), frames, bitTime);
                           return frames.size();
                       },
                       expectedUnits,
                       expectedStart};
}

} // namespace

std::vector<CaptureCase> UartCaptureCases() {
    return {UartCase("HelloWorld8N1At9600", "hello_world_8n1_9600.sr", 0, kNoLine, {9600, 8, 1, 2},
                     "uart:tx=TX:baudrate=9600:format=hex",
                     {{1, "uart=tx-data:tx-parity-err:tx-warnings"}}, 56, "48 65 6C 6C 6F"),
            UartCase("HelloWorld8O1At115200", "hello_world_8o1_115200.sr", 0, kNoLine,
                     {115200, 8, 2, 2}, "uart:tx=TX:baudrate=115200:parity=odd:format=hex",
                     {{1, "uart=tx-data:tx-parity-err:tx-warnings"}}, 56, "48 65 6C 6C 6F"),
            UartCase("RxTxOverlapped8N1At115200", "rxtx_overlapped.sr", 3, 4, {115200, 8, 1, 2},
                     "uart:rx=RX:tx=TX:format=hex",
                     {{4, "uart=rx-data:rx-parity-err:rx-warnings"},
                      {5, "uart=tx-data:tx-parity-err:tx-warnings"}},
                     10, "7E 00 10 20 01")};
}
