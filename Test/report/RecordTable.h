// Prints decoded records as a tab-separated table on standard output and traces the two
// 32-bit values of each record on the debug-message channel.
#pragma once

#include "CaptureRecords.h"
#include "report/RecordRow.h"

#include <cstddef>
#include <cstdint>

// Size of each debug line buffer; the longest line is far shorter.
inline constexpr size_t kTraceLineSize = 100;

// The first debug line of a record: its channel in decimal and a line break.
void FormatChannelTrace(const DecodedRecord& record, char (&line)[kTraceLineSize]);

// The second debug line of a record: start and nLength as signed decimals, "start | length".
void FormatValuesTrace(uint32_t start, uint32_t nLength, char (&line)[kTraceLineSize]);

// Two empty lines and the table header, then one line per record of the 45 x count byte
// record buffer, each traced on the debug-message channel.
void PrintDecodedRecords(const DecodedRecord* records, uint32_t count);
