// Writes the large session file that the reading benchmark decodes (bench/README.md,
// "Reading large captures"): one byte a sample at 8 MHz, a logger's traffic: a line of UART
// text on channel 1 (TX, 115200 baud 8N1) every 100 ms and an I2C register read on channels
// 2 and 3 (SCL, SDA, 400 kHz) every 10 ms, in 4 MiB chunks deflated as sigrok writes them.
//
// Usage: MakeLargeSession <file.sr> [samples, default 1073741824]
#include "I2cLines.h"
#include "TestCapture.h"
#include "UartLines.h"
#include "ZipWriter.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr uint32_t kSampleRate = 8000000;
constexpr uint32_t kTx = 0;
constexpr I2cPins kI2c{1, 2};
constexpr uint32_t kLineEvery = 800000;       // samples: 100 ms
constexpr uint32_t kTransactionEvery = 80000; // samples: 10 ms
constexpr size_t kChunkBytes = size_t{4} << 20;

// A line of text every kLineEvery samples, its characters back to back.
void WriteUartTraffic(TestCapture& capture) {
    const UartFormat format{115200, 8, 1, 2};
    for (uint32_t line = 0; (line + 1) * uint64_t{kLineEvery} < capture.info.sampleCount; ++line) {
        uint32_t at = 1000 + line * kLineEvery;
        const std::string text = "sample " + std::to_string(line) + ": temperature " +
                                 std::to_string(20 + line % 7) + "." + std::to_string(line % 10) +
                                 " C, humidity " + std::to_string(40 + line % 13) + " %\r\n";
        for (const char c : text) {
            at = WriteUartFrame(capture, kTx, format, at, static_cast<uint8_t>(c)) + 2;
        }
    }
}

// A register read: start, address 0x48 write, register, repeated start, address read, two
// bytes, stop.
void WriteI2cTraffic(TestCapture& capture) {
    const I2cTiming timing{10, 10, 3};
    I2cBus bus = MakeI2cBus(capture, kI2c, 0);
    for (uint32_t n = 0; bus.at + kTransactionEvery < capture.info.sampleCount; ++n) {
        const uint32_t next = bus.at + kTransactionEvery;
        WriteI2cStart(bus, timing);
        WriteI2cByte(bus, timing, 0x48 << 1, false);
        WriteI2cByte(bus, timing, n % 4, false);
        WriteI2cStart(bus, timing);
        WriteI2cByte(bus, timing, 0x48 << 1 | 1, false);
        WriteI2cByte(bus, timing, (n * 37) & 0xFF, false);
        WriteI2cByte(bus, timing, (n * 11) & 0xFF, true);
        WriteI2cStop(bus, timing);
        HoldI2c(bus, next - bus.at);
    }
    HoldI2c(bus, capture.info.sampleCount - bus.at);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s <file.sr> [samples]\n", argv[0]);
        return 2;
    }
    const uint32_t samples =
        argc == 3 ? static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)) : 1u << 30;
    TestCapture capture = MakeCapture(8, samples, kSampleRate);
    SetLevel(capture, kTx, 0, samples, true);
    WriteUartTraffic(capture);
    WriteI2cTraffic(capture);
    const std::string metadata =
        SessionMetadata(1, 8, "8 MHz", {"TX", "SCL", "SDA", "D3", "D4", "D5", "D6", "D7"});
    std::string bytes(capture.bytes.begin(), capture.bytes.end());
    capture.bytes = {};
    const std::string archive = SessionArchive(metadata, bytes, kChunkBytes);
    bytes = {};
    WriteFileBytes(argv[1], archive);
    std::printf("%s: %u samples, %zu bytes\n", argv[1], samples, archive.size());
    return 0;
}
