// Building DecodedRecords: value texts in the four display formats and the little-endian
// 32-bit fields.
#pragma once

#include "CaptureRecords.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

inline void StoreLittleEndian32(uint8_t out[4], uint32_t value) {
    // One plain store on little-endian hosts: the byte loop, merged with neighbouring
    // stores, becomes a long run of shifts (SpiUartBenchmark's decode-alone runs).
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, &value, sizeof value);
    } else {
        for (int i = 0; i < 4; ++i) {
            out[i] = static_cast<uint8_t>(value >> (8 * i));
        }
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

// The same for a field of `bitCount` bits that is not a byte (an identifier, a length code, a
// checksum): hex with as many digits as the bits need (11 bits: "222"), decimal, binary with
// one digit a bit; the ASCII format shows such a field in hex.
void FormatWideValue(uint32_t value, uint32_t bitCount, uint32_t format,
                     char out[DECODED_RECORD_VALUE_SIZE]);

// Whether `value`, zero-terminated within the field, is a text that FormatValue or
// FormatWideValue can write in display format `format`: upper-case hex, decimal or binary
// digits, and in ASCII also one printable character.
bool IsValueText(const char (&value)[DECODED_RECORD_VALUE_SIZE], uint32_t format);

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

// Room for the longest text of an 8-bit value (eight binary digits) and its zero, padded to
// one 16-byte copy.
inline constexpr size_t kByteTextSize = 16;

// The zero-padded texts of the 256 8-bit values in one display format, as FormatValue writes
// them for units of 8 bits.
using ByteTexts = char[256][kByteTextSize];

// The texts of display format `format`: decoders look the table up once, not per record.
const ByteTexts& ByteTextsOf(uint32_t format);

// Appends the record of `fields` to `records`, written in place with a few wide stores from
// registers: a record built elsewhere and copied in would be stored twice and read back
// across its narrower stores (SpiUartBenchmark's decode-alone runs). `texts` is
// ByteTextsOf(fields.format).
inline void AppendRecord(std::vector<DecodedRecord>& records, const RecordFields& fields,
                         const ByteTexts& texts) {
    // emplace_back value-initialises the record: every byte not written below stays zero.
    DecodedRecord& record = records.emplace_back();
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&record);
    StoreLittleEndian32(bytes + offsetof(DecodedRecord, text),
                        (fields.format & 0xFFu) | uint32_t{fields.type} << 8 |
                            uint32_t{fields.color} << 16 | (fields.channel & 0xFFu) << 24);
    if (fields.bitCount == 8 && fields.value < 256) {
        // Bytes 4 ... 19 from the table, zero-padded.
        std::memcpy(record.value, texts[fields.value], kByteTextSize);
    } else {
        FormatValue(fields.value, fields.bitCount, fields.format, record.value);
    }
    StoreLittleEndian32(bytes + offsetof(DecodedRecord, start), fields.start);
    StoreLittleEndian32(bytes + offsetof(DecodedRecord, nLength), fields.last - fields.start + 1);
}

// Where one decode writes its records: the slot's list, the display format with its byte
// texts, and the slot's colour, fixed together once per decode so that no record can be
// written with texts of another format.
struct RecordWriter {
    std::vector<DecodedRecord>* records;
    uint32_t format;        // display format (QUOR_FORMAT_*)
    const ByteTexts* texts; // ByteTextsOf(format)
    uint8_t color;
};

inline RecordWriter MakeRecordWriter(std::vector<DecodedRecord>& records, uint32_t format,
                                     uint8_t color) {
    return RecordWriter{&records, format, &ByteTextsOf(format), color};
}

// Appends a unit of `bitCount` bits (1 ... 32) decoded from 1-based channel `channel`, lasting
// from sample `start` to sample `last` inclusive. Hot loops keep a local copy of the writer,
// so that its fields stay in registers across the records' stores (SpiUartBenchmark,
// ProtocolBenchmark).
inline void WriteRecord(const RecordWriter& writer, uint8_t type, uint32_t channel, uint32_t value,
                        uint32_t bitCount, uint32_t start, uint32_t last) {
    AppendRecord(
        *writer.records,
        RecordFields{writer.format, type, writer.color, channel, value, bitCount, start, last},
        *writer.texts);
}

// Appends a field shown whole (FormatWideValue), for values that are not data bytes.
void WriteWideRecord(const RecordWriter& writer, uint8_t type, uint32_t channel, uint32_t value,
                     uint32_t bitCount, uint32_t start, uint32_t last);

// Appends a record whose value is a short fixed text (a condition or an acknowledge), the
// same in every display format. `text` has at most DECODED_RECORD_VALUE_SIZE - 1 characters.
void WriteTextRecord(const RecordWriter& writer, uint8_t type, uint32_t channel, const char* text,
                     uint32_t start, uint32_t last);

// Room for `count` more records. The library reserves for every slot by its estimate
// (Interpretation.cpp); this is for a decoder that counts its units exactly before writing
// them, where they can outnumber that estimate (Parallel: a bus changing at every sample).
inline void ReserveRecords(const RecordWriter& writer, size_t count) {
    writer.records->reserve(writer.records->size() + count);
}
