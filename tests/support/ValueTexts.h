// The tests' own reference for value texts, in a header of its own, so that tests of the
// records module, which link the library's objects rather than the library, read it too.
#pragma once

#include "DecoderLibrary.h"

#include <cstdint>
#include <cstdio>
#include <string>

// The value text of a unit of `bits` bits (a byte or less) in display format `format`, as
// the tests' references write it: hex with two digits, decimal, one binary digit a bit, or
// the character if printable and else hex.
inline std::string ReferenceValueText(uint32_t value, uint32_t bits, uint32_t format) {
    if (format == QUOR_FORMAT_DECIMAL) {
        return std::to_string(value);
    }
    if (format == QUOR_FORMAT_BINARY) {
        std::string text;
        for (uint32_t b = bits; b-- > 0;) {
            text += ((value >> b) & 1u) != 0 ? '1' : '0';
        }
        return text;
    }
    if (format == QUOR_FORMAT_ASCII && value >= 0x20 && value < 0x7F) {
        return std::string(1, static_cast<char>(value));
    }
    char text[8];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}
