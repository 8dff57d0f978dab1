// Two builds of the decoder library, timed against each other in one process: both are
// loaded side by side, each with its own state, and interpret the same capture in turn. On
// a shared or virtual machine a figure from one run of a program can differ from the next
// run's by a third (memory placement, neighbours); taking turns on one buffer in one process
// leaves the builds' own difference.
//   LibraryComparison <library A> <library B> [rounds]
// Prints, for the test run's capture and the dense one, the median time of interpretation
// plus retrieval of each build and their ratio, and whether both built identical records.
#include "SpeedCaptures.h"

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The calls the comparison makes, looked up in one loaded build.
struct LibraryCalls {
    const char* path;
    decltype(&QUOR_EXP_setInterpreter) setInterpreter;
    decltype(&QUOR_EXP_setConfiguration) setConfiguration;
    decltype(&quor_exp_interprete_data) interpret;
    decltype(&quor_exp_get_data) getData;
};

// Loads `path` with symbols of its own (RTLD_LOCAL), so that two builds of the same library
// keep apart. Answers false with a message when it cannot.
bool LoadLibraryCalls(const char* path, LibraryCalls& calls) {
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
        return false;
    }
    calls.path = path;
    calls.setInterpreter =
        reinterpret_cast<decltype(calls.setInterpreter)>(dlsym(library, "QUOR_EXP_setInterpreter"));
    calls.setConfiguration = reinterpret_cast<decltype(calls.setConfiguration)>(
        dlsym(library, "QUOR_EXP_setConfiguration"));
    calls.interpret =
        reinterpret_cast<decltype(calls.interpret)>(dlsym(library, "quor_exp_interprete_data"));
    calls.getData = reinterpret_cast<decltype(calls.getData)>(dlsym(library, "quor_exp_get_data"));
    if (calls.setInterpreter == nullptr || calls.setConfiguration == nullptr ||
        calls.interpret == nullptr || calls.getData == nullptr) {
        std::fprintf(stderr, "%s lacks a boundary function\n", path);
        return false;
    }
    return true;
}

// Interpretation and retrieval as the test run times them; answers milliseconds and leaves
// the records in `records`.
double TimeInterpretation(const LibraryCalls& calls, const SpeedCapture& capture,
                          std::vector<DecodedRecord>& records) {
    const auto begin = std::chrono::steady_clock::now();
    calls.interpret(capture.info, capture.settings, capture.bytes.data(), 0);
    const int32_t count = std::max(calls.getData(0, 0, nullptr, 0, 0), 0);
    records.resize(static_cast<size_t>(count));
    calls.getData(1, static_cast<uint32_t>(count), records.data(), 0, 0);
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(end - begin).count();
}

bool SameRecords(const std::vector<DecodedRecord>& a, const std::vector<DecodedRecord>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(DecodedRecord)) == 0);
}

void Compare(const char* name, const SpeedCapture& capture, const LibraryCalls& a,
             const LibraryCalls& b, int rounds) {
    std::vector<double> timesA;
    std::vector<double> timesB;
    std::vector<DecodedRecord> recordsA;
    std::vector<DecodedRecord> recordsB;
    for (int round = 0; round < rounds; ++round) {
        // Each build goes first every other round.
        if (round % 2 == 0) {
            timesA.push_back(TimeInterpretation(a, capture, recordsA));
            timesB.push_back(TimeInterpretation(b, capture, recordsB));
        } else {
            timesB.push_back(TimeInterpretation(b, capture, recordsB));
            timesA.push_back(TimeInterpretation(a, capture, recordsA));
        }
    }
    const double medianA = Median(timesA);
    const double medianB = Median(timesB);
    std::printf("%-12s A %8.3f ms   B %8.3f ms   B/A %.2f   %zu records, %s\n", name, medianA,
                medianB, medianB / medianA, recordsA.size(),
                SameRecords(recordsA, recordsB) ? "identical" : "DIFFERENT");
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <library A> <library B> [rounds]\n", argv[0]);
        return 2;
    }
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 41;
    LibraryCalls a{};
    LibraryCalls b{};
    if (!LoadLibraryCalls(argv[1], a) || !LoadLibraryCalls(argv[2], b)) {
        return 1;
    }
    ApplyRunSetup(a.setInterpreter, a.setConfiguration);
    ApplyRunSetup(b.setInterpreter, b.setConfiguration);
    std::printf("A: %s\nB: %s\nmedians of %d rounds, taking turns\n", a.path, b.path, rounds);
    Compare("run capture", MakeRunSpeedCapture(), a, b, rounds);
    Compare("dense", MakeDenseSpeedCapture(), a, b, rounds);
    return 0;
}
