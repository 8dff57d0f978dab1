// Value texts of the four display formats, the byte-text tables the hot paths copy from,
// the check of value texts, and the writers of wide-value and fixed-text records.
#include "RecordFormat.h"

#include "DecoderLibrary.h"

// Hand-written conversions: records are made by the hundred thousand in dense captures.
static void FormatHexDigits(uint32_t value, uint32_t digits, char* out) {
    static const char kDigits[] = "0123456789ABCDEF";
    for (uint32_t i = 0; i < digits; ++i) {
        out[i] = kDigits[(value >> (4 * (digits - 1 - i))) & 0xFu];
    }
    out[digits] = '\0';
}

static void FormatHex(uint32_t value, uint32_t bitCount, char* out) {
    FormatHexDigits(value, 2 * ((bitCount + 7) / 8), out);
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

void FormatWideValue(uint32_t value, uint32_t bitCount, uint32_t format,
                     char out[DECODED_RECORD_VALUE_SIZE]) {
    if (format == QUOR_FORMAT_DECIMAL || format == QUOR_FORMAT_BINARY) {
        FormatValue(value, bitCount, format, out);
        return;
    }
    if (bitCount < 1 || bitCount > 32) {
        bitCount = 32;
    }
    // ASCII shows a character only for a byte; a wider value is shown in hex.
    FormatHexDigits(value, (bitCount + 3) / 4, out);
}

static bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

static bool IsDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

static bool IsBinaryDigit(char c) {
    return c == '0' || c == '1';
}

bool IsValueText(const char (&value)[DECODED_RECORD_VALUE_SIZE], uint32_t format) {
    size_t length = 0;
    while (length < DECODED_RECORD_VALUE_SIZE && value[length] != '\0') {
        ++length;
    }
    if (length == 0 || length == DECODED_RECORD_VALUE_SIZE) {
        return false;
    }
    bool (*digit)(char) = nullptr;
    switch (format) {
    case QUOR_FORMAT_HEX:
        digit = IsHexDigit;
        break;
    case QUOR_FORMAT_DECIMAL:
        digit = IsDecimalDigit;
        break;
    case QUOR_FORMAT_BINARY:
        digit = IsBinaryDigit;
        break;
    case QUOR_FORMAT_ASCII:
        if (length == 1 && value[0] >= 0x20 && value[0] < 0x7F) {
            return true;
        }
        digit = IsHexDigit;
        break;
    default:
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        if (!digit(value[i])) {
            return false;
        }
    }
    return true;
}

namespace {

// Value texts of the 8-bit units that dense captures consist of, one table a display format,
// built at compile time: records then take their text with one fixed-size copy.
struct ByteTextTable {
    ByteTexts texts[4];
};

constexpr void WriteByteTexts(ByteTextTable& table, uint32_t value) {
    const char digits[] = "0123456789ABCDEF";
    char* hex = table.texts[0][value];
    hex[0] = digits[value >> 4];
    hex[1] = digits[value & 0xFu];
    char* decimal = table.texts[1][value];
    uint32_t length = 0;
    if (value >= 100) {
        decimal[length++] = static_cast<char>('0' + value / 100);
    }
    if (value >= 10) {
        decimal[length++] = static_cast<char>('0' + value / 10 % 10);
    }
    decimal[length] = static_cast<char>('0' + value % 10);
    char* binary = table.texts[2][value];
    for (uint32_t i = 0; i < 8; ++i) {
        binary[i] = ((value >> (7 - i)) & 1u) != 0 ? '1' : '0';
    }
    char* ascii = table.texts[3][value];
    if (value >= 0x20 && value < 0x7F) {
        ascii[0] = static_cast<char>(value);
    } else {
        ascii[0] = hex[0];
        ascii[1] = hex[1];
    }
}

constexpr ByteTextTable MakeByteTextTable() {
    ByteTextTable table{};
    for (uint32_t value = 0; value < 256; ++value) {
        WriteByteTexts(table, value);
    }
    return table;
}

constexpr ByteTextTable kByteTexts = MakeByteTextTable();

} // namespace

const ByteTexts& ByteTextsOf(uint32_t format) {
    uint32_t table = 0;
    switch (format) {
    case QUOR_FORMAT_DECIMAL:
        table = 1;
        break;
    case QUOR_FORMAT_BINARY:
        table = 2;
        break;
    case QUOR_FORMAT_ASCII:
        table = 3;
        break;
    default:
        break;
    }
    return kByteTexts.texts[table];
}

void WriteWideRecord(const RecordWriter& writer, uint8_t type, uint32_t channel, uint32_t value,
                     uint32_t bitCount, uint32_t start, uint32_t last) {
    DecodedRecord& record = writer.records->emplace_back();
    record.text = static_cast<uint8_t>(writer.format);
    record.type = type;
    record.color = writer.color;
    record.channel = static_cast<uint8_t>(channel);
    FormatWideValue(value, bitCount, writer.format, record.value);
    StoreLittleEndian32(record.start, start);
    StoreLittleEndian32(record.nLength, last - start + 1);
}

void WriteTextRecord(const RecordWriter& writer, uint8_t type, uint32_t channel, const char* text,
                     uint32_t start, uint32_t last) {
    DecodedRecord& record = writer.records->emplace_back();
    record.text = static_cast<uint8_t>(writer.format);
    record.type = type;
    record.color = writer.color;
    record.channel = static_cast<uint8_t>(channel);
    for (size_t i = 0; i + 1 < DECODED_RECORD_VALUE_SIZE && text[i] != '\0'; ++i) {
        record.value[i] = text[i];
    }
    StoreLittleEndian32(record.start, start);
    StoreLittleEndian32(record.nLength, last - start + 1);
}
