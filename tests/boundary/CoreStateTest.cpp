// The re-entrant core: states of their own decode different set-ups in parallel threads,
// over one shared buffer and over buffers of their own, and each gets exactly the records it
// gets alone; the exports' state is neither read nor changed by them.
#include "DecoderCore.h"
#include "State.h"
#include "TestCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// One interpreter in a slot, or one parameter value, as the exports take them.
struct SlotCall {
    uint32_t interpreter;
    uint32_t slot;
    uint32_t color;
};
struct ParameterCall {
    uint32_t interpreter;
    uint32_t parameter;
    uint32_t channel;
    uint32_t selection;
};

struct Job {
    std::string name;
    const TestCapture* capture;
    std::vector<SlotCall> slots;
    std::vector<ParameterCall> parameters;
};

std::vector<DecodedRecord> Decode(LibraryState& state, const TestCapture& capture,
                                  int32_t& result) {
    result = InterpretCapture(state, capture.info, capture.settings, capture.bytes.data());
    std::vector<DecodedRecord> records(static_cast<size_t>(GetRecords(state, 0, 0, nullptr)));
    records.resize(static_cast<size_t>(
        GetRecords(state, 1, static_cast<uint32_t>(records.size()), records.data())));
    return records;
}

LibraryStatePointer StateFor(const Job& job) {
    LibraryStatePointer pointer = NewLibraryState();
    LibraryState& state = *pointer;
    for (const SlotCall& call : job.slots) {
        EXPECT_EQ(SetSlotInterpreter(state, call.interpreter, call.slot, call.color), QUOR_OK)
            << job.name;
    }
    for (const ParameterCall& call : job.parameters) {
        EXPECT_EQ(SetParameterValue(state, call.interpreter, call.parameter, call.channel,
                                    call.selection),
                  QUOR_OK)
            << job.name;
    }
    return pointer;
}

bool SameRecords(const std::vector<DecodedRecord>& a, const std::vector<DecodedRecord>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(DecodedRecord)) == 0);
}

// Random traffic on every channel: every interpreter finds units and faults in it.
TestCapture MakeTrafficCapture(uint32_t channelCount, uint32_t sampleRate, uint32_t seed) {
    TestCapture capture = MakeCapture(channelCount, 1'000'000, sampleRate);
    std::mt19937 random(seed);
    const uint32_t longestRuns[] = {40, 9, 200, 17, 64, 3, 1000, 25};
    for (uint32_t channel = 0; channel < channelCount; ++channel) {
        SetRandomRuns(capture, channel, longestRuns[channel % 8], random);
    }
    return capture;
}

// Set-ups of every interpreter over one capture of traffic: UART with both lines at 115200
// baud, SPI with select and a second data line, I2C, a clocked Parallel bus, CAN at 125k,
// 1-Wire, and all six at once in eight slots; and the run's SPI and UART set-up
// (RunSetup.cpp) over another capture, of other sizes.
std::vector<Job> MakeJobs(const TestCapture& traffic, const TestCapture& wide) {
    return {
        {"UART", &traffic, {{6, 1, 1}}, {{6, 2, 1, 0}, {6, 7, 2, 0}, {6, 3, 0, 12}}},
        {"SPI", &traffic, {{5, 3, 9}}, {{5, 2, 6, 0}, {5, 3, 2, 0}, {5, 4, 7, 0}, {5, 8, 4, 0}}},
        {"I2C", &traffic, {{2, 1, 2}}, {{2, 2, 2, 0}, {2, 3, 4, 0}, {2, 1, 0, 3}}},
        {"Parallel",
         &traffic,
         {{1, 2, 4}},
         {{1, 2, 6, 2}, {1, 3, 1, 0}, {1, 4, 3, 0}, {1, 5, 5, 0}, {1, 6, 8, 0}}},
        {"CAN", &traffic, {{4, 1, 5}}, {{4, 2, 7, 0}, {4, 3, 0, 5}}},
        {"1-Wire", &traffic, {{3, 1, 3}}, {{3, 2, 3, 0}}},
        {"all",
         &traffic,
         {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}, {5, 5, 5}, {6, 6, 6}, {5, 7, 7}, {2, 8, 8}},
         {{1, 3, 1, 0},
          {1, 4, 2, 0},
          {2, 2, 4, 0},
          {2, 3, 5, 0},
          {3, 2, 7, 0},
          {4, 2, 7, 0},
          {5, 2, 2, 0},
          {5, 3, 1, 0},
          {6, 2, 7, 0},
          {6, 3, 0, 12}}},
        {"run's set-up",
         &wide,
         {{6, 1, 7}, {5, 2, 6}},
         {{5, 1, 0, 1},
          {5, 2, 3, 0},
          {5, 3, 4, 0},
          {5, 4, 2, 0},
          {5, 5, 0, 1},
          {5, 6, 0, 1},
          {5, 7, 0, 1},
          {6, 1, 0, 1},
          {6, 2, 7, 0},
          {6, 3, 0, 7},
          {6, 4, 0, 7},
          {6, 5, 0, 2},
          {6, 6, 0, 3}}},
    };
}

