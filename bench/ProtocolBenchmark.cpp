// Interpretation speed of each protocol's dense capture against a plain read of the same
// buffer. Every capture is first checked against its ground truth; the summary gives
// interleaved medians, their ratio and the target.
#include "ProtocolCaptures.h"
#include "SpeedCaptures.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

// Each protocol's dense captures.
std::vector<ProtocolCapture> I2cCaptures();
std::vector<ProtocolCapture> ParallelCaptures();
std::vector<ProtocolCapture> OneWireCaptures();
std::vector<ProtocolCapture> CanCaptures();

namespace {

constexpr int kRepetitions = 21;

} // namespace

int main() {
    std::vector<ProtocolCapture> captures;
    for (auto protocolCaptures : {I2cCaptures, ParallelCaptures, OneWireCaptures, CanCaptures}) {
        for (ProtocolCapture& capture : protocolCaptures()) {
            captures.push_back(std::move(capture));
        }
    }
    struct Row {
        const char* name;
        size_t records;
        double plainMs;
        double interpretationMs;
        double target;
    };
    std::vector<Row> rows;
    bool allAsGenerated = true;
    for (const ProtocolCapture& capture : captures) {
        ResetLibrary();
        capture.configure();
        std::vector<DecodedRecord> records;
        InterpretAndFetchLikeTheRun(capture.info, capture.settings, capture.bytes.data(), &records);
        const std::string difference = FirstDifference(capture, records);
        if (!difference.empty()) {
            std::fprintf(stderr, "%s: %s\n", capture.name, difference.c_str());
            allAsGenerated = false;
            continue;
        }
        std::printf("%s: %zu records, all as generated\n", capture.name, records.size());
        records = {};
        std::vector<double> plain;
        std::vector<double> interpretation;
        volatile uint64_t sink = 0;
        for (int repetition = 0; repetition < kRepetitions; ++repetition) {
            plain.push_back(Milliseconds([&] { sink = sink ^ FoldWords(capture.bytes); }));
            interpretation.push_back(Milliseconds([&] {
                sink = sink + InterpretAndFetchLikeTheRun(capture.info, capture.settings,
                                                          capture.bytes.data());
            }));
        }
        rows.push_back(Row{capture.name, capture.expected.size(), Median(plain),
                           Median(interpretation), capture.targetRatio});
    }
    std::printf("\nSummary: medians of %d repetitions, interpretation + retrieval against a plain "
                "read of the same buffer\n",
                kRepetitions);
    for (const Row& row : rows) {
        const double ratio = row.interpretationMs / row.plainMs;
        std::printf("  %-22s %8zu records %9.3f ms  %6.2fx plain read (%.3f ms), target %.0fx: "
                    "%s\n",
                    row.name, row.records, row.interpretationMs, ratio, row.plainMs, row.target,
                    ratio <= row.target ? "met" : "missed");
    }
    return allAsGenerated ? 0 : 1;
}
