// The floor of the test run's wall time: the run's own generators, compiled from the same
// source, with the run's description and settings (RunSetup), calling a SetBit that does
// nothing. So only SetBit's own work differs from the run's bit calls; everything else the
// run does (reports, interpretation) is left out.
#include "run/RunSetup.h"

#include <cstdio>
#include <cstdlib>

int main() {
    const SampleBufferInfo info = RunCaptureInfo();
    auto* buffer =
        static_cast<uint8_t*>(std::malloc(size_t{info.bytesPerSample} * info.sampleCount));
    const bool written = GenerateRunPatterns(buffer);
    std::printf("%s\n", written ? "done" : "no buffer");
    std::free(buffer);
    return 0;
}
