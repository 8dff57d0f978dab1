// The command-line decoder's parts: setting up the library's slots from -P options for a
// capture the capture reader read (CaptureReader.h), and writing the records. Every part
// answers a Failure instead of exiting, so that main() alone decides what goes to standard
// error and which status the program ends with.
#pragma once

#include "CaptureReader.h"
#include "CaptureRecords.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// Exit statuses, one for each kind of bad input, so that scripts can tell them apart.
enum ExitStatus : int {
    kExitSuccess = 0,
    kExitOutputFailed = 1,        // standard output could not be written, or no memory
    kExitUsage = 2,               // unknown option, missing or malformed argument
    kExitUnreadableFile = 3,      // missing, not a regular file, or not readable
    kExitCorruptSession = 4,      // not a zip, damaged, truncated, bad metadata, VCD or CSV
    kExitPartialSample = 5,       // a chunk or dump that is not a whole number of samples
    kExitLayoutDoesNotFit = 6,    // unit size, channel count or sample rate out of range
    kExitTooManySamples = 7,      // more samples than the library's 32-bit count
    kExitUnknownInterpreter = 8,  // -P names no catalogued interpreter
    kExitUnknownParameter = 9,    // no such parameter of that interpreter
    kExitUnknownChoice = 10,      // no such choice of that parameter
    kExitUnknownChannel = 11,     // no such channel number or name in the capture
    kExitDecodingFailed = 12,     // the library refused a slot's set-up
    kExitSessionUnsupported = 13, // built without session file support (no build is now)
    kExitUnsupportedCapture = 14, // session file version 3 or later, a zip feature not read
};

struct Failure {
    int status = kExitSuccess;
    std::string message; // one line, without the program name
};

// Sets `failure` and answers false, for the parts' early returns.
inline bool Fail(Failure& failure, int status, std::string message) {
    failure.status = status;
    failure.message = std::move(message);
    return false;
}

// One -P option: an interpreter and its PARAMETER=VALUE settings, as typed.
struct SlotRequest {
    std::string text;
};

// Resolves every -P option against the library's catalogue and the capture's channels,
// sets the parameters and fills slots 1, 2, ... in order.
bool SetUpSlots(const std::vector<SlotRequest>& requests, const Capture& capture, Failure& failure);

// Prints the library's catalogue: interpreters, their parameters, kinds and choices.
void PrintCatalogue(std::ostream& out);

enum class OutputFormat { kTable, kCsv, kJsonLines };

void WriteRecords(std::ostream& out, OutputFormat format,
                  const std::vector<DecodedRecord>& records);

// The whole program: arguments in, status out.
int RunLogicDecode(int argc, char** argv, std::ostream& out, std::ostream& err);
