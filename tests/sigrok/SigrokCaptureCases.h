// The real captures compared with sigrok-cli: one table of cases, each protocol adding its
// own from a file of its own (its set-up, sigrok-cli's arguments and how to compare).
#pragma once

#include "SigrokSupport.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

// One line to compare: the channel (1-based) our records carry and sigrok-cli's -A argument
// for it.
struct ComparedLine {
    uint8_t channel;
    const char* annotations;
};

// Compares our records with sigrok-cli's annotations of one line (EXPECT_* inside) and
// answers how many units sigrok-cli decoded on it.
using CompareLine =
    std::function<size_t(const TestCapture& capture, const std::vector<DecodedRecord>& ours,
                         const std::vector<Annotation>& theirs, const ComparedLine& line)>;

// How sigrok-cli's annotations of one line are obtained: DecodeWithSigrok's form.
using DecodeSession = std::vector<Annotation> (*)(const std::filesystem::path& session,
                                                  const std::filesystem::path& scratch,
                                                  const std::string& decoder,
                                                  const std::string& annotations,
                                                  std::string& error);

struct CaptureCase {
    const char* name;
    const char* file; // in the captures folder
    // Sets up slot 1 (the library is at its defaults); channels as the session file numbers them.
    std::function<void()> configure;
    const char* decoder; // sigrok-cli -P
    std::vector<ComparedLine> lines;
    CompareLine compare;
    size_t expectedUnits;                    // sigrok-cli's units on the first line
    const char* expectedStart;               // our first value texts on the first line's channel
    DecodeSession decode = DecodeWithSigrok; // another where a decoder needs it
};

inline void PrintTo(const CaptureCase& c, std::ostream* out) {
    *out << c.name;
}

std::vector<CaptureCase> SpiCaptureCases();
std::vector<CaptureCase> UartCaptureCases();
std::vector<CaptureCase> I2cCaptureCases();
std::vector<CaptureCase> OneWireCaptureCases();
std::vector<CaptureCase> ParallelCaptureCases();
std::vector<CaptureCase> CanCaptureCases();
