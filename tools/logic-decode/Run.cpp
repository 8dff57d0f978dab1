// logic-decode's run: the options, the capture read, the slots set up, the interpretation,
// and the library's error codes in words.
#include "LogicDecode.h"

#include "DecoderLibrary.h"

#include <new>

namespace {

constexpr const char* kUsage =
    "Usage: logic-decode [OPTIONS] FILE\n"
    "Decodes a logic capture with the decoder library and prints its records.\n"
    "\n"
    "FILE is a sigrok session file when its name ends in .sr, else a raw dump:\n"
    "samples back to back, each --unit-size bytes, channel c (from 1) in bit\n"
    "(c - 1) mod 8 of byte (c - 1) / 8 of its sample.\n"
    "\n"
    "  -P INTERPRETER[:PARAMETER=VALUE]...\n"
    "        run INTERPRETER in the next slot (at most 8; records carry the slot\n"
    "        number as their colour). INTERPRETER and PARAMETER by number or by\n"
    "        catalogue name (case-insensitive); VALUE a channel by number (from 1,\n"
    "        0 = none) or by the session file's channel name, a choice by its text,\n"
    "        else by its number (Datenbits=8 is 8 bits, Darstellung=1 Hex),\n"
    "        CHANNEL/CHOICE where a parameter takes both (the first choice when\n"
    "        left out). Parameters not given keep their defaults.\n"
    "        Example: -P UART:2=TX:3=9600\n"
    "  --format table|csv|jsonl\n"
    "        table: the record table (default); csv: a header line\n"
    "        text,type,color,channel,value,start,nLength and a line a record;\n"
    "        jsonl: one JSON object a record with those fields\n"
    "  --rate HZ         raw dump: samples per second (e.g. 1000000, 625k, 2 MHz)\n"
    "  --unit-size N     raw dump: bytes a sample (default 1)\n"
    "  --channels N      raw dump: channels (default 8 x unit size)\n"
    "  --list            print the interpreters and their parameters\n"
    "  --help            print this help\n"
    "\n"
    "Exit status: 0 decoded; 1 output failed or out of memory; 2 bad usage;\n"
    "3 missing or unreadable file; 4 corrupt or truncated session file;\n"
    "5 not a whole number of samples; 6 unit size, channel count or rate out of\n"
    "range; 7 more than 4294967295 samples; 8 unknown interpreter; 9 unknown\n"
    "parameter; 10 unknown choice; 11 unknown channel; 12 the library refused a\n"
    "slot's set-up (the other slots' records are printed); 13 session files not\n"
    "supported by this build.\n";

struct Options {
    bool help = false;
    bool list = false;
    OutputFormat format = OutputFormat::kTable;
    std::string file;
    std::vector<SlotRequest> slots;
    RawLayout raw;
    bool rawOptionGiven = false;
    bool rateGiven = false;
};

bool EndsWithSessionSuffix(const std::string& path) {
    if (path.size() < 3) {
        return false;
    }
    const std::string suffix = path.substr(path.size() - 3);
    return suffix == ".sr" || suffix == ".SR" || suffix == ".Sr" || suffix == ".sR";
}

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
            if (!ParseFrequency(value, options.raw.sampleRate)) {
                return Fail(failure, kExitLayoutDoesNotFit,
                            "--rate " + value + ": not a rate up to 4294967295 Hz");
            }
            options.rawOptionGiven = true;
            options.rateGiven = true;
        } else if (IsOption(argument, "--unit-size") || IsOption(argument, "--channels")) {
            const std::string name =
                IsOption(argument, "--unit-size") ? "--unit-size" : "--channels";
            if (!TakeValue(argc, argv, i, argument, name, value, failure)) {
                return false;
            }
            uint32_t& target =
                name == "--unit-size" ? options.raw.unitSize : options.raw.channelCount;
            if (!ParseNumber(value, target) || target == 0) {
                return Fail(failure, kExitLayoutDoesNotFit,
                            name + " " + value + ": not a number from 1 to 4294967295");
            }
            options.rawOptionGiven = true;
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

    Capture capture;
    const bool session = EndsWithSessionSuffix(options.file);
    if (session && options.rawOptionGiven) {
        return Report(err,
                      Failure{kExitUsage, "--rate, --unit-size and --channels are for raw dumps; a "
                                          "session file gives its own"});
    }
    if (!session && !options.rateGiven) {
        return Report(err, Failure{kExitUsage, options.file + ": a raw dump needs --rate"});
    }
    const bool read = session ? ReadSessionFile(options.file, capture, failure)
                              : ReadRawDump(options.file, options.raw, capture, failure);
    if (!read) {
        return Report(err, failure);
    }
    if (!SetUpSlots(options.slots, capture, failure)) {
        return Report(err, failure);
    }

    CaptureSettings settings{};
    settings.sampleRate = capture.sampleRate;
    // An empty capture still needs a buffer to point at.
    const uint8_t empty = 0;
    const uint8_t* samples = capture.bytes.empty() ? &empty : capture.bytes.data();
    const int32_t result = quor_exp_interprete_data(capture.info, settings, samples, 0);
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
