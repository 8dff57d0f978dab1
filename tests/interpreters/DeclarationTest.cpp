// The interpreters' declarations against what relies on them: the check that holds
// decoders' records to them (the library's contract check and the fuzz targets use it), on
// records made by hand, and the public header, which must document every interpreter as it
// is declared.
#include "Catalogue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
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
// CAN (4) with RX on channel 5, hex.
const std::vector<ParameterValue> kCan{{0, QUOR_FORMAT_HEX}, {5, 0}, {0, 5}, {0, 0}};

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
        {"one of a kind's several texts", 4, &kCan,
         MakeRecord(1, QUOR_RECORD_CAN_FD_FRAME, 5, "FD BRS ESI"), true},
        {"none of a kind's several texts", 4, &kCan,
         MakeRecord(1, QUOR_RECORD_CAN_FD_FRAME, 5, "FD XL"), false},
    };
    for (const RecordCase& c : cases) {
        EXPECT_EQ(IsDeclaredRecord(*FindInterpreter(c.interpreter), c.values->data(), c.record),
                  c.declared)
            << c.what;
    }
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

const char* KindLetters(uint8_t kind) {
    switch (kind) {
    case QUOR_PARAMETER_CHANNEL:
        return "C";
    case QUOR_PARAMETER_SELECTION:
        return "S";
    default:
        return "C+S";
    }
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsNameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || c == '_';
}

// The number at `at` of `text`, moving `at` past it; false where none begins there.
bool ReadNumber(const std::string& text, size_t& at, uint32_t& number) {
    const size_t begin = at;
    while (at < text.size() && IsDigit(text[at])) {
        ++at;
    }
    if (at == begin) {
        return false;
    }
    number = static_cast<uint32_t>(std::stoul(text.substr(begin, at - begin)));
    return true;
}

void SkipSpaces(const std::string& text, size_t& at) {
    while (at < text.size() && text[at] == ' ') {
        ++at;
    }
}

// The record types of the header's enum, "QUOR_RECORD_NAME = value", by name.
std::map<std::string, uint32_t> RecordTypesOf(const std::string& header) {
    std::map<std::string, uint32_t> types;
    for (size_t at = header.find("QUOR_RECORD_"); at != std::string::npos;
         at = header.find("QUOR_RECORD_", at + 1)) {
        size_t end = at;
        while (end < header.size() && IsNameCharacter(header[end])) {
            ++end;
        }
        uint32_t value = 0;
        size_t number = end + 3;
        if (header.compare(end, 3, " = ") == 0 && ReadNumber(header, number, value)) {
            types[header.substr(at, end - at)] = value;
        }
    }
    return types;
}

// Whether `line` begins an interpreter's block of the overview, " * <n> <Name>".
bool BeginsInterpreterBlock(const std::string& line) {
    size_t at = 3;
    uint32_t number = 0;
    return line.compare(0, 3, " * ") == 0 && ReadNumber(line, at, number) && at + 1 < line.size() &&
           line[at] == ' ' && line[at + 1] != ' ';
}

// One parameter as the header's overview lists it; a line for a range ("3 ... 10  C  D0 ...
// D7") gives each parameter of the range its kind and no name.
struct DocumentedParameter {
    std::string kind;
    std::string name;
};

// Reads a parameter line, " *   <p>[ ... <q>]  <kind>  <name>[  <more>]", into `parameters`;
// false for any other line.
bool ReadParameterLine(const std::string& line,
                       std::map<uint32_t, DocumentedParameter>& parameters) {
    if (line.compare(0, 2, " *") != 0) {
        return false;
    }
    size_t at = 2;
    SkipSpaces(line, at);
    uint32_t first = 0;
    if (!ReadNumber(line, at, first) || at >= line.size() || line[at] != ' ') {
        return false;
    }
    SkipSpaces(line, at);
    uint32_t last = first;
    const bool range = line.compare(at, 4, "... ") == 0;
    if (range) {
        at += 4;
        if (!ReadNumber(line, at, last)) {
            return false;
        }
        SkipSpaces(line, at);
    }
    std::string kind;
    for (const char* candidate : {"C+S ", "C ", "S "}) {
        if (line.compare(at, std::strlen(candidate), candidate) == 0) {
            kind = std::string(candidate, std::strlen(candidate) - 1);
            break;
        }
    }
    if (kind.empty()) {
        return false;
    }
    at += kind.size();
    SkipSpaces(line, at);
    const std::string name = range ? "" : line.substr(at, line.find("  ", at) - at);
    for (uint32_t p = first; p <= last; ++p) {
        parameters[p] = DocumentedParameter{kind, name};
    }
    return true;
}

