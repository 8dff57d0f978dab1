// Comparing our parallel bus records with sigrok-cli's parallel decoder: bus values in order,
// with where each begins and ends.
#pragma once

#include "SigrokSupport.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// One bus value: its first sample and the sample after its last.
struct BusValue {
    uint32_t start;
    uint32_t end;
    uint32_t value;
};

// DecodeWithSigrok for sigrok-cli's parallel decoder, which prints all its annotations and
// then aborts (a reference-count fault of sigrok-cli 0.7.2 with this Python, exit status
// 134): the abort is taken as success when it follows a finished output, any other failure
// sets `error`.
std::vector<Annotation> DecodeParallelWithSigrok(const std::filesystem::path& session,
                                                 const std::filesystem::path& scratch,
                                                 const std::string& decoder,
                                                 const std::string& annotations,
                                                 std::string& error);

// sigrok-cli's bus values from its item annotations (hex, either case), in their order.
std::vector<BusValue> SigrokBusValues(const std::vector<Annotation>& annotations);

// Our bus values on channel `channel` (1-based), in order.
std::vector<BusValue> OurBusValues(const std::vector<DecodedRecord>& records, uint8_t channel);

// How sigrok-cli's parallel decoder was run against our records.
enum class BusSampling {
    kUnclocked,   // every change of the bus
    kOneEdgeKind, // rising or falling clock edges
    kBothEdges,   // the merged runs of sigrok-cli on rising and on falling edges
};

// Compares our values with sigrok-cli's (EXPECT_* inside), leaving out on purpose what
// sigrok-cli does not report: it gives a value only where one begins and ends it at the next
// such point, so without a clock it reports neither our first stretch (from sample 0 to the
// first change) nor our last (to the capture's end), and with a clock never the last edge's
// value (lasting to the capture's end) of each kind it was run on. Values and starts must
// agree in order; ends too, except for merged runs, whose annotations end at the next edge
// of the same kind.
void ExpectSameBusValues(const std::vector<BusValue>& ours, const std::vector<BusValue>& theirs,
                         BusSampling sampling);

// Merges two runs of sigrok-cli's values by start.
std::vector<BusValue> MergeBusValues(const std::vector<BusValue>& first,
                                     const std::vector<BusValue>& second);
