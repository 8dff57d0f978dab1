// Fuzzes the capture reader on any bytes: session files (zips), VCD, CSV, gzip and raw dumps,
// recognised by content as from a file. The first byte picks the options: a sample rate or
// none, a raw dump of one to four bytes a sample or recognition by content, one to four
// threads. Whatever the input, the reader answers; a capture it reads must be one the
// library can take, its description matching its bytes and names, every byte readable.
#include "CaptureReader.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr uint64_t kLargestCapture = uint64_t{64} << 20; // bytes of samples a run may make

void Check(bool promise, const char* what) {
    if (!promise) {
        std::fprintf(stderr, "capture reader broke a promise: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const uint8_t mode = data[0];
    CaptureReadOptions options;
    options.sampleRate = (mode & 1) != 0 ? 1000000 : 0;
    if ((mode & 2) != 0) {
        options.format = CaptureFormat::kRaw;
        options.unitSize = 1 + ((mode >> 2) & 3);
        options.sampleRate = 1000;
    }
    options.threads = 1 + ((mode >> 4) & 3);
    options.largestCapture = kLargestCapture;
    const CaptureReading reading = ReadCaptureFromMemory(data + 1, size - 1, "input", options);
    if (reading.failure.problem != CaptureProblem::kNone) {
        Check(!reading.failure.message.empty(), "a failure says what failed");
        Check(reading.capture.bytes == nullptr, "a failure keeps no samples");
        return 0;
    }
    const Capture& capture = reading.capture;
    const SampleBufferInfo& info = capture.info;
    Check(info.channelCount >= 1 && info.bytesPerSample >= 1 &&
              info.channelCount <= 8ull * info.bytesPerSample,
          "the description is one the library takes");
    Check(capture.channelNames.size() == info.channelCount, "a name for every channel");
    Check(CaptureByteCount(capture) <= kLargestCapture, "no capture beyond the limit");
    Check((capture.bytes != nullptr) == (CaptureByteCount(capture) != 0),
          "bytes exactly when there are samples");
    // Every byte is read: a description larger than the allocation shows as an overflow.
    uint64_t sum = 0;
    const uint8_t* samples = CaptureSamples(capture);
    for (size_t i = 0; i < CaptureByteCount(capture); ++i) {
        sum += samples[i];
    }
    Check(sum <= 255u * CaptureByteCount(capture), "bytes are bytes");
    Check(reading.format != CaptureFormat::kDetect, "a capture read has a format");
    return 0;
}