// The record type names in a "Records:" text: QUOR_RECORD_X in full, or _Y for QUOR_RECORD_Y.
std::vector<std::string> RecordNamesIn(const std::string& text) {
    std::vector<std::string> names;
    for (size_t at = 0; at < text.size(); ++at) {
        const bool boundary =
            at == 0 || text[at - 1] == ' ' || text[at - 1] == ',' || text[at - 1] == '(';
        const bool full = text.compare(at, 12, "QUOR_RECORD_") == 0;
        if (!boundary ||
            !(full || (text[at] == '_' && at + 1 < text.size() && IsNameCharacter(text[at + 1])))) {
            continue;
        }
        size_t end = at;
        while (end < text.size() && IsNameCharacter(text[end])) {
            ++end;
        }
        names.push_back((full ? "" : "QUOR_RECORD") + text.substr(at, end - at));
        at = end;
    }
    return names;
}

// Test/decoder/DecoderLibrary.h documents each interpreter n: a block " * n Name" of its
// parameters (number, kind, name) and its record types ("Records: QUOR_RECORD_X, _Y"), and a
// paragraph "Name (interpreter n)". All of it must agree with the descriptor, so that the
// header cannot be forgotten when an interpreter is added or changed.
TEST(Declaration, ThePublicHeaderDocumentsEveryInterpreterAsDeclared) {
    std::ifstream file(LOGIC_DECODER_PUBLIC_HEADER);
    ASSERT_TRUE(file.good()) << "cannot read " << LOGIC_DECODER_PUBLIC_HEADER;
    std::stringstream content;
    content << file.rdbuf();
    const std::string header = content.str();
    const std::map<std::string, uint32_t> recordTypes = RecordTypesOf(header);
    const std::vector<std::string> lines = Lines(header);
    for (uint32_t number = 1; number <= kInterpreterCount; ++number) {
        const InterpreterDescriptor& interpreter = *FindInterpreter(number);
        SCOPED_TRACE(interpreter.name);
        EXPECT_NE(header.find(std::string(interpreter.name) + " (interpreter " +
                              std::to_string(number) + ")"),
                  std::string::npos)
            << "no paragraph of its own";
        const std::string title = " * " + std::to_string(number) + " " + interpreter.name;
        size_t line = 0;
        while (line < lines.size() && lines[line] != title) {
            ++line;
        }
        ASSERT_LT(line, lines.size()) << "no block \"" << title << "\" in the overview";
        std::map<uint32_t, DocumentedParameter> parameters;
        std::string records;
        for (++line; line < lines.size() && !BeginsInterpreterBlock(lines[line]); ++line) {
            const bool end = lines[line].find("*/") != std::string::npos;
            if (!records.empty() || lines[line].find("Records:") != std::string::npos) {
                records += lines[line].substr(2) + " ";
            } else {
                ReadParameterLine(lines[line], parameters);
            }
            if (end) {
                break;
            }
        }
        ASSERT_EQ(parameters.size(), interpreter.parameterCount) << "parameters documented";
        for (uint32_t p = 1; p <= interpreter.parameterCount; ++p) {
            const ParameterDescriptor& parameter = interpreter.parameters[p - 1];
            ASSERT_EQ(parameters.count(p), 1u) << "parameter " << p;
            EXPECT_EQ(parameters[p].kind, KindLetters(parameter.kind)) << "parameter " << p;
            if (!parameters[p].name.empty()) {
                EXPECT_EQ(parameters[p].name, parameter.name) << "parameter " << p;
            }
        }
        std::set<uint32_t> documented;
        for (const std::string& name : RecordNamesIn(records)) {
            const auto type = recordTypes.find(name);
            ASSERT_NE(type, recordTypes.end()) << name << " is not a record type";
            documented.insert(type->second);
        }
        std::set<uint32_t> declared;
        for (uint32_t k = 0; k < interpreter.recordKindCount; ++k) {
            declared.insert(interpreter.recordKinds[k].type);
        }
        EXPECT_EQ(documented, declared) << "record types documented: " << records;
    }
}

} // namespace
