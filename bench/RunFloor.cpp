// The floor of the test run's wall time: the run's own generators, compiled from the same
// source, with the run's description and settings, calling a SetBit that does nothing. So
// only SetBit's own work differs from the run's 195,000,000 bit calls; everything else the
// run does (reports, interpretation) is left out.
#include "synth/AsyncSerial.h"
#include "synth/ClockedSerial.h"

#include <cstdio>
#include <cstdlib>

int main() {
    const SampleBufferInfo info{1, 36, 5'000'000, 5, 0};
    CaptureSettings capture{};
    capture.sampleRate = 50'000;
    const ClockedSerialSettings clockedSerial{2, 3, 1, {0, 0, 8, 0}};
    const AsyncSerialSettings asyncSerial{6, 9600, 8, kParityOdd, 0, 1.0f};
    auto* buffer = static_cast<uint8_t*>(std::malloc(size_t{5} * 5'000'000));
    const bool written = GenerateClockedSerialPattern(info, clockedSerial, buffer) &&
                         GenerateAsyncSerialPattern(info, capture, asyncSerial, buffer);
    std::printf("%s\n", written ? "done" : "no buffer");
    std::free(buffer);
    return 0;
}
