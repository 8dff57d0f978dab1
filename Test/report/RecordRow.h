// One decoded record as a row of the record table: its fields as the table prints them, and
// the table's header. logic-decode prints its tables with these too, without the rest of the
// program.
#pragma once

#include "CaptureRecords.h"

#include <cstddef>
#include <cstdint>
#include <ostream>

// A 32-bit value from its four little-endian bytes, the same on any host.
uint32_t AssembleLittleEndian(const uint8_t (&bytes)[4]);

// Length of a record's value text: it ends at its first zero byte, and never runs past the
// field's 33 bytes.
size_t ValueLength(const DecodedRecord& record);

// The column titles of the record table, one line.
inline constexpr const char* kRecordTableHeader =
    "Data \t\tText \tType \tColor \tKanal \tWert \tStart \tnLength\n";

// One line of the record table: record number `number` and its fields.
void WriteRecordRow(std::ostream& out, const DecodedRecord& record, uint32_t number);
