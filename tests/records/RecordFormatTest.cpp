// The records' fields and value texts as the records module writes them, in every display
// format: units of a byte and narrower against the tests' own reference, wider units and
// fields shown whole, the byte-text tables against the formatter, fixed texts, and the check
// of value texts that the contract checks use.
#include "RecordFormat.h"
#include "ValueTexts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kFormats[] = {QUOR_FORMAT_HEX, QUOR_FORMAT_DECIMAL, QUOR_FORMAT_BINARY,
                                 QUOR_FORMAT_ASCII};

std::string Formatted(uint32_t value, uint32_t bits, uint32_t format) {
    char out[DECODED_RECORD_VALUE_SIZE];
    FormatValue(value, bits, format, out);
    return out;
}

std::string FormattedWide(uint32_t value, uint32_t bits, uint32_t format) {
    char out[DECODED_RECORD_VALUE_SIZE];
    FormatWideValue(value, bits, format, out);
    return out;
}

// Units of 1 to 8 bits, every value, every format: as the tests' reference writes them, and
// the tables the hot paths copy from hold exactly the formatter's text for 8-bit units.
TEST(RecordFormat, UnitsUpToAByteAgreeWithTheReferenceAndTheTables) {
    for (const uint32_t format : kFormats) {
        for (uint32_t bits = 1; bits <= 8; ++bits) {
            for (uint32_t value = 0; value < (1u << bits); ++value) {
                ASSERT_EQ(Formatted(value, bits, format), ReferenceValueText(value, bits, format))
                    << "format " << format << ", " << bits << " bits, value " << value;
            }
        }
        const ByteTexts& texts = ByteTextsOf(format);
        for (uint32_t value = 0; value < 256; ++value) {
            char padded[kByteTextSize] = {};
            std::strncpy(padded, Formatted(value, 8, format).c_str(), kByteTextSize - 1);
            ASSERT_EQ(std::memcmp(texts[value], padded, kByteTextSize), 0)
                << "format " << format << ", value " << value;
        }
    }
}

struct TextCase {
    uint32_t value, bits, format;
    const char* text;
};

TEST(RecordFormat, WiderUnitsAndFieldsAreShownWhole) {
    const TextCase units[] = {
        {0x1FF, 9, QUOR_FORMAT_HEX, "01FF"},
        {0x1FF, 9, QUOR_FORMAT_DECIMAL, "511"},
        {0x1FF, 9, QUOR_FORMAT_BINARY, "111111111"},
        {0x141, 9, QUOR_FORMAT_ASCII, "0141"}, // a character only below 0x7F
        {0x41, 9, QUOR_FORMAT_ASCII, "A"},
        {0xFFFFFFFFu, 32, QUOR_FORMAT_HEX, "FFFFFFFF"},
        {0xFFFFFFFFu, 32, QUOR_FORMAT_DECIMAL, "4294967295"},
        {0x80000001u, 32, QUOR_FORMAT_BINARY, "10000000000000000000000000000001"},
    };
    for (const TextCase& c : units) {
        EXPECT_EQ(Formatted(c.value, c.bits, c.format), c.text) << c.text;
    }
    // Hex with as many digits as the bits need, and hex in the ASCII format too.
    const TextCase fields[] = {
        {0x222, 11, QUOR_FORMAT_HEX, "222"},     {0x11223344, 29, QUOR_FORMAT_HEX, "11223344"},
        {0x8, 4, QUOR_FORMAT_HEX, "8"},          {0x41, 7, QUOR_FORMAT_ASCII, "41"},
        {0x222, 11, QUOR_FORMAT_DECIMAL, "546"}, {0x222, 11, QUOR_FORMAT_BINARY, "01000100010"},
    };
    for (const TextCase& c : fields) {
        EXPECT_EQ(FormattedWide(c.value, c.bits, c.format), c.text) << c.text;
    }
}

