// Writes the fuzz targets' seed corpus: fuzz/corpus/fuzz_api/ and fuzz/corpus/fuzz_decoders/
// (which the three fuzz_decoders builds share). The seeds are the test run's capture, made by
// the program's own generators, and the real captures (sigrok session files), each with the
// set-up that decodes it, in the input formats FuzzApi.cpp and FuzzDecoders.cpp read. Long
// steady stretches are cut short and every seed stops at a few KB, so the fuzzer starts
// from real traffic without spending its time on idle lines. fuzz/corpus/fuzz_capture/ gets
// the capture files themselves (session files, their VCD and CSV forms), text cut short.
//
// Usage: make_fuzz_seeds <folder of .sr captures> <corpus folder>
// (the preset builds it: build/fuzz/fuzz/make_fuzz_seeds tests/captures fuzz/corpus)
#include "CaptureReader.h"
#include "FuzzSupport.h"
#include "synth/AsyncSerial.h"
#include "synth/ClockedSerial.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kMaxSeedRun = 1024;     // samples of a steady stretch kept
constexpr size_t kDecoderSeedBytes = 4096; // signal bytes of a fuzz_decoders seed
constexpr uint32_t kApiSeedSamples = 512;  // samples of a capture in a fuzz_api seed
constexpr size_t kCaptureSeedText = 4096;  // bytes of a VCD or CSV kept for fuzz_capture

struct SeedCapture {
    uint32_t channelCount;
    uint32_t bytesPerSample;
    uint32_t sampleRate;
    uint32_t sampleCount;
    std::vector<uint8_t> bytes;
};

// A parameter's value in a seed's set-up; parameters not listed keep channel 0 and their
// default selection.
struct Setting {
    uint32_t parameter;
    uint32_t channel;
    uint32_t selection;
};

struct InterpreterSetup {
    uint32_t interpreter;
    std::vector<Setting> settings;
};

struct Seed {
    std::string name;
    std::string capture; // file in the captures folder, or "" for the test run's capture
    std::vector<InterpreterSetup> slots; // slot 1, 2, ...; colour 7 - slot index
};

// A real capture read by the capture reader.
bool ReadSession(const std::filesystem::path& path, SeedCapture& capture) {
    const CaptureReading reading = ReadCapture(path.string(), CaptureReadOptions{});
    if (reading.failure.problem != CaptureProblem::kNone) {
        std::fprintf(stderr, "%s\n", reading.failure.message.c_str());
        return false;
    }
    capture.channelCount = reading.capture.info.channelCount;
    capture.bytesPerSample = reading.capture.info.bytesPerSample;
    capture.sampleRate = reading.capture.sampleRate;
    capture.sampleCount = reading.capture.info.sampleCount;
    const uint8_t* bytes = CaptureSamples(reading.capture);
    capture.bytes.assign(bytes, bytes + CaptureByteCount(reading.capture));
    return capture.sampleCount != 0;
}

// The test run's capture, by the program's generators: 36 channels in 5 bytes a sample at
// 50 kHz, SPI words on channels 1 to 3 and UART frames on channel 6; the run's idle
// remainder is cut to a few thousand samples.
SeedCapture MakeRunCapture() {
    SeedCapture capture{36, 5, 50'000, 4'000, {}};
    capture.bytes.resize(size_t{capture.bytesPerSample} * capture.sampleCount);
    const SampleBufferInfo info{1, capture.channelCount, capture.sampleCount,
                                capture.bytesPerSample, 0};
    CaptureSettings settings{};
    settings.sampleRate = capture.sampleRate;
    GenerateClockedSerialPattern(info, ClockedSerialSettings{2, 3, 1, {0, 0, 8, 0}},
                                 capture.bytes.data());
    GenerateAsyncSerialPattern(info, settings, AsyncSerialSettings{6, 9600, 8, kParityOdd, 0, 1.0f},
                               capture.bytes.data());
    return capture;
}

void AppendVarint(std::vector<uint8_t>& out, uint32_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<uint8_t>(value | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<uint8_t>(value));
}

void AppendWord(std::vector<uint8_t>& out, uint32_t word) {
    for (uint32_t i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(word >> (8 * i)));
    }
}

