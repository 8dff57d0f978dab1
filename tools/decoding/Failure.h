// How logic-decode's parts fail: each answers a Failure (an exit status and a one-line
// message) instead of exiting, so that the program alone decides what goes to standard error
// and which status it ends with, and other callers of the parts (the Python module) can turn
// the same failures into their own errors.
#pragma once

#include <string>
#include <utility>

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
