// Building DecodedRecords: value texts in the four display formats and the little-endian
// 32-bit fields.
#pragma once

#include "CaptureRecords.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

inline void StoreLittleEndian32(uint8_t out[4], uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

inline uint32_t LoadLittleEndian32(const uint8_t in[4]) {
    return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
           static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
}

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

// Room for the longest text of an 8-bit value (eight binary digits) and its zero, padded.
inline constexpr size_t kByteTextSize = 12;

// The zero-padded text of an 8-bit value in display format `format`, as FormatValue writes
// it for a unit of 8 bits: kByteTextSize bytes to copy.
const char* ByteValueText(uint32_t format, uint8_t value);

// Inline, so decoders build the record in place in their records list.
inline DecodedRecord MakeRecord(const RecordFields& fields) {
    DecodedRecord record{};
    record.text = static_cast<uint8_t>(fields.format);
    record.type = fields.type;
    record.color = fields.color;
    record.channel = static_cast<uint8_t>(fields.channel);
    if (fields.bitCount == 8 && fields.value < 256) {
        std::memcpy(record.value, ByteValueText(fields.format, static_cast<uint8_t>(fields.value)),
                    kByteTextSize);
    } else {
        FormatValue(fields.value, fields.bitCount, fields.format, record.value);
    }
    StoreLittleEndian32(record.start, fields.start);
    StoreLittleEndian32(record.nLength, fields.last - fields.start + 1);
    return record;
}