// The value of every parameter of `setup`'s interpreter: the seed's, or channel 0 and the
// default selection.
std::vector<ParameterValue> ParameterValues(const InterpreterSetup& setup) {
    const InterpreterDescriptor* interpreter = FindInterpreter(setup.interpreter);
    std::vector<ParameterValue> values;
    for (uint32_t p = 0; p < interpreter->parameterCount; ++p) {
        values.push_back(ParameterValue{0, interpreter->parameters[p].defaultSelection});
    }
    for (const Setting& setting : setup.settings) {
        values[setting.parameter - 1] = ParameterValue{setting.channel, setting.selection};
    }
    return values;
}

// A fuzz_decoders input: the set-up, then the capture run-length encoded.
std::vector<uint8_t> DecoderSeed(const Seed& seed, const SeedCapture& capture) {
    std::vector<uint8_t> out;
    out.push_back(static_cast<uint8_t>(capture.channelCount - 1));
    out.push_back(static_cast<uint8_t>(capture.bytesPerSample - (capture.channelCount + 7) / 8));
    AppendWord(out, capture.sampleRate);
    out.push_back(static_cast<uint8_t>(seed.slots.size() - 1));
    for (size_t s = 0; s < seed.slots.size(); ++s) {
        out.push_back(static_cast<uint8_t>(seed.slots[s].interpreter - 1));
        out.push_back(static_cast<uint8_t>(7 - s));
    }
    for (uint32_t number = 1; number <= kInterpreterCount; ++number) {
        const auto setup =
            std::find_if(seed.slots.begin(), seed.slots.end(),
                         [&](const InterpreterSetup& slot) { return slot.interpreter == number; });
        if (setup == seed.slots.end()) {
            continue;
        }
        const std::vector<ParameterValue> values = ParameterValues(*setup);
        for (uint32_t p = 0; p < values.size(); ++p) {
            const ParameterDescriptor& parameter = *FindParameter(number, p + 1);
            if (parameter.kind != QUOR_PARAMETER_SELECTION) {
                const bool required = IsRequiredLine(number, p + 1);
                out.push_back(static_cast<uint8_t>(values[p].channel - (required ? 1 : 0)));
            }
            if (parameter.kind == QUOR_PARAMETER_CHANNEL) {
                continue;
            }
            // A listed choice as a byte, a number as four bytes, from the range's start.
            const uint32_t drawn = values[p].selection - parameter.minimumSelection;
            const int bytes = parameter.choiceValues != nullptr ? 1 : 4;
            for (int b = 0; b < bytes; ++b) {
                out.push_back(static_cast<uint8_t>(drawn >> (8 * b)));
            }
        }
    }
    const size_t width = capture.bytesPerSample;
    const uint8_t* samples = capture.bytes.data();
    out.insert(out.end(), samples, samples + width);
    const size_t signalStart = out.size();
    uint32_t sample = 0;
    while (sample < capture.sampleCount && out.size() - signalStart < kDecoderSeedBytes) {
        uint32_t next = sample + 1;
        while (next < capture.sampleCount &&
               std::equal(samples + next * width, samples + (next + 1) * width,
                          samples + sample * width)) {
            ++next;
        }
        AppendVarint(out, std::min(next - sample, kMaxSeedRun) - 1);
        for (size_t b = 0; b < width; ++b) {
            const uint8_t after = next < capture.sampleCount ? samples[next * width + b]
                                                             : samples[sample * width + b];
            out.push_back(static_cast<uint8_t>(samples[sample * width + b] ^ after));
        }
        sample = next;
    }
    return out;
}

void AppendNumber(std::vector<uint8_t>& out, uint32_t value) {
    if (value == 0) {
        out.push_back(kNumberZero);
    } else if (value < 256) {
        out.push_back(kNumberByte);
        out.push_back(static_cast<uint8_t>(value));
    } else {
        out.push_back(kNumberWord);
        AppendWord(out, value);
    }
}

