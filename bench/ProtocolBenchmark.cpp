// Interpretation speed of each protocol's dense capture against a plain read of the same
// buffer. Every capture is first checked against its ground truth; the summary gives
// interleaved medians, their ratio and the target.
#include "ProtocolCaptures.h"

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

uint64_t FoldWords(const std::vector<uint8_t>& bytes) {
    uint64_t folded = 0;
    for (size_t i = 0; i + 8 <= bytes.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes.data() + i, sizeof word);
        folded ^= word;
    }
    return folded;
}

// As the test run's timed span: interpretation, count, a buffer of that many, retrieval.
size_t InterpretAndFetch(const ProtocolCapture& capture, std::vector<DecodedRecord>* kept) {
    quor_exp_interprete_data(capture.info, capture.settings, capture.bytes.data(), 0);
    const int32_t count = std::max(quor_exp_get_data(0, 0, nullptr, 0, 0), 0);
    const auto records = std::make_unique_for_overwrite<DecodedRecord[]>(size_t(count));
    quor_exp_get_data(1, uint32_t(count), records.get(), 0, 0);
    if (kept != nullptr) {
        kept->assign(records.get(), records.get() + count);
    }
    return size_t(count);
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
        ResetLibrarySetup();
        capture.configure();
        std::vector<DecodedRecord> records;
        InterpretAndFetch(capture, &records);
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
            interpretation.push_back(
                Milliseconds([&] { sink = sink + InterpretAndFetch(capture, nullptr); }));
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
