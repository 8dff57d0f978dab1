// logic-decode's run: the options, the capture read, the slots set up, the interpretation,
// and the library's error codes in words.
#include "LogicDecode.h"

#include "DecoderLibrary.h"

#include "CaptureDecoding.h"
#include "FileBatch.h"
#include "Progress.h"

#include <algorithm>
#include <new>

namespace {

constexpr const char* kUsage =
    "Usage: logic-decode [OPTIONS] FILE...\n"
    "Decodes logic captures with the decoder library and prints their records.\n"
    "\n"
    "FILE (- for standard input) is recognised by its content, whatever its name:\n"
    "a sigrok session file (.sr, versions 1 and 2); a VCD value change dump (a\n"
    "channel a scalar, a channel a bit of a vector, e.g. bus[3]; x and z read as\n"
    "0), sampled at the rate that puts every change on a sample; a CSV with a\n"
    "header of channel names, one row a change with a time column in seconds\n"
    "first, or one row a sample (with --rate, or sigrok-cli's \"; Samplerate:\"\n"
    "comment); VCD and CSV also gzip-compressed. Else a raw dump: samples back\n"
    "to back, each --unit-size bytes, channel c (from 1) in bit (c - 1) mod 8 of\n"
    "byte (c - 1) / 8 of its sample. Without -P it prints what --show prints.\n"
    "\n"
    "  -P INTERPRETER[:PARAMETER=VALUE]...\n"
    "        run INTERPRETER in the next slot (at most 8; records carry the slot\n"
    "        number as their colour). INTERPRETER and PARAMETER by number or by\n"
    "        catalogue name (case-insensitive); a choice by its text, else by its\n"
    "        number (Datenbits=8 is 8 bits, Darstellung=1 Hex); a number with or\n"
    "        without units (Datenbitrate=2M is 2000000 bit/s); a channel by the\n"
    "        capture's channel name, #N for the N-th channel (from #1), or a\n"
    "        bare number N when no channel is named N (0 = none);\n"
    "        CHANNEL/CHOICE where a parameter takes both (the first choice when\n"
    "        left out). Channel parameters not given are filled from the channel\n"
    "        names where one fits (SCL, SDA, CLK, MOSI, CS, RX, TX, CAN_RX, ...;\n"
    "        standard error says which); 0 keeps one unset. Other parameters keep\n"
    "        their defaults.\n"
    "        Example: -P UART:2=TX:3=9600\n"
    "  --format text|table|csv|jsonl\n"
    "        text: a line a record, its time, slot, interpreter, type and value\n"
    "        (default); table: the library's record table; csv: a header line\n"
    "        text,type,color,channel,value,start,nLength,end,start_s,end_s,\n"
    "        type_name,interpreter,frame and a line a record (end: the last\n"
    "        sample; start_s, end_s: seconds, empty without a sample rate; frame:\n"
    "        the frame or transaction within its slot, from 1); jsonl: one JSON\n"
    "        object a record with those fields\n"
    "  --frames          a line a frame or transaction instead of a line a record\n"
    "                    (csv, jsonl: slot,interpreter,frame,start,end,start_s,\n"
    "                    end_s,summary)\n"
    "  --html PAGE       write a waveform page of the decoded channels and records\n"
    "                    to PAGE (one file, opens in any browser); records go to\n"
    "                    standard output as well only when --format is given\n"
    "  --show            print the capture's sample rate, samples, duration and\n"
    "                    channels, and decode nothing\n"
    "  --rate HZ         raw dump, CSV of one row a sample: samples per second\n"
    "                    (e.g. 1000000, 625k, 2 MHz); VCD, CSV with times:\n"
    "                    resample to this rate\n"
    "  --unit-size N     raw dump: bytes a sample (default 1)\n"
    "  --channels N      raw dump: channels (default 8 x unit size)\n"
    "  --threads N       threads inflating a session file (default: every core,\n"
    "                    shared among the jobs)\n"
    "  --jobs N          decode N files at a time (default 1), each on a thread\n"
    "                    of its own. With several FILEs or --jobs the files'\n"
    "                    records come in the order given as one output, csv and\n"
    "                    jsonl with a leading file column, text and table under\n"
    "                    a line ==> FILE <== each; a file that fails is named on\n"
    "                    standard error and the others go on; a summary ends\n"
    "                    standard error, and the status is the highest of any\n"
    "                    file's (--html takes one FILE)\n"
    "  --list            print the interpreters and their parameters\n"
    "  --help            print this help\n"
    "\n"
    "Exit status: 0 decoded; 1 output failed or out of memory; 2 bad usage;\n"
    "3 missing or unreadable file; 4 corrupt or truncated capture file;\n"
    "5 not a whole number of samples; 6 unit size, channel count or rate out of\n"
    "range; 7 more than 4294967295 samples; 8 unknown interpreter; 9 unknown\n"
    "parameter; 10 unknown choice; 11 unknown or ambiguous channel; 12 the\n"
    "library refused a slot's set-up (the other slots' records are printed);\n"
    "13 session files not supported by this build (no build now); 14 a session\n"
    "file version or zip feature not read.\n";

struct Options {
    bool help = false;
    bool list = false;
    bool show = false;
    bool frames = false;
    OutputFormat format = OutputFormat::kText;
    bool formatGiven = false;
    std::string html;               // the page to write, "" for none
    std::string file;               // the first FILE
    std::vector<std::string> files; // every FILE, in order
    unsigned jobs = 0;              // files at a time, 0 when --jobs is not given
    std::vector<std::string> slots; // the -P texts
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
            if (argument == "-" &&
                std::find(options.files.begin(), options.files.end(), "-") != options.files.end()) {
                return Fail(failure, kExitUsage, "standard input (-) given twice");
            }
            options.files.push_back(argument);
            options.file = options.files.front();
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--list") {
            options.list = true;
        } else if (argument == "--show") {
            options.show = true;
        } else if (argument == "--frames") {
            options.frames = true;
        } else if (IsOption(argument, "--html")) {
            if (!TakeValue(argc, argv, i, argument, "--html", options.html, failure)) {
                return false;
            }
            if (options.html.empty()) {
                return Fail(failure, kExitUsage, "--html needs a file name");
            }
        } else if (argument == "-P" || IsOption(argument, "--protocol")) {
            if (!TakeValue(argc, argv, i, argument, argument == "-P" ? "-P" : "--protocol", value,
                           failure)) {
                return false;
            }
            options.slots.push_back(value);
        } else if (argument.rfind("-P", 0) == 0) {
            options.slots.push_back(argument.substr(2));
        } else if (IsOption(argument, "--format")) {
            if (!TakeValue(argc, argv, i, argument, "--format", value, failure)) {
                return false;
            }
            options.formatGiven = true;
            if (value == "text") {
                options.format = OutputFormat::kText;
            } else if (value == "table") {
                options.format = OutputFormat::kTable;
            } else if (value == "csv") {
                options.format = OutputFormat::kCsv;
            } else if (value == "jsonl") {
                options.format = OutputFormat::kJsonLines;
            } else {
                return Fail(failure, kExitUsage,
                            "--format " + value + ": not text, table, csv or jsonl");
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
        } else if (IsOption(argument, "--jobs") || IsOption(argument, "--threads")) {
            const std::string name = IsOption(argument, "--jobs") ? "--jobs" : "--threads";
            uint32_t count = 0;
            if (!TakeValue(argc, argv, i, argument, name, value, failure)) {
                return false;
            }
            if (!ParseNumber(value, count) || count == 0 || count > 1024) {
                return Fail(failure, kExitUsage,
                            name + " " + value + ": not a number from 1 to 1024");
            }
            (name == "--jobs" ? options.jobs : options.read.threads) = count;
        } else {
            return Fail(failure, kExitUsage, "unknown option " + argument + " (see --help)");
        }
    }
    return true;
}

