// What logic-decode knows of each interpreter beyond what the catalogue says, in one table:
// which channel names fill its lines, which lines and what sample rate it needs (the rules
// its decoder refuses a slot by, as the library's header documents them), and what one
// frame or transaction of its records is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// How an interpreter's records group into frames (see RecordShape.h).
enum class FrameRule {
    kEachRecord,     // every record its own frame (Parallel, and unknown interpreters)
    kI2cTransaction, // from a START to its STOP, repeated starts inside
    kSpiSelection,   // chip select asserted to released; without one, words between pauses
    kUartBurst,      // frames on one line with less than one frame time of idle between
    kCanFrame,       // one CAN frame: identifier to end of frame, or a fault alone
    kOneWireReset,   // from a reset to the next
};

enum class LineNeed {
    kOptional,
    kRequired, // the slot is refused while it is unset
    kAnyOf,    // the slot is refused while every kAnyOf line of it is unset
};

struct LineRule {
    const char* parameter;    // the channel parameter's catalogue name
    const char* channelNames; // channel names that fill it, best first, space-separated
    LineNeed need;
    // A required line that no channel name fills takes the channel filled into this line
    // instead (UART: a single TX line is the data line); nullptr: none.
    const char* takeFrom;
};

enum class RateNeed {
    kAny,
    kSamplesPerBit,  // at least `samplesPerBit` samples a bit of the rate parameter's choice
    kBaudAtMostRate, // the rate parameter's choice (a baud rate) at most the sample rate
    kMinimumByChoice // at least minimumRates[choice - 1] samples a second
};

struct RateRule {
    RateNeed need;
    const char* parameter;    // the selection parameter the need depends on
    uint32_t defaultChoice;   // its selection while it is not set
    uint32_t samplesPerBit;   // kSamplesPerBit
    uint32_t minimumRates[2]; // kMinimumByChoice, by choice
    // kSamplesPerBit: a number parameter holding a second bit rate (0: none) that needs as
    // many samples a bit; nullptr: none.
    const char* secondRate = nullptr;
};

inline constexpr uint32_t kMaxLineRules = 10;

struct InterpreterRules {
    const char* interpreter; // catalogue name
    FrameRule frames;
    RateRule rate;
    LineRule lines[kMaxLineRules]; // ends at the first entry without a parameter
};

// The rules of the interpreter with this catalogue name; an interpreter the table does not
// know gets rules that fill, require and group nothing.
const InterpreterRules& RulesOf(const std::string& interpreter);

// A channel name as the automatic filling compares it: lower case, without '#', '_' and '-',
// and without a leading 'n' (active-low lines: "nCS", "CS#" and "cs" are one name).
std::string NormalizedChannelName(const std::string& name);

// The space-separated names of a LineRule, normalized.
std::vector<std::string> CandidateNames(const LineRule& line);

// A rate as a choice text gives it: "125k", "1M", "9600"; 0 when it is none.
uint32_t RateOfChoiceText(const std::string& text);