// Decodes a job through the exports, from the state they start with.
int32_t DecodeThroughExports(const Job& job, std::vector<DecodedRecord>& records) {
    TheLibraryState() = MakeLibraryState();
    for (const SlotCall& call : job.slots) {
        QUOR_EXP_setInterpreter(call.interpreter, call.slot, call.color);
    }
    for (const ParameterCall& call : job.parameters) {
        QUOR_EXP_setConfiguration(call.interpreter, call.parameter, call.channel, call.selection);
    }
    const TestCapture& capture = *job.capture;
    const int32_t result =
        quor_exp_interprete_data(capture.info, capture.settings, capture.bytes.data(), 0);
    records.resize(static_cast<size_t>(quor_exp_get_data(0, 0, nullptr, 0, 0)));
    records.resize(static_cast<size_t>(
        quor_exp_get_data(1, static_cast<uint32_t>(records.size()), records.data(), 0, 0)));
    return result;
}

} // namespace

TEST(CoreState, ParallelStatesGetTheRecordsEachGetsAlone) {
    const TestCapture traffic = MakeTrafficCapture(8, 1'000'000, 25);
    const TestCapture wide = MakeTrafficCapture(12, 50'000, 26);
    const std::vector<Job> jobs = MakeJobs(traffic, wide);

    // Alone, each job's state gets what the exports get from the same calls (a new state
    // has the library's defaults).
    std::vector<std::vector<DecodedRecord>> alone(jobs.size());
    std::vector<int32_t> aloneResults(jobs.size());
    for (size_t j = jobs.size(); j-- > 0;) {
        LibraryStatePointer state = StateFor(jobs[j]);
        alone[j] = Decode(*state, *jobs[j].capture, aloneResults[j]);
        EXPECT_EQ(aloneResults[j], QUOR_OK) << jobs[j].name;
        EXPECT_FALSE(alone[j].empty()) << jobs[j].name << " decodes nothing: no check";
        std::vector<DecodedRecord> exported;
        EXPECT_EQ(DecodeThroughExports(jobs[j], exported), aloneResults[j]) << jobs[j].name;
        EXPECT_TRUE(SameRecords(exported, alone[j])) << jobs[j].name;
    }
    // The exports' state now holds the first job's records, which must survive every other
    // state's work.
    const std::vector<DecodedRecord>& exported = alone[0];

    // Two threads a job, each with its state, decoding it again and again while the others
    // decode theirs; a thread notes every round that differs from the job alone.
    constexpr int kRounds = 3;
    const size_t threadCount = 2 * jobs.size();
    std::vector<std::vector<std::string>> faults(threadCount);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            const size_t j = t % jobs.size();
            LibraryStatePointer state = StateFor(jobs[j]);
            for (int round = 0; round < kRounds; ++round) {
                int32_t result = 0;
                const std::vector<DecodedRecord> records = Decode(*state, *jobs[j].capture, result);
                if (result != aloneResults[j] || !SameRecords(records, alone[j])) {
                    faults[t].push_back(jobs[j].name + " round " + std::to_string(round) + ": " +
                                        std::to_string(records.size()) + " records, " +
                                        std::to_string(alone[j].size()) + " alone");
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const std::vector<std::string>& threadFaults : faults) {
        for (const std::string& fault : threadFaults) {
            ADD_FAILURE() << fault;
        }
    }

    std::vector<DecodedRecord> stillStored(exported.size());
    ASSERT_EQ(
        quor_exp_get_data(1, static_cast<uint32_t>(stillStored.size()), stillStored.data(), 0, 0),
        static_cast<int32_t>(exported.size()));
    EXPECT_TRUE(SameRecords(stillStored, exported));
}
