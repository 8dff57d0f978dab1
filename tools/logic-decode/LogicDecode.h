// The command-line decoder's parts: setting up the library's slots from -P options (with the
// shared set-up in tools/decoding) for a capture the capture reader read (CaptureReader.h),
// and writing the records, frames, the capture's summary and the waveform page. Every part
// answers a Failure instead of exiting, so that main() alone decides what goes to standard
// error and which status the program ends with.
#pragma once

#include "CaptureReader.h"
#include "CaptureRecords.h"
#include "Catalogue.h"
#include "Failure.h"
#include "RecordShape.h"
#include "SlotSetup.h"

#include <atomic>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// Prints the library's catalogue: interpreters, their parameters, kinds and choices.
void PrintCatalogue(std::ostream& out, const std::vector<InterpreterInfo>& catalogue);

// The capture's sample rate, samples, duration and channels, one item a line.
void PrintCaptureSummary(std::ostream& out, const std::string& path, const Capture& capture);

// 1000000 as "1 MHz", 625000 as "625 kHz", 2500000 as "2.5 MHz".
std::string FrequencyText(uint32_t hertz);

enum class OutputFormat { kText, kTable, kCsv, kJsonLines };

// Everything a record writer needs besides the records.
struct RecordContext {
    uint32_t sampleRate = 0;
    std::vector<SlotShape> slots;          // slots[s - 1] for slot s
    std::vector<uint32_t> frames;          // frames[i] for record i
    std::vector<std::string> channelNames; // channelNames[c - 1] for channel c
};

// `text` as a JSON string: quotes, backslashes and control characters escaped, UTF-8 kept,
// and a byte that is no part of UTF-8 written as U+FFFD.
void AppendJsonString(std::string& out, const std::string& text);

// Writes the records in `format`; text, CSV and JSON Lines with names, seconds and frames.
// `written` counts the records written as it goes, for the progress line.
bool WriteRecords(std::ostream& out, OutputFormat format, const std::vector<DecodedRecord>& records,
                  const RecordContext& context, std::atomic<uint64_t>& written);

// Writes one summary a frame: a text line, or CSV or JSON Lines with the frame's fields.
bool WriteFrames(std::ostream& out, OutputFormat format, const std::vector<FrameSummary>& frames,
                 const RecordContext& context);

// Writes the waveform page: the channels the slots read, the records, frames and the table.
bool WriteWaveformPage(const std::string& path, const std::string& title, const Capture& capture,
                       const std::vector<DecodedRecord>& records, const RecordContext& context,
                       const std::vector<std::vector<uint32_t>>& slotChannels, Failure& failure);

// Which of the program's standard streams are terminals: a progress line shows on a terminal
// standard error, while records are written only when they do not go to a terminal too.
struct Terminals {
    bool out = false;
    bool err = false;
};

// The whole program: arguments in, status out.
int RunLogicDecode(int argc, char** argv, std::ostream& out, std::ostream& err,
                   Terminals terminals = {});
