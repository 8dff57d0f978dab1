// logic-decode's output: the records as the test program's table, as CSV or as JSON lines.
#include "LogicDecode.h"

#include "report/RecordRow.h"

#include <cstdio>

namespace {

std::string ValueText(const DecodedRecord& record) {
    return std::string(record.value, ValueLength(record));
}

// A field quoted as CSV needs it: around commas, quotes and line breaks, quotes doubled.
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return quoted + "\"";
}

std::string JsonString(const std::string& text) {
    std::string escaped = "\"";
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            escaped += '\\';
            escaped += c;
        } else if (byte < 0x20 || byte >= 0x7F) {
            // Values are ASCII; any other byte is shown by its code, so the line stays JSON.
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned>(byte));
            escaped += code;
        } else {
            escaped += c;
        }
    }
    return escaped + "\"";
}

} // namespace

void WriteRecords(std::ostream& out, OutputFormat format,
                  const std::vector<DecodedRecord>& records) {
    if (format == OutputFormat::kTable) {
        out << kRecordTableHeader;
        for (size_t i = 0; i < records.size(); ++i) {
            WriteRecordRow(out, records[i], static_cast<uint32_t>(i));
        }
        return;
    }
    if (format == OutputFormat::kCsv) {
        out << "text,type,color,channel,value,start,nLength\n";
    }
    for (const DecodedRecord& record : records) {
        const unsigned text = record.text;
        const unsigned type = record.type;
        const unsigned color = record.color;
        const unsigned channel = record.channel;
        const uint32_t start = AssembleLittleEndian(record.start);
        const uint32_t nLength = AssembleLittleEndian(record.nLength);
        if (format == OutputFormat::kCsv) {
            out << text << "," << type << "," << color << "," << channel << ","
                << CsvField(ValueText(record)) << "," << start << "," << nLength << "\n";
        } else {
            out << "{\"text\":" << text << ",\"type\":" << type << ",\"color\":" << color
                << ",\"channel\":" << channel << ",\"value\":" << JsonString(ValueText(record))
                << ",\"start\":" << start << ",\"nLength\":" << nLength << "}\n";
        }
    }
}
