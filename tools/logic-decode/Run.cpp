#include "LogicDecode.h"

#include "DecoderLibrary.h"

#include <new>

namespace {

constexpr const char* kUsage =
    "Usage: logic-decode [OPTIONS] FILE\n"
    "Decodes a logic capture with the decoder library and prints its records.\n"
    "\n"
    "FILE (- for standard input) is recognised by its content, whatever its name:\n"
    "a sigrok session file (.sr, versions 1 and 2); a VCD value change dump (a\n"
    "channel a scalar, a channel a bit of a vector, e.g. bus[3]; x and z read as\n"
    "0), sampled at the rate that puts every change on a sample; a CSV with a\n"
    "header of channel names, one row a change with a time column in seconds\n"
    "first, or one row a sample (with --rate, or sigrok-cli's \"; Samplerate:\"\n"
    "comment); VCD and CSV also gzip-compressed. Else a raw dump: samples back\n"
    "to back, each --unit-size bytes, channel c (from 1) in bit (c - 1) mod 8 of\n"
    "byte (c - 1) / 8 of its sample.\n"
    "\n"
    "  -P INTERPRETER[:PARAMETER=VALUE]...\n"
    "        run INTERPRETER in the next slot (at most 8; records carry the slot\n"
    "        number as their colour). INTERPRETER and PARAMETER by number or by\n"
    "        catalogue name (case-insensitive); VALUE a channel by number (from 1,\n"
    "        0 = none) or by the capture's channel name, a choice by its text,\n"
    "        else by its number (Datenbits=8 is 8 bits, Darstellung=1 Hex),\n"
    "        CHANNEL/CHOICE where a parameter takes both (the first choice when\n"
    "        left out). Parameters not given keep their defaults.\n"
    "        Example: -P UART:2=TX:3=9600\n"
    "  --format table|csv|jsonl\n"
    "        table: the record table (default); csv: a header line\n"
    "        text,type,color,channel,value,start,nLength and a line a record;\n"
    "        jsonl: one JSON object a record with those fields\n"
    "  --rate HZ         raw dump, CSV of one row a sample: samples per second\n"
    "                    (e.g. 1000000, 625k, 2 MHz); VCD, CSV with times:\n"
    "                    resample to this rate\n"
    "  --unit-size N     raw dump: bytes a sample (default 1)\n"
    "  --channels N      raw dump: channels (default 8 x unit size)\n"
    "  --threads N       threads inflating a session file (default: every core)\n"
    "  --list            print the interpreters and their parameters\n"
    "  --help            print this help\n"
    "\n"
    "Exit status: 0 decoded; 1 output failed or out of memory; 2 bad usage;\n"
    "3 missing or unreadable file; 4 corrupt or truncated capture file;\n"
    "5 not a whole number of samples; 6 unit size, channel count or rate out of\n"
    "range; 7 more than 4294967295 samples; 8 unknown interpreter; 9 unknown\n"
    "parameter; 10 unknown choice; 11 unknown channel; 12 the library refused a\n"
    "slot's set-up (the other slots' records are printed); 13 session files not\n"
    "supported by this build (no build now); 14 a session file version or zip\n"
    "feature not read.\n";

struct Options {
    bool help = false;
    bool list = false;
    OutputFormat format = OutputFormat::kTable;
    std::string file;
    std::vector<SlotRequest> slots;
    CaptureReadOptions read;
};

// Takes an option's value from "--name=VALUE" or from the next argument.
bool TakeValue(int argc, char** argv, int& i, const std::string& argument, const std::string& name,
               std::string& value, Failure& failure) {
    if (argument.size() > name.size() && argument[name.size()] == '=') {
        value = argument.substr(name.size() + 1);
        return true;
    }
    if (i + 1 >= argc) {
        return Fail(failure, kExitUsage, name + " needs a value");
    }
    value = argv[++i];
    return true;
}

bool IsOption(const std::string& argument, const std::string& name) {
    return argument == name ||
           (argument.size() > name.size() && argument.rfind(name + "=", 0) == 0);
}

bool ParseArguments(int argc, char** argv, Options& options, Failure& failure) {
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        std::string value;
        if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
            if (!options.file.empty()) {
                return Fail(failure, kExitUsage, "more than one FILE (" + argument + ")");
            }
            options.file = argument;
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--list") {
            options.list = true;
        } else if (argument == "-P" || IsOption(argument, "--protocol")) {
            if (!TakeValue(argc, argv, i, argument, argument == "-P" ? "-P" : "--protocol", value,
                           failure)) {
                return false;
            }
            options.slots.push_back(SlotRequest{value});
        } else if (argument.rfind("-P", 0) == 0) {
            options.slots.push_back(SlotRequest{argument.substr(2)});
        } else if (IsOption(argument, "--format")) {
            if (!TakeValue(argc, argv, i, argument, "--format", value, failure)) {
                return false;
            }
            if (value == "table") {
                options.format = OutputFormat::kTable;
            } else if (value == "csv") {
                options.format = OutputFormat::kCsv;
            } else if (value == "jsonl") {
                options.format = OutputFormat::kJsonLines;
            } else {
                return Fail(failure, kExitUsage, "--format " + value + ": not table, csv or jsonl");
            }
        } else if (IsOption(argument, "--rate")) {
            if (!TakeValue(argc, argv, i, argument, "--rate", value, failure)) {
                return false;
            }
            if (!ParseFrequency(value, options.read.sampleRate) || options.read.sampleRate == 0) {
                return Fail(failure, kExitLayoutDoesNotFit,
                            "--rate " + value + ": not a rate up to 4294967295 Hz");
            }
        } else if (IsOption(argument, "--unit-size") || IsOption(argument, "--channels")) {
            const std::string name =
                IsOption(argument, "--unit-size") ? "--unit-size" : "--channels";
            if (!TakeValue(argc, argv, i, argument, name, value, failure)) {
                return false;
            }
            uint32_t& target =
                name == "--unit-size" ? options.read.unitSize : options.read.channelCount;
            if (!ParseNumber(value, target) || target == 0) {
                return Fail(failure, kExitLayoutDoesNotFit,
                            name + " " + value + ": not a number from 1 to 4294967295");
            }
        } else if (IsOption(argument, "--threads")) {
            uint32_t threads = 0;
            if (!TakeValue(argc, argv, i, argument, "--threads", value, failure)) {
                return false;
            }
            if (!ParseNumber(value, threads) || threads == 0 || threads > 1024) {
                return Fail(failure, kExitUsage,
                            "--threads " + value + ": not a number from 1 to 1024");
            }
            options.read.threads = threads;
        } else {
            return Fail(failure, kExitUsage, "unknown option " + argument + " (see --help)");
        }
    }
    return true;
}

