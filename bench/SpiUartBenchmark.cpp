// Decoding speed of the SPI and UART interpreters on dense 5,000,000-sample captures: the
// decode functions alone (edges extracted beforehand) and the whole public interpretation.
#include "Catalogue.h"
#include "Edges.h"
#include "RecordFormat.h"
#include "TestSupport.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr uint32_t kSamples = 5000000;

// Continuous mode-0 SPI, a bit every 4 samples, select released after every 16 words:
// about 150,000 words on MOSI.
TestCapture DenseSpiCapture() {
    TestCapture capture = MakeCapture(8, kSamples, 1000000);
    const SpiPins pins{0, 1, kNoLine, 2};
    const SpiTiming timing{0, 0, false, 2, 1, 0, 1};
    SetSpiIdle(capture, pins, timing);
    std::vector<uint32_t> words(16);
    uint32_t start = 0;
    for (uint32_t value = 0; start + 16 * 32 + 8 < kSamples; ++value) {
        for (uint32_t i = 0; i < words.size(); ++i) {
            words[i] = (value * 16 + i) * 37 & 0xFF;
        }
        start = WriteSpiTransfer(capture, pins, timing, start, words, {}) + 2;
    }
    return capture;
}

// 8N1 frames back to back on RX and TX, 10 samples a bit: about 100,000 frames.
TestCapture DenseUartCapture() {
    TestCapture capture = MakeCapture(8, kSamples, 96000);
    const UartFormat format{9600, 8, 1, 2};
    for (uint32_t line = 0; line < 2; ++line) {
        SetLevel(capture, line, 0, kSamples, true);
        uint32_t start = 1 + 37 * line;
        for (uint32_t value = 0; start + 110 < kSamples; ++value) {
            start = WriteUartFrame(capture, line, format, start, value * 91 & 0xFF);
        }
    }
    return capture;
}

std::vector<ParameterValue> SpiParameters() {
    return {{0, 1}, {1, 0}, {2, 0}, {3, 0}, {0, 1}, {0, 1}, {0, 1}, {0, 0}};
}

std::vector<ParameterValue> UartParameters() {
    return {{0, 1}, {1, 0}, {0, 7}, {0, 7}, {0, 1}, {0, 3}, {2, 0}};
}

void RunDecode(benchmark::State& state, const TestCapture& capture,
               const InterpreterDescriptor& interpreter, const std::vector<ParameterValue>& values,
               const std::vector<uint32_t>& watched) {
    CaptureEdges edges;
    ExtractEdges(capture.info, capture.bytes.data(), watched, InitialExtractionForms(), edges);
    const DecodeInput input{&edges,
                            capture.info.sampleCount,
                            capture.settings.sampleRate,
                            interpreter.parameters,
                            values.data(),
                            1};
    std::vector<DecodedRecord> records;
    for (auto _ : state) {
        records.clear();
        records.shrink_to_fit();
        // At least what the library reserves for such a slot (its estimate, at most 2^19).
        records.reserve(size_t{1} << 19);
        RecordWriter writer = MakeRecordWriter(records, QUOR_FORMAT_HEX, 1);
        interpreter.decode(input, writer);
        benchmark::DoNotOptimize(records.data());
    }
    state.counters["records"] = static_cast<double>(records.size());
}

void BM_SpiDecode(benchmark::State& state) {
    static const TestCapture capture = DenseSpiCapture();
    RunDecode(state, capture, *FindInterpreter(5), SpiParameters(), {0, 1, 2});
}

void BM_UartDecode(benchmark::State& state) {
    static const TestCapture capture = DenseUartCapture();
    RunDecode(state, capture, *FindInterpreter(6), UartParameters(), {0, 1});
}

// Through the exported functions: edge extraction, decoding, merging and retrieval.
void RunInterpretation(benchmark::State& state, const TestCapture& capture) {
    std::vector<DecodedRecord> records;
    for (auto _ : state) {
        quor_exp_interprete_data(capture.info, capture.settings, capture.bytes.data(), 0);
        const int32_t count = quor_exp_get_data(0, 0, nullptr, 0, 0);
        records.resize(static_cast<size_t>(count));
        quor_exp_get_data(1, static_cast<uint32_t>(count), records.data(), 0, 0);
    }
    state.counters["records"] = static_cast<double>(records.size());
}

void BM_SpiInterpretation(benchmark::State& state) {
    static const TestCapture capture = DenseSpiCapture();
    ResetLibrary();
    ConfigureSpi(SpiPins{0, 1, kNoLine, 2}, SpiTiming{0, 0, false, 2, 1, 0, 1});
    QUOR_EXP_setInterpreter(5, 1, 1);
    RunInterpretation(state, capture);
    ResetLibrary();
}

void BM_UartInterpretation(benchmark::State& state) {
    static const TestCapture capture = DenseUartCapture();
    ResetLibrary();
    ConfigureUart(0, 1, UartFormat{9600, 8, 1, 2});
    QUOR_EXP_setInterpreter(6, 1, 1);
    RunInterpretation(state, capture);
    ResetLibrary();
}

BENCHMARK(BM_SpiDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UartDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpiInterpretation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UartInterpretation)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
