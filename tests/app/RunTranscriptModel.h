// What the test run writes to standard output, built from the run's fixed texts, the
// library's documented catalogue and a model of the generated signal lines, never from the
// program's own output. Version digits and the duration are masked on both sides.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ModelParameter {
    int kind; // 1 channel, 2 selection, 3 selection with channel
    std::string name;
    std::string choices; // shown for kinds 2 and 3
};

struct ModelInterpreter {
    std::string name;
    std::vector<ModelParameter> parameters;
};

inline constexpr char kVersionMask[] = "<version>";
inline constexpr char kDurationMask[] = "<ms>";

// The interpreter catalogue as the library's public header (Test/decoder/DecoderLibrary.h)
// lists it.
const std::vector<ModelInterpreter>& DocumentedCatalogue();

// The six table lines of the run's capture with the SPI and UART decoders.
const std::vector<std::string>& DocumentedTableLines();

// Excerpt rows of the run's capture as they are listed for the run, independent of the line
// model below, which must reproduce them.
struct ListedExcerptRow {
    uint32_t sample;
    const char* bits;
};

inline constexpr ListedExcerptRow kListedExcerptRows[] = {
    {0, "01000010.00000000.00000000.00000000.0000"},
    {4, "00010010.00000000.00000000.00000000.0000"},
    {6, "00110000.00000000.00000000.00000000.0000"},
    {12, "00000000.00000000.00000000.00000000.0000"},
    {55, "00110010.00000000.00000000.00000000.0000"},
    {68, "01000000.00000000.00000000.00000000.0000"},
    {184, "00110010.00000000.00000000.00000000.0000"},
};

// The bits of one excerpt row (36 channels with dots) at sample t of the run's capture,
// computed from the line levels the two generators are described to write.
std::string ModelExcerptRow(uint32_t sample);

// The catalogue report for a catalogue.
std::string ExpectedCatalogueReport(const std::vector<ModelInterpreter>& catalogue);

// The whole standard output of the run, with the masks in place of version and duration.
std::string ExpectedRunTranscript(const std::vector<ModelInterpreter>& catalogue,
                                  const std::vector<std::string>& tableLines);

// "\r\n" read as "\n", and the version digits and the duration replaced by the masks.
std::string MaskRunTranscript(const std::string& output);

// Where two transcripts first differ, as a short readable text; empty when they are equal.
std::string DescribeFirstDifference(const std::string& expected, const std::string& actual);
