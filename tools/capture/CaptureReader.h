// The capture reader: turns the logic captures people have into the decoder library's bit
// layout (sample t at byte t x bytesPerSample, channel c in bit c % 8 of byte c / 8).
//
// What it promises:
// - It reads a file, standard input ("-") or bytes in memory, and recognises the format by
//   content, never by name: a sigrok session file (a zip; versions 1 and 2), a VCD value
//   change dump, a CSV with a header of channel names (one row a change with a time column,
//   or one row a sample), each of the text forms also gzip-compressed, and else a raw dump
//   when a sample rate or a layout is given.
// - It fills the library's SampleBufferInfo, the sample rate and the channel names, or
//   answers a failure: a kind and one line of text naming the source. Warnings (channels
//   dropped, x and z values read as 0, a rate rounded) come as a list; it prints nothing.
// - Memory grows with the data actually read, never with what a header claims: a session
//   file's zip directory is checked against the file (each entry within it, none
//   overlapping, no claimed size beyond what deflate can give from the entry's bytes) before
//   anything is allocated, and every inflated size and CRC-32 is checked. VCD and CSV memory
//   and time grow with the number of changes, not with their time resolution.
// - Session files inflate in parallel, each chunk straight into its place in the samples,
//   on all cores unless the caller sets a thread count.
// - It keeps no state between calls and may be called from any thread.
#pragma once

#include "CaptureRecords.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A capture in the library's bit layout, with the channel names its file gives.
struct Capture {
    SampleBufferInfo info{};
    uint32_t sampleRate = 0; // samples per second; 0 when the file gives none
    // info.sampleCount x info.bytesPerSample bytes (null when there are none). Allocated
    // without being cleared, so that its pages are only touched where samples are written.
    std::unique_ptr<uint8_t[]> bytes;
    std::vector<std::string> channelNames; // channelNames[c - 1] names channel c, may be ""
};

// The capture's size in bytes: info.sampleCount x info.bytesPerSample.
size_t CaptureByteCount(const Capture& capture);

// The samples for the library's interpretation call: never null, also for no samples.
const uint8_t* CaptureSamples(const Capture& capture);

enum class CaptureFormat {
    kDetect,  // recognise by content (options only)
    kSession, // sigrok session file
    kVcd,     // value change dump
    kCsv,     // comma (or semicolon, tab) separated values
    kRaw,     // samples back to back, unitSize bytes each
};

struct CaptureReadOptions {
    // kDetect, or kRaw to read any content as a raw dump.
    CaptureFormat format = CaptureFormat::kDetect;
    // Samples per second (0: none). A raw dump and a CSV of one row a sample without a rate
    // of its own take it as theirs; a VCD or a CSV with times is resampled to it. A session
    // file refuses it.
    uint32_t sampleRate = 0;
    uint32_t unitSize = 0;       // raw dump: bytes a sample (0: 1); refused by other formats
    uint32_t channelCount = 0;   // raw dump: channels (0: eight a byte); refused likewise
    unsigned threads = 0;        // session files: threads inflating chunks (0: every core)
    uint64_t largestCapture = 0; // bytes of samples refused beyond (0: as memory allows)
};

enum class CaptureProblem {
    kNone,
    kUnreadable,          // missing, not a regular file, not readable, a read error
    kCorrupt,             // not a zip, damaged or truncated, bad metadata, VCD or CSV syntax
    kUnsupported,         // session file version 3 or later, a zip feature not read here
    kPartialSample,       // a chunk or raw dump that is not a whole number of samples
    kLayoutDoesNotFit,    // unit size, channel count or sample rate out of range
    kTooManySamples,      // more samples than the library's 32-bit count
    kOutOfMemory,         // the samples do not fit memory, or the largest capture allowed
    kNeedsRate,           // a raw dump or a CSV of one row a sample without a sample rate
    kLayoutNotApplicable, // a rate or raw layout given for a format that carries its own
};

struct CaptureFailure {
    CaptureProblem problem = CaptureProblem::kNone;
    std::string message; // one line naming the source, without a program name
};

// What one reading gives: the capture, the format it was read as, warnings, or a failure.
struct CaptureReading {
    Capture capture;
    CaptureFormat format = CaptureFormat::kDetect; // kDetect when not even that was found
    std::vector<std::string> warnings;             // one line each, naming the source
    CaptureFailure failure;                        // problem kNone when read
};

// Reads the capture at `path`; "-" reads standard input whole, then as from memory.
CaptureReading ReadCapture(const std::string& path, const CaptureReadOptions& options);

// Reads a capture held in memory; `name` stands for it in messages.
CaptureReading ReadCaptureFromMemory(const uint8_t* bytes, size_t size, const std::string& name,
                                     const CaptureReadOptions& options);

// A frequency such as "625 kHz", "1MHz", "9600", "2.5M" or "2 mHz" (read as MHz, as sigrok
// writes it), in hertz; false when it is not one up to 4294967295 Hz.
bool ParseFrequency(const std::string& text, uint32_t& hertz);

// An unsigned decimal number without sign or spaces that fits 32 bits (unit sizes, channel
// counts, versions).
bool ParseNumber(std::string_view text, uint32_t& number);
