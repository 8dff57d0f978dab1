// Interpretation speed against the cheapest possible pass over the same bytes, and SetBit's
// cost against an empty call, all in one process. Google Benchmark times each piece on its
// own; the summary printed at the end takes interleaved medians and their ratios.
#include "CallLoops.h"
#include "Edges.h"
#include "EmptySetBit.h"
#include "SpeedCaptures.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr int kSummaryRepetitions = 21;
constexpr uint32_t kCallSamples = 100000; // 3,600,000 calls a timing

void PlainRead(benchmark::State& state, const SpeedCapture& capture) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(FoldWords(capture.bytes));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(capture.bytes.size()));
}

void TimeInterpretation(benchmark::State& state, const SpeedCapture& capture) {
    size_t records = 0;
    for (auto _ : state) {
        records = InterpretAndFetchLikeTheRun(capture.info, capture.settings, capture.bytes.data());
    }
    state.counters["records"] = static_cast<double>(records);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(capture.bytes.size()));
}

// The run's lines (0-based) in the order and forms the slots ask for them: the UART line's
// toggles, then the SPI clock's and data line's level words and its select line's toggles.
const std::vector<ChannelRequest> kRunRequests{
    {6, kChannelToggles}, {2, kChannelLevelWords}, {3, kChannelLevelWords}, {1, kChannelToggles}};

// The edge extraction alone, into a fresh result as the interpretation does it.
size_t Extract(const SpeedCapture& capture) {
    CaptureEdges edges;
    ExtractEdges(capture.info, capture.bytes.data(), kRunRequests, InitialExtractionForms(), edges);
    size_t toggles = 0;
    for (const ChannelEdges& channel : edges.channels) {
        toggles += channel.toggles.size();
    }
    return toggles;
}

void Extraction(benchmark::State& state, const SpeedCapture& capture) {
    size_t toggles = 0;
    for (auto _ : state) {
        toggles = Extract(capture);
    }
    state.counters["toggles"] = static_cast<double>(toggles);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(capture.bytes.size()));
}

void Calls(benchmark::State& state, SetBitFunction setBit, SpeedCapture& capture) {
    uint32_t first = 0;
    for (auto _ : state) {
        ClearSamples(setBit, capture.info, capture.bytes.data(), first, kCallSamples);
        first = (first + kCallSamples) % (capture.info.sampleCount - kCallSamples);
    }
    state.SetItemsProcessed(state.iterations() * int64_t{kCallSamples} * capture.info.channelCount);
}

// Medians of a plain read of the capture, of its interpretation and of its edge extraction
// alone, timed in turn with the order rotated every repetition, so that all three see the
// same states of the caches.
struct PairedTimes {
    double plainMs;
    double interpretationMs;
    double extractionMs;
};

PairedTimes TimeAgainstPlainRead(const SpeedCapture& capture) {
    std::vector<double> times[3];
    uint64_t sink = 0;
    auto piece = [&](int which) {
        times[which].push_back(Milliseconds([&] {
            if (which == 0) {
                sink ^= FoldWords(capture.bytes);
            } else if (which == 1) {
                sink += InterpretAndFetchLikeTheRun(capture.info, capture.settings,
                                                    capture.bytes.data());
            } else {
                sink += Extract(capture);
            }
        }));
    };
    piece(1); // warm-up: the first interpretation after another capture pays for its pages
    times[1].clear();
    for (int repetition = 0; repetition < kSummaryRepetitions; ++repetition) {
        for (int i = 0; i < 3; ++i) {
            piece((repetition + i) % 3);
        }
    }
    benchmark::DoNotOptimize(sink);
    return PairedTimes{Median(times[0]), Median(times[1]), Median(times[2])};
}

// Nanoseconds a call of `setBit` in the clear loop, median of the repetitions.
double NanosecondsPerCall(SetBitFunction setBit, SpeedCapture& scratch) {
    std::vector<double> times;
    for (int repetition = 0; repetition < kSummaryRepetitions; ++repetition) {
        times.push_back(Milliseconds(
            [&] { ClearSamples(setBit, scratch.info, scratch.bytes.data(), 0, kCallSamples); }));
    }
    return Median(times) * 1e6 / (double(kCallSamples) * scratch.info.channelCount);
}

void PrintSummary(const SpeedCapture& run, const SpeedCapture& dense, SpeedCapture& scratch) {
    const PairedTimes runTimes = TimeAgainstPlainRead(run);
    const PairedTimes denseTimes = TimeAgainstPlainRead(dense);
    const double emptyNs = NanosecondsPerCall(EmptySetBit, scratch);
    const double setBitNs = NanosecondsPerCall(SetBit, scratch);
    std::printf("\nSummary: medians of %d repetitions, interpretation, extraction and a plain "
                "read of the same buffer timed in turn\n",
                kSummaryRepetitions);
    for (const auto& [name, times] :
         {std::pair{"run capture", runTimes}, std::pair{"dense capture", denseTimes}}) {
        std::printf("  %-13s interpretation + retrieval %9.3f ms  %6.2fx plain read (%.3f ms)\n",
                    name, times.interpretationMs, times.interpretationMs / times.plainMs,
                    times.plainMs);
        std::printf("  %-13s of which edge extraction   %9.3f ms  %6.2fx plain read\n", "",
                    times.extractionMs, times.extractionMs / times.plainMs);
    }
    std::printf("  %-44s %9.3f ns\n", "empty call (shared library, clear loop)", emptyNs);
    std::printf("  %-44s %9.3f ns  %6.2fx the empty call\n", "SetBit call (clear loop)", setBitNs,
                setBitNs / emptyNs);
}

// Decodes a capture once and compares the records with what was generated.
bool DecodesAsGenerated(const char* name, const SpeedCapture& capture) {
    const std::vector<char> mismatch = FirstMismatch(capture, Interpret(capture).records);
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
    const SpeedCapture run = MakeRunSpeedCapture();
    const SpeedCapture dense = MakeDenseSpeedCapture();
    SpeedCapture scratch = MakeRunSpeedCapture();
    if (!DecodesAsGenerated("run", run) || !DecodesAsGenerated("dense", dense)) {
        return 1;
    }
    benchmark::RegisterBenchmark("PlainRead", [&](benchmark::State& s) {
        PlainRead(s, run);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("RunCapture", [&](benchmark::State& s) {
        TimeInterpretation(s, run);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("DenseCapture", [&](benchmark::State& s) {
        TimeInterpretation(s, dense);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("RunExtraction", [&](benchmark::State& s) {
        Extraction(s, run);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("DenseExtraction", [&](benchmark::State& s) {
        Extraction(s, dense);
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
