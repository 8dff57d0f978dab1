// Building DecodedRecords: value texts in the four display formats and the little-endian
// 32-bit fields.
#pragma once

#include "CaptureRecords.h"

#include <cstdint>

void StoreLittleEndian32(uint8_t out[4], uint32_t value);
uint32_t LoadLittleEndian32(const uint8_t in[4]);

// Writes `value`, a unit of `bitCount` bits (1 ... 32), as zero-terminated text in display
// format `format` (QUOR_FORMAT_*): hex upper case with two digits a byte, decimal, binary
// with one digit a bit, or ASCII (the character if printable, else the hex form).
void FormatValue(uint32_t value, uint32_t bitCount, uint32_t format,
                 char out[DECODED_RECORD_VALUE_SIZE]);

struct RecordFields {
    uint32_t format;   // display format
    uint8_t type;      // QUOR_RECORD_*
    uint8_t color;     // the slot's colour
    uint32_t channel;  // 1-based channel of the line the unit was read from
    uint32_t value;    // the decoded bits
    uint32_t bitCount; // width of the unit
    uint32_t start;    // first sample of the unit
    uint32_t last;     // last sample of the unit, >= start
};

DecodedRecord MakeRecord(const RecordFields& fields);
