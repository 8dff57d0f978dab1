// The check that holds decoders' records to their interpreters' declarations (the library's
// contract check and the fuzz targets use it), on records made by hand: each field that the
// declaration fixes, right and wrong.
#include "Catalogue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

DecodedRecord MakeRecord(uint8_t format, uint8_t type, uint8_t channel, const char* value) {
    DecodedRecord record{};
    record.text = format;
    record.type = type;
    record.channel = channel;
    std::strncpy(record.value, value, DECODED_RECORD_VALUE_SIZE - 1);
    return record;
}

// I2C (2) with SCL on channel 1, SDA on 2, hex; UART (6) with RX on 3, TX unset, ASCII.
const std::vector<ParameterValue> kI2c{{0, QUOR_FORMAT_HEX}, {1, 0}, {2, 0}, {0, 1}};
const std::vector<ParameterValue> kUart{
    {0, QUOR_FORMAT_ASCII}, {3, 0}, {0, 7}, {0, 7}, {0, 1}, {0, 3}, {0, 0}};

struct RecordCase {
    const char* what;
    uint32_t interpreter;
    const std::vector<ParameterValue>* values;
    DecodedRecord record;
    bool declared;
};

TEST(Declaration, RecordsAreHeldToTheirInterpretersDeclarations) {
    const RecordCase cases[] = {
        {"a condition with its text", 2, &kI2c, MakeRecord(1, QUOR_RECORD_START, 2, "S"), true},
        {"a condition with another's text", 2, &kI2c, MakeRecord(1, QUOR_RECORD_START, 2, "Sr"),
         false},
        {"a byte in hex", 2, &kI2c, MakeRecord(1, QUOR_RECORD_DATA, 2, "A5"), true},
        {"a byte in lower-case hex", 2, &kI2c, MakeRecord(1, QUOR_RECORD_DATA, 2, "a5"), false},
        {"a byte without a value", 2, &kI2c, MakeRecord(1, QUOR_RECORD_DATA, 2, ""), false},
        {"a byte on the clock's channel", 2, &kI2c, MakeRecord(1, QUOR_RECORD_DATA, 1, "A5"),
         false},
        {"a byte in another format", 2, &kI2c, MakeRecord(2, QUOR_RECORD_DATA, 2, "165"), false},
        {"a type of another interpreter", 2, &kI2c, MakeRecord(1, QUOR_RECORD_CAN_DLC, 2, "8"),
         false},
        {"a printable character", 6, &kUart, MakeRecord(4, QUOR_RECORD_DATA, 3, "A"), true},
        {"an unprintable byte in hex", 6, &kUart, MakeRecord(4, QUOR_RECORD_DATA, 3, "1F"), true},
        {"no hex digits", 6, &kUart, MakeRecord(4, QUOR_RECORD_PARITY_ERROR, 3, "4G"), false},
        {"on the unset TX line's channel 0", 6, &kUart, MakeRecord(4, QUOR_RECORD_DATA, 0, "A"),
         false},
    };
    for (const RecordCase& c : cases) {
        EXPECT_EQ(IsDeclaredRecord(*FindInterpreter(c.interpreter), c.values->data(), c.record),
                  c.declared)
            << c.what;
    }
}

} // namespace