int Report(std::ostream& err, const Failure& failure) {
    err << "logic-decode: " << failure.message << "\n";
    return failure.status;
}

// The interpreters whose lines the capture's channel names fill well enough to decode, for
// the hint after a run without -P.
std::vector<std::string> SuitedInterpreters(const std::vector<InterpreterInfo>& catalogue,
                                            const Capture& capture) {
    std::vector<std::string> suited;
    for (const InterpreterInfo& interpreter : catalogue) {
        SetupPlan plan;
        Failure ignored;
        if (PlanSetup({SlotRequest{interpreter.name, {}}}, catalogue, capture.channelNames, plan,
                      ignored) &&
            !plan.notes.empty() && ExplainRefusals(plan, catalogue, capture.sampleRate).empty()) {
            suited.push_back(interpreter.name);
        }
    }
    return suited;
}

// The channels each slot reads, in its parameters' order, for the waveform page.
std::vector<std::vector<uint32_t>> SlotChannels(const SetupPlan& plan) {
    std::vector<std::vector<uint32_t>> channels;
    for (const uint32_t interpreter : plan.slots) {
        std::vector<PlannedSetting> values;
        for (const InterpreterSetup& setup : plan.interpreters) {
            if (setup.interpreter == interpreter) {
                values = setup.values;
            }
        }
        std::sort(values.begin(), values.end(),
                  [](const auto& a, const auto& b) { return a.parameter < b.parameter; });
        std::vector<uint32_t> slot;
        for (const PlannedSetting& value : values) {
            if (value.channel != 0 &&
                std::find(slot.begin(), slot.end(), value.channel) == slot.end()) {
                slot.push_back(value.channel);
            }
        }
        channels.push_back(std::move(slot));
    }
    return channels;
}

std::string FileName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::string RefusalMessage(int32_t result, const SetupPlan& plan,
                           const std::vector<InterpreterInfo>& catalogue, uint32_t sampleRate) {
    std::string text = "decoding: " + RefusalText(result, plan, catalogue, sampleRate);
    const size_t refused =
        result == QUOR_ERR_INCONSISTENT_CONFIGURATION
            ? std::max<size_t>(ExplainRefusals(plan, catalogue, sampleRate).size(), 1)
            : 1;
    if (plan.slots.size() > refused) {
        text += "; the other slots' records are shown";
    }
    return text;
}