// Interpretation of the capture as it is, then retrieval of everything, of one record, of
// none and into no buffer.
void AppendInterpretAndFetch(std::vector<uint8_t>& out) {
    out.insert(out.end(), {kCallInterpret, 7, 1, 0, 0});
    out.insert(out.end(), {kCallGetData, 0, 0, 0, 1});
    out.insert(out.end(), {kCallGetData, 1, 1, kNumberWord, 0xFF, 0xFF, 0xFF, 0xFF, 1});
    out.insert(out.end(), {kCallGetData, 1, 0, 1, 1});
    out.insert(out.end(), {kCallGetData, 1, 0, 5, 0});
}

// A fuzz_api input: the seed's set-up by the set-up calls, its capture's first samples as a
// new capture, interpretation and retrieval, and a few bits set and read.
std::vector<uint8_t> ApiSeed(const Seed& seed, const SeedCapture& capture) {
    std::vector<uint8_t> out;
    for (size_t s = 0; s < seed.slots.size(); ++s) {
        out.push_back(kCallSetInterpreter);
        AppendNumber(out, seed.slots[s].interpreter);
        AppendNumber(out, static_cast<uint32_t>(s + 1));
        AppendNumber(out, static_cast<uint32_t>(7 - s));
        for (const Setting& setting : seed.slots[s].settings) {
            out.push_back(kCallSetConfiguration);
            AppendNumber(out, seed.slots[s].interpreter);
            AppendNumber(out, setting.parameter);
            AppendNumber(out, setting.channel);
            AppendNumber(out, setting.selection);
        }
    }
    // From shortly before the first change on, where the traffic begins.
    const size_t width = capture.bytesPerSample;
    uint32_t first = 0;
    while (first + 1 < capture.sampleCount &&
           std::equal(capture.bytes.begin(), capture.bytes.begin() + width,
                      capture.bytes.begin() + (first + 1) * width)) {
        ++first;
    }
    first = first > 16 ? first - 16 : 0;
    const uint32_t samples = std::min(capture.sampleCount - first, kApiSeedSamples);
    out.insert(out.end(), {kCallNewCapture, static_cast<uint8_t>(capture.bytesPerSample - 1),
                           static_cast<uint8_t>(capture.channelCount - 1)});
    AppendVarint(out, samples);
    AppendNumber(out, 1);
    AppendNumber(out, 0);
    AppendNumber(out, capture.sampleRate);
    out.push_back(2); // content from the input
    out.insert(out.end(), capture.bytes.begin() + first * width,
               capture.bytes.begin() + (first + samples) * width);
    AppendInterpretAndFetch(out);
    // Bits inside and at the edges of the capture, set and read back.
    for (const uint32_t sample : {0u, samples / 2, samples - 1}) {
        out.insert(out.end(), {kCallSetBit, 7, 2, 0, 2});
        AppendVarint(out, sample);
        out.insert(out.end(), {1, 1});
        out.insert(out.end(), {kCallIsSet, 7, 1, 0, 2});
        AppendVarint(out, sample);
    }
    AppendInterpretAndFetch(out);
    return out;
}

// Every catalogue text, into buffers of the full size and of a few short ones.
std::vector<uint8_t> CatalogueSeed() {
    std::vector<uint8_t> out{kCallVersion};
    for (uint32_t index = 0; index <= kInterpreterCount + 1; ++index) {
        for (const uint8_t size : {100, 0, 1, 4}) {
            out.push_back(kCallInterpreterNames);
            AppendNumber(out, index);
            out.insert(out.end(), {size, 1});
        }
        for (uint32_t parameter = 0; parameter <= kMaxParameterCount + 1; ++parameter) {
            out.push_back(kCallConfigurationInfo);
            AppendNumber(out, index);
            AppendNumber(out, parameter);
            out.insert(out.end(), {100, static_cast<uint8_t>(parameter == 2 ? 3 : 100), 0});
        }
    }
    return out;
}