const char* LibraryErrorText(int32_t code) {
    switch (code) {
    case QUOR_ERR_MISSING_BUFFER:
        return "a buffer is missing";
    case QUOR_ERR_INVALID_DESCRIPTION:
        return "the capture's description is invalid";
    case QUOR_ERR_OUT_OF_RANGE:
        return "a number is out of range";
    case QUOR_ERR_INCONSISTENT_CONFIGURATION:
        return "a slot's set-up does not fit the capture (a required channel unset, or the "
               "sample rate too low)";
    case QUOR_ERR_OUT_OF_MEMORY:
        return "the library ran out of memory";
    case QUOR_ERR_NOT_AVAILABLE:
        return "an interpreter is catalogued but has no decoder yet";
    default:
        return "unknown error";
    }
}

// A reading's failure as the program's status, with the options' names where the reader's
// message speaks of a rate or layout in general.
Failure ReadingFailure(const CaptureReading& reading, const std::string& file) {
    const std::string& message = reading.failure.message;
    const char* format = reading.format == CaptureFormat::kVcd ? "a VCD" : "a CSV";
    switch (reading.failure.problem) {
    case CaptureProblem::kNone:
        return Failure{};
    case CaptureProblem::kUnreadable:
        return Failure{kExitUnreadableFile, message};
    case CaptureProblem::kCorrupt:
        return Failure{kExitCorruptSession, message};
    case CaptureProblem::kUnsupported:
        return Failure{kExitUnsupportedCapture, message};
    case CaptureProblem::kPartialSample:
        return Failure{kExitPartialSample, message};
    case CaptureProblem::kLayoutDoesNotFit:
        return Failure{kExitLayoutDoesNotFit, message};
    case CaptureProblem::kTooManySamples:
        return Failure{kExitTooManySamples, message};
    case CaptureProblem::kOutOfMemory:
        return Failure{kExitOutputFailed, message};
    case CaptureProblem::kNeedsRate:
        return Failure{kExitUsage, reading.format == CaptureFormat::kCsv
                                       ? file + ": a CSV of one row a sample needs --rate (it "
                                                "has no \"; Samplerate:\" comment)"
                                       : file + ": a raw dump needs --rate"};
    case CaptureProblem::kLayoutNotApplicable:
        return Failure{kExitUsage, reading.format == CaptureFormat::kSession
                                       ? "--rate, --unit-size and --channels are for raw dumps; "
                                         "a session file gives its own"
                                       : std::string("--unit-size and --channels are for raw "
                                                     "dumps; ") +
                                             format + " gives its own channels"};
    }
    return Failure{kExitCorruptSession, message};
}