namespace {

int DecodeAndWrite(const Options& options, const Capture& capture, std::ostream& out,
                   std::ostream& err, ProgressLine& progress, bool outIsTerminal) {
    Failure failure;
    const std::vector<InterpreterInfo> catalogue = ReadCatalogue();
    if (options.slots.empty()) {
        PrintCaptureSummary(out, options.file, capture);
        if (!out.flush()) {
            return Report(err, Failure{kExitOutputFailed, "cannot write the summary"});
        }
        const std::vector<std::string> suited = SuitedInterpreters(catalogue, capture);
        std::string hint = "nothing decoded without -P INTERPRETER (see --list)";
        for (size_t i = 0; i < suited.size(); ++i) {
            hint += (i == 0 ? "; the channel names suit -P " : ", -P ") + suited[i];
        }
        err << "logic-decode: " << hint << "\n";
        return kExitSuccess;
    }
    std::vector<SlotRequest> requests(options.slots.size());
    for (size_t r = 0; r < requests.size(); ++r) {
        if (!ParseSlotText(options.slots[r], requests[r], failure)) {
            return Report(err, failure);
        }
    }
    SetupPlan plan;
    if (!PlanSetup(requests, catalogue, capture.channelNames, plan, failure)) {
        return Report(err, failure);
    }
    for (const std::string& note : plan.notes) {
        err << "logic-decode: " << note << "\n";
    }

    BeginStep(progress, "decoding", 0);
    Decoding decoding;
    const bool decoded = DecodeSamples(plan, capture.info, capture.sampleRate,
                                       CaptureSamples(capture), decoding, failure);
    EndStep(progress);
    if (!decoded) {
        return Report(err, failure);
    }
    const std::vector<DecodedRecord>& records = decoding.records;
    const int32_t result = decoding.result;
    RecordContext context;
    context.sampleRate = capture.sampleRate;
    context.slots = ShapeSlots(plan, catalogue);
    context.channelNames = capture.channelNames;
    try {
        // The record table shows no frames.
        if (options.format != OutputFormat::kTable || options.frames || !options.html.empty()) {
            context.frames = NumberFrames(records, context.slots);
        }
    } catch (const std::bad_alloc&) {
        return Report(err, Failure{kExitOutputFailed, "not enough memory for the frames"});
    }

    if (!options.html.empty()) {
        BeginStep(progress, "writing " + options.html, 0);
        const bool written = WriteWaveformPage(options.html, FileName(options.file), capture,
                                               records, context, SlotChannels(plan), failure);
        EndStep(progress);
        if (!written) {
            return Report(err, failure);
        }
    }
    if (options.html.empty() || options.formatGiven) {
        // Records shown on the terminal show their own progress.
        if (!outIsTerminal) {
            BeginStep(progress, "writing records", records.size());
        }
        bool written = false;
        if (options.frames) {
            written = WriteFrames(out, options.format,
                                  SummarizeFrames(records, context.frames, capture.channelNames),
                                  context);
        } else {
            written = WriteRecords(out, options.format, records, context, progress.done);
        }
        EndStep(progress);
        if (!written || !out.flush()) {
            return Report(err, Failure{kExitOutputFailed, "cannot write the records"});
        }
    }
    if (result != QUOR_OK) {
        return Report(err, Failure{kExitDecodingFailed,
                                   RefusalMessage(result, plan, catalogue, capture.sampleRate)});
    }
    return kExitSuccess;
}

} // namespace

int RunLogicDecode(int argc, char** argv, std::ostream& out, std::ostream& err,
                   Terminals terminals) {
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
        PrintCatalogue(out, ReadCatalogue());
        return out.flush() ? kExitSuccess : kExitOutputFailed;
    }
    if (options.files.empty()) {
        return Report(err, Failure{kExitUsage, "no FILE given (see --help)"});
    }
    if (options.files.size() > 1 || options.jobs != 0) {
        if (!options.html.empty()) {
            return Report(err, Failure{kExitUsage, "--html writes the page of one FILE; give "
                                                   "one, without --jobs"});
        }
        return RunBatch(BatchRequest{options.files, options.slots, options.format, options.frames,
                                     options.show, options.read, std::max(options.jobs, 1u)},
                        out, err);
    }

    ProgressLine progress;
    StartProgress(progress, err, terminals.err);
    BeginStep(progress, "reading " + options.file, 0);
    const CaptureReading reading = ReadCapture(options.file, options.read);
    EndStep(progress);
    const Capture& capture = reading.capture;
    for (const std::string& warning : reading.warnings) {
        err << "logic-decode: warning: " << warning << "\n";
    }
    int status = kExitSuccess;
    if (reading.failure.problem != CaptureProblem::kNone) {
        status = Report(err, ReadingFailure(reading, options.file));
    } else if (options.show) {
        PrintCaptureSummary(out, options.file, capture);
        status = out.flush() ? kExitSuccess
                             : Report(err, Failure{kExitOutputFailed, "cannot write the summary"});
    } else {
        status = DecodeAndWrite(options, capture, out, err, progress, terminals.out);
    }
    StopProgress(progress);
    return status;
}
