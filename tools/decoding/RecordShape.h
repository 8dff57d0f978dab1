// Records shaped for people and scripts: a record's fields as numbers and text, its type's
// and interpreter's names, times in seconds, the frame or transaction each record belongs
// to, and a one-line summary of each frame.
#pragma once

#include "CaptureRecords.h"
#include "Catalogue.h"
#include "InterpreterRules.h"
#include "SlotSetup.h"

#include <cstdint>
#include <string>
#include <vector>

inline uint32_t RecordStart(const DecodedRecord& record) {
    return uint32_t{record.start[0]} | uint32_t{record.start[1]} << 8 |
           uint32_t{record.start[2]} << 16 | uint32_t{record.start[3]} << 24;
}

inline uint32_t RecordLength(const DecodedRecord& record) {
    return uint32_t{record.nLength[0]} | uint32_t{record.nLength[1]} << 8 |
           uint32_t{record.nLength[2]} << 16 | uint32_t{record.nLength[3]} << 24;
}

// The record's last sample (its start for a record of length 0).
inline uint64_t RecordEnd(const DecodedRecord& record) {
    const uint32_t length = RecordLength(record);
    return uint64_t{RecordStart(record)} + (length == 0 ? 0 : length - 1);
}

// The value text, which ends at its first zero byte and never runs past the field.
std::string RecordValue(const DecodedRecord& record);

// The type's name ("ADDRESS_WRITE"), or its number for a type without a name.
std::string RecordTypeName(uint32_t type);

// What logic-decode knows of a slot when it shapes its records.
struct SlotShape {
    std::string interpreter; // catalogue name, "" for an empty slot
    FrameRule frames;
    bool selectLine; // SPI: a chip select line is set
};

// The shapes of a plan's slots: shapes[s - 1] for slot s (the colour of its records).
std::vector<SlotShape> ShapeSlots(const SetupPlan& plan,
                                  const std::vector<InterpreterInfo>& catalogue);

// The frame each record belongs to, counted from 1 in each slot, in the order the frames
// begin. Records carry their slot as their colour (ApplySetup); records of a colour without a
// slot each make a frame of their own.
std::vector<uint32_t> NumberFrames(const std::vector<DecodedRecord>& records,
                                   const std::vector<SlotShape>& slots);

// Seconds at sample `sample`: exact to 12 decimals (cut, not rounded), without trailing zeros
// ("0.000054", "1.5", "0"). Nothing without a sample rate.
void AppendSeconds(std::string& out, uint64_t sample, uint32_t sampleRate);

// A time for people: a number in the unit that fits (s, ms, us or ns, as "µs"), with the
// digits a sample resolves ("645.807 ms" at 1 MHz), right-aligned in 11 characters and the
// unit in two; "sample 54" without a sample rate.
void AppendReadableTime(std::string& out, uint64_t sample, uint32_t sampleRate);

// Seconds with the digits a sample resolves ("0.645807 s" at 1 MHz).
void AppendResolvedSeconds(std::string& out, uint64_t sample, uint32_t sampleRate);

struct FrameSummary {
    uint32_t slot;
    uint32_t frame;
    uint64_t start; // first sample of its first record
    uint64_t end;   // the last sample of its records
    std::string text;
};

// One summary a frame, in the order the frames begin: the frame's records in words
// ("W 0x52  40 00  [A A A]" for an I2C transaction), grouped by line where a frame spans
// two (SPI's MOSI and MISO), at most `maxItems` values a line and then a count of the rest.
std::vector<FrameSummary> SummarizeFrames(const std::vector<DecodedRecord>& records,
                                          const std::vector<uint32_t>& frames,
                                          const std::vector<std::string>& channelNames,
                                          size_t maxItems = 64);