int Report(std::ostream& err, const Failure& failure) {
    err << "logic-decode: " << failure.message << "\n";
    return failure.status;
}

} // namespace

int RunLogicDecode(int argc, char** argv, std::ostream& out, std::ostream& err) {
    Options options;
    Failure failure;
    if (!ParseArguments(argc, argv, options, failure)) {
        return Report(err, failure);
    }
    if (options.help) {
        out << kUsage;
        return out.flush() ? kExitSuccess : kExitOutputFailed;
    }
    if (options.list) {
        PrintCatalogue(out);
        return out.flush() ? kExitSuccess : kExitOutputFailed;
    }
    if (options.file.empty()) {
        return Report(err, Failure{kExitUsage, "no FILE given (see --help)"});
    }

    const CaptureReading reading = ReadCapture(options.file, options.read);
    if (reading.failure.problem != CaptureProblem::kNone) {
        return Report(err, ReadingFailure(reading, options.file));
    }
    for (const std::string& warning : reading.warnings) {
        err << "logic-decode: warning: " << warning << "\n";
    }
    const Capture& capture = reading.capture;
    if (!SetUpSlots(options.slots, capture, failure)) {
        return Report(err, failure);
    }

    CaptureSettings settings{};
    settings.sampleRate = capture.sampleRate;
    const int32_t result =
        quor_exp_interprete_data(capture.info, settings, CaptureSamples(capture), 0);
    std::vector<DecodedRecord> records;
    try {
        records.resize(static_cast<uint32_t>(quor_exp_get_data(0, 0, nullptr, 0, 0)));
    } catch (const std::bad_alloc&) {
        return Report(err, Failure{kExitOutputFailed, "not enough memory for the records"});
    }
    records.resize(static_cast<uint32_t>(
        quor_exp_get_data(1, static_cast<uint32_t>(records.size()), records.data(), 0, 0)));
    WriteRecords(out, options.format, records);
    if (!out.flush()) {
        return Report(err, Failure{kExitOutputFailed, "cannot write the records"});
    }
    if (result != QUOR_OK) {
        return Report(
            err, Failure{kExitDecodingFailed, std::string("decoding: ") + LibraryErrorText(result) +
                                                  "; the other slots' records are shown"});
    }
    return kExitSuccess;
}