// A fuzz_capture input: the options byte (recognised by content, no rate, one thread), then
// the file, a text cut short; false for a compressed CSV, which inflates to megabytes of
// rows, too slow a seed.
bool CaptureSeed(const std::filesystem::path& path, std::vector<uint8_t>& seed) {
    std::ifstream file(path, std::ios::binary);
    seed.assign(1, 0);
    seed.insert(seed.end(), std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    const std::string extension = path.extension().string();
    if (extension == ".vcd" || extension == ".csv") {
        seed.resize(std::min(seed.size(), kCaptureSeedText + 1));
        return true;
    }
    return path.stem().extension() != ".csv";
}

bool WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

// The real captures and the set-ups that decode them (channels 1-based), as listed in the
// captures' README.
std::vector<Seed> Seeds() {
    const InterpreterSetup runUart{6, {{2, 7, 0}, {3, 0, 7}, {4, 0, 7}, {5, 0, 2}, {6, 0, 3}}};
    const InterpreterSetup runSpi{5, {{2, 3, 0}, {3, 4, 0}, {4, 2, 0}, {5, 0, 1}, {6, 0, 1}}};
    const std::vector<Setting> allLines{{3, 1, 0}, {4, 2, 0}, {5, 3, 0}, {6, 4, 0},
                                        {7, 5, 0}, {8, 6, 0}, {9, 7, 0}, {10, 8, 0}};
    std::vector<Setting> clockedLines = allLines;
    clockedLines.push_back({2, 1, 1});
    return {
        {"run", "", {runUart, runSpi}},
        {"spi-count-msb", "spi-count-msb.sr", {{5, {{2, 1, 0}, {3, 3, 0}, {4, 2, 0}}}}},
        {"cc1101-burst-read",
         "cc1101-burst-read.sr",
         {{5, {{1, 0, 2}, {2, 2, 0}, {3, 1, 0}, {4, 6, 0}, {8, 3, 0}}}}},
        {"hello-8n1-9600", "hello_world_8n1_9600.sr", {{6, {{2, 1, 0}, {3, 0, 7}, {6, 0, 3}}}}},
        {"hello-8o1-115200",
         "hello_world_8o1_115200.sr",
         {{6, {{1, 0, 4}, {2, 1, 0}, {3, 0, 12}, {5, 0, 2}}}}},
        {"rxtx-overlapped", "rxtx_overlapped.sr", {{6, {{2, 4, 0}, {3, 0, 12}, {7, 5, 0}}}}},
        {"i2c-nunchuk", "wii_nunchuk_init.sr", {{2, {{2, 1, 0}, {3, 2, 0}}}}},
        {"onewire-ds18b20", "ds18b20.sr", {{3, {{2, 1, 0}}}}},
        {"can-125k", "mcp2515dm-bm-125kbits_msg_222_5bytes.sr", {{4, {{2, 3, 0}, {3, 0, 5}}}}},
        {"can-fd-brs", "can_fd_ext_brs_64.sr", {{4, {{2, 1, 0}, {3, 0, 9}, {4, 0, 2000000}}}}},
        {"parallel-short", "incremental_8ch_short.sr", {{1, allLines}}},
        {"parallel-clocked", "incremental_8ch_long.sr", {{1, clockedLines}}},
    };
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <captures folder> <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path captures = argv[1];
    const std::filesystem::path corpus = argv[2];
    std::filesystem::create_directories(corpus / "fuzz_api");
    std::filesystem::create_directories(corpus / "fuzz_decoders");
    std::filesystem::create_directories(corpus / "fuzz_capture");
    bool written = WriteFile(corpus / "fuzz_api" / "catalogue", CatalogueSeed());
    for (const Seed& seed : Seeds()) {
        SeedCapture capture;
        if (seed.capture.empty()) {
            capture = MakeRunCapture();
        } else if (!ReadSession(captures / seed.capture, capture)) {
            std::fprintf(stderr, "cannot read %s\n", (captures / seed.capture).c_str());
            return 1;
        }
        written = WriteFile(corpus / "fuzz_decoders" / seed.name, DecoderSeed(seed, capture)) &&
                  WriteFile(corpus / "fuzz_api" / seed.name, ApiSeed(seed, capture)) && written;
    }
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(captures)) {
        const std::string extension = entry.path().extension().string();
        if (extension == ".sr" || extension == ".vcd" || extension == ".csv" ||
            extension == ".gz") {
            files.push_back(entry.path());
        }
    }
    for (const std::filesystem::path& file : files) {
        std::vector<uint8_t> seed;
        if (CaptureSeed(file, seed)) {
            written = WriteFile(corpus / "fuzz_capture" / file.filename(), seed) && written;
        }
    }
    return written ? 0 : 1;
}
