// Many files in one run (logic-decode --jobs N FILE...): each file read and decoded on one of N
// threads with a library state of its own (FileBatch.h), the files written in the order given
// as one output, CSV and JSON Lines with a leading file column, a summary on standard error,
// and the worst status of any file as the run's.
#include "LogicDecode.h"

#include "DecoderLibrary.h"
#include "FileBatch.h"

#include <algorithm>

namespace {

// A message that names its file.
std::string AboutFile(const std::string& path, const std::string& message) {
    return message.find(path) != std::string::npos ? message : path + ": " + message;
}

struct Tally {
    size_t decoded = 0;
    size_t failed = 0;
    uint64_t records = 0;
    int worst = kExitSuccess;
    bool outputFailed = false;
    std::vector<std::string> lastNotes; // the notes of the file before, said once while alike
};

void Note(Tally& tally, const FileDecoding& file, std::ostream& err) {
    for (const std::string& warning : file.warnings) {
        err << "logic-decode: warning: " << AboutFile(file.path, warning) << "\n";
    }
    if (file.plan.notes != tally.lastNotes) {
        for (const std::string& note : file.plan.notes) {
            err << "logic-decode: " << file.path << ": " << note << "\n";
        }
        tally.lastNotes = file.plan.notes;
    }
}

void Failed(Tally& tally, int status, const std::string& message, std::ostream& err) {
    err << "logic-decode: " << message << "\n";
    ++tally.failed;
    tally.worst = std::max(tally.worst, status);
}

// Writes one decoded file's records or frames; text and the table under a heading of its own.
bool WriteFile(const BatchRequest& request, const FileDecoding& file, size_t index,
               std::ostream& out) {
    const bool columns =
        request.format == OutputFormat::kCsv || request.format == OutputFormat::kJsonLines;
    if (!columns) {
        out << (index == 0 ? "" : "\n") << "==> " << file.path << " <==\n";
    }
    RecordContext context;
    context.sampleRate = file.capture.sampleRate;
    context.slots = file.slots;
    context.frames = file.frames;
    context.channelNames = file.capture.channelNames;
    context.fileColumn = columns;
    context.file = file.path;
    context.header = false;
    if (request.frames) {
        return WriteFrames(
            out, request.format,
            SummarizeFrames(file.decoding.records, file.frames, file.capture.channelNames),
            context);
    }
    std::atomic<uint64_t> written{0};
    return WriteRecords(out, request.format, file.decoding.records, context, written);
}

} // namespace

int RunBatch(const BatchRequest& request, std::ostream& out, std::ostream& err) {
    std::vector<SlotRequest> requests(request.slots.size());
    for (size_t r = 0; r < requests.size(); ++r) {
        Failure failure;
        if (!ParseSlotText(request.slots[r], requests[r], failure)) {
            err << "logic-decode: " << failure.message << "\n";
            return failure.status;
        }
    }
    const bool summaries = request.show || requests.empty();
    if (summaries) {
        requests.clear();
    }
    const std::vector<InterpreterInfo> catalogue = ReadCatalogue();
    if (!summaries && request.format == OutputFormat::kCsv) {
        out << (request.frames ? "file,slot,interpreter,frame,start,end,start_s,end_s,summary\n"
                               : "file,text,type,color,channel,value,start,nLength,end,start_s,"
                                 "end_s,type_name,interpreter,frame\n");
    }
    Tally tally;
    size_t filesWritten = 0;
    DecodeFiles(
        request.files, requests, catalogue, request.read, request.jobs, [&](FileDecoding& file) {
            Note(tally, file, err);
            if (file.failure.status != kExitSuccess) {
                Failed(tally, file.failure.status, AboutFile(file.path, file.failure.message), err);
                return true;
            }
            // Text parts the files it writes by a blank line.
            const size_t position = filesWritten++;
            const bool shown = summaries ? (out << (position == 0 ? "" : "\n"),
                                            PrintCaptureSummary(out, file.path, file.capture),
                                            static_cast<bool>(out))
                                         : WriteFile(request, file, position, out);
            if (!shown || !out.flush()) {
                tally.outputFailed = true;
                return false;
            }
            tally.records += file.decoding.records.size();
            if (file.decoding.result != QUOR_OK) {
                Failed(tally, kExitDecodingFailed,
                       file.path + ": " +
                           RefusalMessage(file.decoding.result, file.plan, catalogue,
                                          file.capture.sampleRate),
                       err);
            } else {
                ++tally.decoded;
            }
            return true;
        });
    if (tally.outputFailed) {
        err << "logic-decode: cannot write the records\n";
        return kExitOutputFailed;
    }
    err << "logic-decode: " << request.files.size()
        << (request.files.size() == 1 ? " file: " : " files: ") << tally.decoded
        << (summaries ? " read, " : " decoded, ") << tally.failed << " failed";
    if (!summaries) {
        err << "; " << tally.records << (tally.records == 1 ? " record" : " records");
    }
    if (tally.failed != 0) {
        err << " (worst status " << tally.worst << ")";
    }
    err << "\n";
    if (request.slots.empty() && !request.show) {
        err << "logic-decode: nothing decoded without -P INTERPRETER (see --list)\n";
    }
    return tally.worst;
}
