// The capture reader's parts as they call each other: the input (a file or bytes in memory,
// read at any offset or as a text stream, gzip or not), the change list that VCD and CSV
// become, and the readers of each format.
#pragma once

#include "CaptureReader.h"

#include <fstream>

struct z_stream_s;

// The most channels a VCD or CSV may declare: far beyond any capture, and a bound on what a
// few bytes of declarations can make the reader name and lay out.
inline constexpr uint32_t kMostChannels = 1u << 20;

// Sets the failure and answers false, for the readers' early returns.
bool Fail(CaptureReading& reading, CaptureProblem problem, std::string message);

// `text` in quotes for a message, its first 40 characters at most.
std::string Quoted(std::string_view text);

// `text` without the spaces, tabs and line-break characters around it.
std::string_view Trim(std::string_view text);

// Checks a capture's size and layout against the library's limits and fills its
// description. `source` names the chunk or file in messages.
bool DescribeCapture(uint64_t byteCount, uint32_t unitSize, uint32_t channelCount,
                     const std::string& source, CaptureReading& reading);

// Allocates the capture's bytes, uncleared; a failure names `source` when memory is short
// or the capture is larger than the options allow.
bool AllocateSamples(uint64_t byteCount, const CaptureReadOptions& options,
                     const std::string& source, CaptureReading& reading);

// --- input ---

// A capture's bytes: a regular file by path, or a block in memory.
struct CaptureInput {
    std::string name; // the source in messages
    std::string path; // empty for memory
    const uint8_t* memory = nullptr;
    uint64_t size = 0;
};

// One reader of an input at any offset; every thread has its own, with its own stream.
struct InputCursor {
    const CaptureInput* input = nullptr;
    std::ifstream file;
};

bool OpenCursor(const CaptureInput& input, InputCursor& cursor);

// Copies `count` bytes from `offset` into `target`; false on a read error or past the end.
bool ReadAt(InputCursor& cursor, uint64_t offset, uint8_t* target, size_t count);

// `count` bytes from `offset`: straight from memory, else read into `buffer`. Null on a
// read error or past the end.
const uint8_t* BytesAt(InputCursor& cursor, uint64_t offset, size_t count, uint8_t* buffer);

// Reads standard input whole into `bytes`; false with the failure set.
bool ReadStandardInput(std::vector<uint8_t>& bytes, CaptureReading& reading);

// The input as a stream of text, inflated when it is gzip: words and lines are handed out
// as views into a buffer, valid until the next call.
struct TextStream {
    InputCursor cursor;
    uint64_t offset = 0; // of the next raw byte to read
    std::unique_ptr<z_stream_s, void (*)(z_stream_s*)> gzip{nullptr, nullptr};
    std::vector<uint8_t> compressed; // gzip input
    size_t compressedBegin = 0;
    size_t compressedEnd = 0;
    std::vector<char> buffer;
    size_t begin = 0; // unread text is buffer[begin, end)
    size_t end = 0;
    bool exhausted = false; // no more text after buffer[end)
    uint64_t line = 1;      // the line `begin` is on: a word's own, the one after NextLine's line
    std::string error;      // a read or inflate error; the stream then ends
};

// Opens the input as text; gzip input (by its magic bytes) is inflated as it is read.
bool OpenTextStream(const CaptureInput& input, TextStream& stream, CaptureReading& reading);

// The next word (bytes up to white space), skipping white space; false at the end.
bool NextWord(TextStream& stream, std::string_view& word);

// The next line without its line break ("\n", "\r\n"); false at the end.
bool NextLine(TextStream& stream, std::string_view& line);

// The first bytes of the text (up to `count`), without consuming them.
std::string_view PeekText(TextStream& stream, size_t count);

// --- changes: what VCD and CSV become before they are samples ---

// Times count units of numerator / denominator seconds.
struct TimeUnit {
    uint64_t numerator = 1;
    uint64_t denominator = 1;
};

// Level changes in time order, times relative to the first timestamp. A change's code is
// channel << 1 | level.
struct ChangeList {
    std::vector<uint64_t> times;
    std::vector<uint32_t> codes;
    uint64_t timeStep = 0;      // greatest common divisor of every timestamp seen (0: none)
    uint64_t end = 0;           // last timestamp
    bool endHasChanges = false; // the last timestamp changes levels: it is a sample of its own
    uint64_t unknownValues = 0; // x and z levels read as 0
};

// Adds a timestamp (relative, not before the previous one) to the step and end.
void AddTimestamp(ChangeList& changes, uint64_t time);

// Turns the changes into samples, one channel a name: at the rate that puts every timestamp
// on a sample, or resampled to `options.sampleRate` when given (a change then lands on the
// first sample at or after it). Fills the capture of `reading`.
bool BuildSamples(const ChangeList& changes, TimeUnit unit, std::vector<std::string> names,
                  const CaptureReadOptions& options, const std::string& source,
                  CaptureReading& reading);

// --- 128-bit products for time conversions ---

struct Wide {
    uint64_t high = 0;
    uint64_t low = 0;
};

Wide Multiply(uint64_t a, uint64_t b);

// a / divisor rounded down, with the remainder; false when the quotient needs more than 64
// bits (or divisor is 0).
bool Divide(Wide a, uint64_t divisor, uint64_t& quotient, uint64_t& remainder);

// --- the formats ---

// The content's format by its first bytes: kSession (zip), kVcd, kCsv, else kRaw.
CaptureFormat DetectTextFormat(std::string_view text);

bool ReadSession(const CaptureInput& input, const CaptureReadOptions& options,
                 CaptureReading& reading);
bool ReadVcd(TextStream& stream, const CaptureInput& input, const CaptureReadOptions& options,
             CaptureReading& reading);
bool ReadCsv(TextStream& stream, const CaptureInput& input, const CaptureReadOptions& options,
             CaptureReading& reading);