// Every field of the three ways of writing a record, the rest of the value zero.
TEST(RecordFormat, WritersFillEveryFieldAndLeaveTheRestOfTheValueZero) {
    std::vector<DecodedRecord> records;
    const RecordWriter writer = MakeRecordWriter(records, QUOR_FORMAT_BINARY, 200);
    WriteRecord(writer, QUOR_RECORD_DATA, 7, 0xA5, 8, 100, 163);
    WriteRecord(writer, QUOR_RECORD_INCOMPLETE_WORD, 7, 0x5, 3, 164, 170);
    WriteWideRecord(writer, QUOR_RECORD_CAN_IDENTIFIER, 255, 0x222, 11, 0xFFFFFFF0u, 0xFFFFFFFFu);
    WriteTextRecord(writer, QUOR_RECORD_STOP, 1, "P", 5, 5);
    struct Expected {
        uint8_t type, channel;
        const char* value;
        uint32_t start, length;
    };
    const Expected expected[] = {
        {QUOR_RECORD_DATA, 7, "10100101", 100, 64},
        {QUOR_RECORD_INCOMPLETE_WORD, 7, "101", 164, 7},
        {QUOR_RECORD_CAN_IDENTIFIER, 255, "01000100010", 0xFFFFFFF0u, 16},
        {QUOR_RECORD_STOP, 1, "P", 5, 1},
    };
    ASSERT_EQ(records.size(), std::size(expected));
    for (size_t i = 0; i < records.size(); ++i) {
        const DecodedRecord& record = records[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(record.text, QUOR_FORMAT_BINARY);
        EXPECT_EQ(record.type, expected[i].type);
        EXPECT_EQ(record.color, 200);
        EXPECT_EQ(record.channel, expected[i].channel);
        EXPECT_STREQ(record.value, expected[i].value);
        const size_t length = std::strlen(record.value);
        for (size_t b = length; b < DECODED_RECORD_VALUE_SIZE; ++b) {
            EXPECT_EQ(record.value[b], '\0') << "byte " << b;
        }
        EXPECT_EQ(LoadLittleEndian32(record.start), expected[i].start);
        EXPECT_EQ(LoadLittleEndian32(record.nLength), expected[i].length);
    }
}

// A fixed text reads the same in every format, and one too long is cut to the field.
TEST(RecordFormat, FixedTextsAreTheSameInEveryFormatAndFitTheField) {
    const std::string longText(40, 'x');
    for (const uint32_t format : kFormats) {
        std::vector<DecodedRecord> records;
        const RecordWriter writer = MakeRecordWriter(records, format, 1);
        WriteTextRecord(writer, QUOR_RECORD_REPEATED_START, 2, "Sr", 0, 0);
        WriteTextRecord(writer, QUOR_RECORD_FORM_ERROR, 2, longText.c_str(), 0, 0);
        EXPECT_STREQ(records[0].value, "Sr");
        EXPECT_EQ(records[0].text, format);
        EXPECT_EQ(std::string(records[1].value), longText.substr(0, DECODED_RECORD_VALUE_SIZE - 1));
    }
}

TEST(RecordFormat, ValueTextsAreThoseTheFormattersWrite) {
    struct Case {
        const char* value;
        uint32_t format;
        bool fits;
    };
    const Case cases[] = {
        {"0A", QUOR_FORMAT_HEX, true},
        {"0a", QUOR_FORMAT_HEX, false},
        {"", QUOR_FORMAT_HEX, false},
        {"170", QUOR_FORMAT_DECIMAL, true},
        {"1A", QUOR_FORMAT_DECIMAL, false},
        {"1010", QUOR_FORMAT_BINARY, true},
        {"102", QUOR_FORMAT_BINARY, false},
        {"~", QUOR_FORMAT_ASCII, true},
        {"7F", QUOR_FORMAT_ASCII, true},
        {"\x7F", QUOR_FORMAT_ASCII, false},
        {"AB", QUOR_FORMAT_ASCII, true},
        {"Ab", QUOR_FORMAT_ASCII, false},
        {"1", 5, false}, // no such format
    };
    for (const Case& c : cases) {
        char field[DECODED_RECORD_VALUE_SIZE] = {};
        std::strcpy(field, c.value);
        EXPECT_EQ(IsValueText(field, c.format), c.fits) << "'" << c.value << "' in " << c.format;
    }
    // Every text the formatters write, and a field without a terminator.
    for (const uint32_t format : kFormats) {
        for (const uint32_t value : {0u, 0x41u, 0x7Fu, 0xFFu, 0x1FFu, 0xFFFFFFFFu}) {
            char field[DECODED_RECORD_VALUE_SIZE] = {};
            FormatValue(value, 32, format, field);
            EXPECT_TRUE(IsValueText(field, format)) << field;
        }
    }
    char unterminated[DECODED_RECORD_VALUE_SIZE];
    std::memset(unterminated, '1', sizeof unterminated);
    EXPECT_FALSE(IsValueText(unterminated, QUOR_FORMAT_BINARY));
}

} // namespace
