#include "RecordFormat.h"

#include "DecoderLibrary.h"

#include <cstring>

void StoreLittleEndian32(uint8_t out[4], uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

uint32_t LoadLittleEndian32(const uint8_t in[4]) {
    return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 |
           static_cast<uint32_t>(in[2]) << 16 | static_cast<uint32_t>(in[3]) << 24;
}

// Hand-written conversions: records are made by the hundred thousand in dense captures.
static void FormatHex(uint32_t value, uint32_t bitCount, char* out) {
    static const char kDigits[] = "0123456789ABCDEF";
    const uint32_t digits = 2 * ((bitCount + 7) / 8);
    for (uint32_t i = 0; i < digits; ++i) {
        out[i] = kDigits[(value >> (4 * (digits - 1 - i))) & 0xFu];
    }
    out[digits] = '\0';
}

static void FormatDecimal(uint32_t value, char* out) {
    char reversed[10];
    int length = 0;
    do {
        reversed[length++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int i = 0; i < length; ++i) {
        out[i] = reversed[length - 1 - i];
    }
    out[length] = '\0';
}

static void FormatBinary(uint32_t value, uint32_t bitCount, char* out) {
    for (uint32_t i = 0; i < bitCount; ++i) {
        out[i] = ((value >> (bitCount - 1 - i)) & 1u) != 0 ? '1' : '0';
    }
    out[bitCount] = '\0';
}

void FormatValue(uint32_t value, uint32_t bitCount, uint32_t format,
                 char out[DECODED_RECORD_VALUE_SIZE]) {
    if (bitCount < 1 || bitCount > 32) {
        bitCount = 32;
    }
    switch (format) {
    case QUOR_FORMAT_DECIMAL:
        FormatDecimal(value, out);
        break;
    case QUOR_FORMAT_BINARY:
        FormatBinary(value, bitCount, out);
        break;
    case QUOR_FORMAT_ASCII:
        if (value >= 0x20 && value < 0x7F) {
            out[0] = static_cast<char>(value);
            out[1] = '\0';
        } else {
            FormatHex(value, bitCount, out);
        }
        break;
    default:
        FormatHex(value, bitCount, out);
        break;
    }
}

DecodedRecord MakeRecord(const RecordFields& fields) {
    DecodedRecord record;
    std::memset(&record, 0, sizeof record);
    record.text = static_cast<uint8_t>(fields.format);
    record.type = fields.type;
    record.color = fields.color;
    record.channel = static_cast<uint8_t>(fields.channel);
    FormatValue(fields.value, fields.bitCount, fields.format, record.value);
    StoreLittleEndian32(record.start, fields.start);
    StoreLittleEndian32(record.nLength, fields.last - fields.start + 1);
    return record;
}
