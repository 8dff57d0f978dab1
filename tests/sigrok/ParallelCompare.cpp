// Comparing parallel bus values with sigrok-cli's (ParallelCompare.h).
#include "ParallelCompare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>

#if !defined(_WIN32)
#include <sys/wait.h>
#endif

namespace fs = std::filesystem;

// Whether sigrok-cli's status is the abort that follows its parallel decoder's output: exit
// status 134 from the shell, or SIGABRT itself where the shell ran it in its place.
static bool IsAbortAfterOutput(int status) {
#if defined(_WIN32)
    return status == 3; // abort()'s exit code
#else
    return (WIFEXITED(status) && WEXITSTATUS(status) == 134) ||
           (WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT);
#endif
}

std::vector<Annotation> DecodeParallelWithSigrok(const fs::path& session, const fs::path& scratch,
                                                 const std::string& decoder,
                                                 const std::string& annotations,
                                                 std::string& error) {
    const fs::path output = scratch / "annotations.txt";
    const int status = RunSigrokDecoder(session, decoder, annotations, output);
    // The fault strikes while the interpreter shuts down, after the output is complete; its
    // message names it.
    const std::string messages = ReadText(output.string() + ".err");
    const bool knownAbort =
        IsAbortAfterOutput(status) && messages.find("Fatal Python error") != std::string::npos;
    if (status != 0 && !knownAbort) {
        error = "sigrok-cli failed (" + std::to_string(status) + "): " + messages;
        return {};
    }
    return ReadAnnotations(output);
}

std::vector<BusValue> SigrokBusValues(const std::vector<Annotation>& annotations) {
    std::vector<BusValue> values;
    for (const Annotation& annotation : annotations) {
        char* end = nullptr;
        const unsigned long value = std::strtoul(annotation.text.c_str(), &end, 16);
        EXPECT_TRUE(!annotation.text.empty() && *end == '\0')
            << "not a hex value: " << annotation.text;
        values.push_back(BusValue{annotation.start, annotation.end, static_cast<uint32_t>(value)});
    }
    return values;
}

std::vector<BusValue> OurBusValues(const std::vector<DecodedRecord>& records, uint8_t channel) {
    std::vector<BusValue> values;
    for (const DecodedRecord& record : records) {
        if (record.channel != channel) {
            continue;
        }
        EXPECT_EQ(record.type, QUOR_RECORD_DATA) << Describe(record);
        const int64_t value = HexValue(ValueOf(record));
        EXPECT_GE(value, 0) << Describe(record);
        values.push_back(
            BusValue{StartOf(record), StartOf(record) + LengthOf(record), uint32_t(value)});
    }
    return values;
}

void ExpectSameBusValues(const std::vector<BusValue>& ours, const std::vector<BusValue>& theirs,
                         BusSampling sampling) {
    // Our records without a counterpart in sigrok-cli's output, at the front and the back.
    const size_t front = sampling == BusSampling::kUnclocked ? 1 : 0;
    const size_t back = sampling == BusSampling::kUnclocked     ? 1
                        : sampling == BusSampling::kOneEdgeKind ? 1
                                                                : 2;
    const size_t compared = ours.size() >= front + back ? ours.size() - front - back : 0;
    ASSERT_EQ(compared, theirs.size())
        << ours.size() << " values of ours, " << theirs.size() << " of sigrok-cli";
    for (size_t i = 0; i < compared; ++i) {
        const BusValue& our = ours[front + i];
        const BusValue& their = theirs[i];
        ASSERT_EQ(our.start, their.start) << "value " << i;
        ASSERT_EQ(our.value, their.value) << "value " << i << " at " << our.start;
        if (sampling != BusSampling::kBothEdges) {
            ASSERT_EQ(our.end, their.end) << "value " << i << " at " << our.start;
        }
    }
}

std::vector<BusValue> MergeBusValues(const std::vector<BusValue>& first,
                                     const std::vector<BusValue>& second) {
    std::vector<BusValue> merged(first);
    merged.insert(merged.end(), second.begin(), second.end());
    std::stable_sort(merged.begin(), merged.end(),
                     [](const BusValue& a, const BusValue& b) { return a.start < b.start; });
    return merged;
}
