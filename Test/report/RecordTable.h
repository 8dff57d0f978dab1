// Prints decoded records as a tab-separated table on standard output and traces the two
// 32-bit values of each record on the debug-message channel.
#pragma once

#include "CaptureRecords.h"

#include <cstddef>
#include <cstdint>
#include <ostream>

// Size of each debug line buffer; the longest line is far shorter.
inline constexpr size_t kTraceLineSize = 100;

// A 32-bit value from its four little-endian bytes, the same on any host.
uint32_t AssembleLittleEndian(const uint8_t (&bytes)[4]);

// Length of a record's value text: it ends at its first zero byte, and never runs past the
// field's 33 bytes.
size_t ValueLength(const DecodedRecord& record);

// The first debug line of a record: its channel in decimal and a line break.
void FormatChannelTrace(const DecodedRecord& record, char (&line)[kTraceLineSize]);

// The second debug line of a record: start and nLength as signed decimals, "start | length".
void FormatValuesTrace(uint32_t start, uint32_t nLength, char (&line)[kTraceLineSize]);

// The column titles of the record table, one line.
inline constexpr const char* kRecordTableHeader =
    "Data \t\tText \tType \tColor \tKanal \tWert \tStart \tnLength\n";

// One line of the record table: record number `number` and its fields.
void WriteRecordRow(std::ostream& out, const DecodedRecord& record, uint32_t number);

// Two empty lines and the table header, then one line per record of the 45 x count byte
// record buffer, each traced on the debug-message channel.
void PrintDecodedRecords(const DecodedRecord* records, uint32_t count);
