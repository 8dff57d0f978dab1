// Interpretation speed against the cheapest possible pass over the same bytes, and SetBit's
// cost against an empty call, all in one process. Google Benchmark times each piece on its
// own; the summary printed at the end takes interleaved medians and their ratios.
#include "CallLoops.h"
#include "EmptySetBit.h"
#include "SpeedCaptures.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kSummaryRepetitions = 21;
constexpr uint32_t kCallSamples = 100000; // 3,600,000 calls a timing

// XOR of the buffer in 8-byte words: a plain sequential read of every byte.
uint64_t FoldWords(const std::vector<uint8_t>& bytes) {
    uint64_t folded = 0;
    for (size_t i = 0; i + 8 <= bytes.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes.data() + i, sizeof word);
        folded ^= word;
    }
    return folded;
}

void PlainRead(benchmark::State& state, const SpeedCapture& capture) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(FoldWords(capture.bytes));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(capture.bytes.size()));
}

void Interpretation(benchmark::State& state, const SpeedCapture& capture) {
    size_t records = 0;
    for (auto _ : state) {
        records = InterpretAndFetch(capture).size();
    }
    state.counters["records"] = static_cast<double>(records);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(capture.bytes.size()));
}

void Calls(benchmark::State& state, SetBitFunction setBit, SpeedCapture& capture) {
    uint32_t first = 0;
    for (auto _ : state) {
        ClearSamples(setBit, capture.info, capture.bytes.data(), first, kCallSamples);
        first = (first + kCallSamples) % (capture.info.sampleCount - kCallSamples);
    }
    const double calls = double(state.iterations()) * kCallSamples * capture.info.channelCount;
    state.counters["ns/call"] =
        benchmark::Counter(calls * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <typename Work> double Milliseconds(Work&& work) {
    const auto begin = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin)
        .count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Times the pieces in turn, repetition after repetition, so that all of them see the same
// machine state, and prints the medians and their ratios.
void PrintSummary(const SpeedCapture& run, const SpeedCapture& dense, SpeedCapture& scratch) {
    std::vector<double> plain, runTimes, denseTimes, setBitTimes, emptyTimes;
    uint64_t sink = 0;
    for (int repetition = 0; repetition < kSummaryRepetitions; ++repetition) {
        plain.push_back(Milliseconds([&] { sink ^= FoldWords(run.bytes); }));
        runTimes.push_back(Milliseconds([&] { sink += InterpretAndFetch(run).size(); }));
        denseTimes.push_back(Milliseconds([&] { sink += InterpretAndFetch(dense).size(); }));
        setBitTimes.push_back(Milliseconds(
            [&] { ClearSamples(SetBit, scratch.info, scratch.bytes.data(), 0, kCallSamples); }));
        emptyTimes.push_back(Milliseconds([&] {
            ClearSamples(EmptySetBit, scratch.info, scratch.bytes.data(), 0, kCallSamples);
        }));
    }
    benchmark::DoNotOptimize(sink);
    const double plainMs = Median(plain);
    const double runMs = Median(runTimes);
    const double denseMs = Median(denseTimes);
    const double calls = double(kCallSamples) * scratch.info.channelCount;
    const double setBitNs = Median(setBitTimes) * 1e6 / calls;
    const double emptyNs = Median(emptyTimes) * 1e6 / calls;
    std::printf("\nSummary: medians of %d interleaved repetitions in this process\n",
                kSummaryRepetitions);
    std::printf("  %-52s %9.3f ms\n", "plain read (XOR of 25,000,000 bytes in 8-byte words)",
                plainMs);
    std::printf("  %-52s %9.3f ms  %6.2fx plain read\n", "run capture: interpretation + retrieval",
                runMs, runMs / plainMs);
    std::printf("  %-52s %9.3f ms  %6.2fx plain read\n",
                "dense capture: interpretation + retrieval", denseMs, denseMs / plainMs);
    std::printf("  %-52s %9.3f ns\n", "empty call (clear loop, shared library)", emptyNs);
    std::printf("  %-52s %9.3f ns  %6.2fx empty call\n", "SetBit call (clear loop)", setBitNs,
                setBitNs / emptyNs);
}

// Decodes a capture once and compares the records with what was generated.
bool DecodesAsGenerated(const char* name, const SpeedCapture& capture) {
    const std::vector<char> mismatch = FirstMismatch(capture, InterpretAndFetch(capture));
    if (!mismatch.empty()) {
        std::fprintf(stderr, "%s capture: %s\n", name, mismatch.data());
        return false;
    }
    std::printf("%s capture: %zu records, all as generated\n", name, capture.units.size());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    ApplyRunSetup();
    const SpeedCapture run = MakeRunCapture();
    const SpeedCapture dense = MakeDenseCapture();
    SpeedCapture scratch = MakeRunCapture();
    if (!DecodesAsGenerated("run", run) || !DecodesAsGenerated("dense", dense)) {
        return 1;
    }
    benchmark::RegisterBenchmark("PlainRead", [&](benchmark::State& s) {
        PlainRead(s, run);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("RunCapture", [&](benchmark::State& s) {
        Interpretation(s, run);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("DenseCapture", [&](benchmark::State& s) {
        Interpretation(s, dense);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("SetBitCalls", [&](benchmark::State& s) {
        Calls(s, SetBit, scratch);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("EmptyCalls", [&](benchmark::State& s) {
        Calls(s, EmptySetBit, scratch);
    })->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    PrintSummary(run, dense, scratch);
    benchmark::Shutdown();
    return 0;
}
