// Running sigrok-cli beside our library: session files (.sr) written from test captures,
// captures read through sigrok-cli's binary output, and its annotations parsed.
#pragma once

#include "TestSupport.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Why sigrok-cli cannot be used here, or an empty text when it can.
std::string SigrokUnavailableReason();

// A fresh directory for one test's files; removed by RemoveScratchDirectory.
std::filesystem::path MakeScratchDirectory();
void RemoveScratchDirectory(const std::filesystem::path& directory);

// Writes `capture` as a session file: a stored zip with `version`, `metadata` and
// `logic-1-1`. `channelNames[i]` names channel i; channels beyond the list are named by
// their index.
void WriteSessionFile(const std::filesystem::path& path, const TestCapture& capture,
                      const std::vector<std::string>& channelNames);

// Runs sigrok-cli with `arguments` (already quoted where needed), standard output into
// `output`. Answers the exit status.
int RunSigrok(const std::string& arguments, const std::filesystem::path& output);

// Runs sigrok-cli's protocol decoder on `session` (`decoder` the -P argument, `annotations`
// the -A one), its annotations with their sample numbers into `output`, its messages into
// `output` + ".err". Answers the exit status.
int RunSigrokDecoder(const std::filesystem::path& session, const std::string& decoder,
                     const std::string& annotations, const std::filesystem::path& output);

// The text of a file; empty when it cannot be read.
std::string ReadText(const std::filesystem::path& path);

struct Annotation {
    uint32_t start; // first sample
    uint32_t end;   // sample after the annotation, as sigrok-cli prints it
    std::string text;
};

// Lines "start-end decoder-1: text" of --protocol-decoder-samplenum output, in their order.
std::vector<Annotation> ReadAnnotations(const std::filesystem::path& output);

// Decodes `session` with sigrok-cli: `decoder` is the -P argument, `annotations` the -A one;
// its output goes into `scratch`, never beside the session file. Sets `error` when
// sigrok-cli fails.
std::vector<Annotation> DecodeWithSigrok(const std::filesystem::path& session,
                                         const std::filesystem::path& scratch,
                                         const std::string& decoder, const std::string& annotations,
                                         std::string& error);

// Reads a capture file through sigrok-cli: sample rate, unit size and sample count from
// --show, the samples from its binary output (every bit of a sample a channel). Sets `error`
// when that fails.
TestCapture LoadWithSigrok(const std::filesystem::path& session,
                           const std::filesystem::path& scratch, std::string& error);

// The hex value of an annotation text, or -1 when it is not a hex number.
int64_t HexValue(const std::string& text);
