// The program's printed output: the catalogue, the capture's summary, the records in each
// format, and the frames.
#include "LogicDecode.h"

#include "DecoderLibrary.h"
#include "report/RecordRow.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace {

// Output is gathered in a buffer and written in pieces of about this size.
constexpr size_t kFlushSize = size_t{1} << 20;

// The progress count is updated once for so many records.
constexpr size_t kProgressStep = 65536;

void AppendNumber(std::string& out, uint64_t number) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, number);
    out.append(digits, result.ptr);
}

// A field quoted as CSV needs it: around commas, quotes and line breaks, quotes doubled.
void AppendCsvField(std::string& out, const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        out += text;
        return;
    }
    out += '"';
    for (const char c : text) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    out += '"';
}

void AppendPadded(std::string& out, const std::string& text, size_t width) {
    out += text;
    if (text.size() < width) {
        out.append(width - text.size(), ' ');
    }
}

const std::string& InterpreterOf(const RecordContext& context, uint32_t slot) {
    static const std::string kNone;
    return slot >= 1 && slot <= context.slots.size() ? context.slots[slot - 1].interpreter : kNone;
}

bool Flush(std::ostream& out, std::string& buffer) {
    out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    buffer.clear();
    return static_cast<bool>(out);
}

void AppendTextLine(std::string& line, const DecodedRecord& record, const RecordContext& context,
                    size_t interpreterWidth, size_t typeWidth) {
    AppendReadableTime(line, RecordStart(record), context.sampleRate);
    line += "  ";
    AppendNumber(line, record.color);
    line += ' ';
    AppendPadded(line, InterpreterOf(context, record.color), interpreterWidth);
    line += "  ";
    AppendPadded(line, RecordTypeName(record.type), typeWidth);
    line += "  ";
    line += RecordValue(record);
    line += '\n';
}

// Writes a line of CSV or JSON Lines field by field: CSV a value a column, JSON Lines each
// value under its name, so that both forms come from one list of fields.
struct FieldLine {
    std::string& line;
    OutputFormat format;
    bool first = true;
};

void BeginField(FieldLine& fields, const char* name) {
    if (fields.format == OutputFormat::kCsv) {
        fields.line += fields.first ? "" : ",";
    } else {
        fields.line += fields.first ? "{\"" : ",\"";
        fields.line += name;
        fields.line += "\":";
    }
    fields.first = false;
}

void NumberField(FieldLine& fields, const char* name, uint64_t number) {
    BeginField(fields, name);
    AppendNumber(fields.line, number);
}

void TextField(FieldLine& fields, const char* name, const std::string& text) {
    BeginField(fields, name);
    if (fields.format == OutputFormat::kCsv) {
        AppendCsvField(fields.line, text);
    } else {
        AppendJsonString(fields.line, text);
    }
}

// Seconds, empty in CSV and null in JSON without a sample rate.
void SecondsField(FieldLine& fields, const char* name, uint64_t sample, uint32_t sampleRate) {
    BeginField(fields, name);
    if (sampleRate == 0 && fields.format == OutputFormat::kJsonLines) {
        fields.line += "null";
    } else {
        AppendSeconds(fields.line, sample, sampleRate);
    }
}

void EndFields(FieldLine& fields) {
    fields.line += fields.format == OutputFormat::kCsv ? "\n" : "}\n";
}

// The record's fields in the order of the CSV header.
void AppendRecordFields(std::string& line, OutputFormat format, const DecodedRecord& record,
                        const RecordContext& context, uint32_t frame) {
    FieldLine fields{line, format};
    if (context.fileColumn) {
        TextField(fields, "file", context.file);
    }
    const uint64_t start = RecordStart(record);
    const uint64_t end = RecordEnd(record);
    NumberField(fields, "text", record.text);
    NumberField(fields, "type", record.type);
    NumberField(fields, "color", record.color);
    NumberField(fields, "channel", record.channel);
    TextField(fields, "value", RecordValue(record));
    NumberField(fields, "start", start);
    NumberField(fields, "nLength", RecordLength(record));
    NumberField(fields, "end", end);
    SecondsField(fields, "start_s", start, context.sampleRate);
    SecondsField(fields, "end_s", end, context.sampleRate);
    TextField(fields, "type_name", RecordTypeName(record.type));
    TextField(fields, "interpreter", InterpreterOf(context, record.color));
    NumberField(fields, "frame", frame);
    EndFields(fields);
}

void AppendFrameFields(std::string& line, OutputFormat format, const FrameSummary& frame,
                       const RecordContext& context) {
    FieldLine fields{line, format};
    if (context.fileColumn) {
        TextField(fields, "file", context.file);
    }
    NumberField(fields, "slot", frame.slot);
    TextField(fields, "interpreter", InterpreterOf(context, frame.slot));
    NumberField(fields, "frame", frame.frame);
    NumberField(fields, "start", frame.start);
    NumberField(fields, "end", frame.end);
    SecondsField(fields, "start_s", frame.start, context.sampleRate);
    SecondsField(fields, "end_s", frame.end, context.sampleRate);
    TextField(fields, "summary", frame.text);
    EndFields(fields);
}

const char* KindText(const ParameterInfo& parameter) {
    return parameter.kind == QUOR_PARAMETER_CHANNEL     ? "channel"
           : parameter.takesNumber                      ? "number"
           : parameter.kind == QUOR_PARAMETER_SELECTION ? "choice"
                                                        : "channel/choice";
}

} // namespace

void AppendJsonString(std::string& out, const std::string& text) {
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += static_cast<char>(byte);
        } else if (byte < 0x20 || byte == 0x7F) {
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else if (byte < 0x80) {
            out += static_cast<char>(byte);
        } else {
            // A whole UTF-8 sequence passes as it is; any other byte is no text.
            const size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 ? 2 : 0;
            bool whole = length > 0 && byte < 0xF5 && i + length <= text.size();
            for (size_t k = 1; whole && k < length; ++k) {
                whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
            }
            if (whole) {
                out.append(text, i, length);
                i += length - 1;
            } else {
                out += "\\ufffd";
            }
        }
    }
    out += '"';
}

void PrintCatalogue(std::ostream& out, const std::vector<InterpreterInfo>& catalogue) {
    for (const InterpreterInfo& interpreter : catalogue) {
        out << interpreter.number << " " << interpreter.name << "\n";
        for (const ParameterInfo& parameter : interpreter.parameters) {
            out << "  " << parameter.number << " " << parameter.name << " (" << KindText(parameter)
                << ")";
            if (parameter.takesNumber) {
                out << ": " << parameter.text;
            } else if (!parameter.choices.empty()) {
                out << ": " << ChoiceList(parameter);
            }
            out << "\n";
        }
    }
}

std::string FrequencyText(uint32_t hertz) {
    struct Unit {
        uint32_t hertz;
        const char* name;
    };
    static constexpr Unit kUnits[] = {{1000000000, "GHz"}, {1000000, "MHz"}, {1000, "kHz"}};
    for (const Unit& unit : kUnits) {
        if (hertz >= unit.hertz) {
            char text[32];
            std::snprintf(text, sizeof text, "%.6g %s", static_cast<double>(hertz) / unit.hertz,
                          unit.name);
            return text;
        }
    }
    return std::to_string(hertz) + " Hz";
}

void PrintCaptureSummary(std::ostream& out, const std::string& path, const Capture& capture) {
    const uint32_t samples = capture.info.sampleCount;
    out << "file         " << path << "\n";
    if (capture.sampleRate == 0) {
        out << "sample rate  none\n";
    } else {
        out << "sample rate  " << FrequencyText(capture.sampleRate) << " ("
            << GroupedNumber(capture.sampleRate) << " samples a second)\n";
    }
    out << "samples      " << GroupedNumber(samples) << " (" << capture.info.bytesPerSample
        << (capture.info.bytesPerSample == 1 ? " byte" : " bytes") << " a sample)\n";
    if (capture.sampleRate != 0) {
        std::string duration;
        AppendReadableTime(duration, samples, capture.sampleRate);
        const size_t first = duration.find_first_not_of(' ');
        out << "duration     " << duration.substr(first, duration.find_last_not_of(' ') + 1 - first)
            << "\n";
    }
    out << "channels     " << capture.info.channelCount << "\n";
    for (size_t c = 0; c < capture.channelNames.size(); ++c) {
        out << "  #" << c + 1;
        if (!capture.channelNames[c].empty()) {
            out << std::string(c + 1 < 10    ? 3
                               : c + 1 < 100 ? 2
                                             : 1,
                               ' ')
                << capture.channelNames[c];
        }
        out << "\n";
    }
}

bool WriteRecords(std::ostream& out, OutputFormat format, const std::vector<DecodedRecord>& records,
                  const RecordContext& context, std::atomic<uint64_t>& written) {
    if (format == OutputFormat::kTable) {
        out << kRecordTableHeader;
        for (size_t i = 0; i < records.size(); ++i) {
            WriteRecordRow(out, records[i], static_cast<uint32_t>(i));
            if (i % kProgressStep == 0) {
                written.store(i, std::memory_order_relaxed);
            }
        }
        return static_cast<bool>(out);
    }
    // Text lines align their names to the widest of them among the records.
    size_t interpreterWidth = 0;
    size_t typeWidth = 0;
    if (format == OutputFormat::kText) {
        for (const SlotShape& slot : context.slots) {
            interpreterWidth = std::max(interpreterWidth, slot.interpreter.size());
        }
        std::vector<bool> seen(256, false);
        for (const DecodedRecord& record : records) {
            if (!seen[record.type]) {
                seen[record.type] = true;
                typeWidth = std::max(typeWidth, RecordTypeName(record.type).size());
            }
        }
    }
    std::string buffer;
    buffer.reserve(kFlushSize + 4096);
    if (format == OutputFormat::kCsv && context.header) {
        buffer += context.fileColumn ? "file," : "";
        buffer += "text,type,color,channel,value,start,nLength,end,start_s,end_s,type_name,"
                  "interpreter,frame\n";
    }
    for (size_t i = 0; i < records.size(); ++i) {
        const uint32_t frame = i < context.frames.size() ? context.frames[i] : 0;
        if (format == OutputFormat::kText) {
            AppendTextLine(buffer, records[i], context, interpreterWidth, typeWidth);
        } else {
            AppendRecordFields(buffer, format, records[i], context, frame);
        }
        if (buffer.size() >= kFlushSize) {
            if (!Flush(out, buffer)) {
                return false;
            }
            written.store(i, std::memory_order_relaxed);
        }
    }
    return Flush(out, buffer);
}

bool WriteFrames(std::ostream& out, OutputFormat format, const std::vector<FrameSummary>& frames,
                 const RecordContext& context) {
    size_t interpreterWidth = 0;
    for (const SlotShape& slot : context.slots) {
        interpreterWidth = std::max(interpreterWidth, slot.interpreter.size());
    }
    std::string buffer;
    if (format == OutputFormat::kCsv && context.header) {
        buffer += context.fileColumn ? "file," : "";
        buffer += "slot,interpreter,frame,start,end,start_s,end_s,summary\n";
    }
    for (const FrameSummary& frame : frames) {
        if (format == OutputFormat::kCsv || format == OutputFormat::kJsonLines) {
            AppendFrameFields(buffer, format, frame, context);
        } else {
            std::string time;
            AppendResolvedSeconds(time, frame.start, context.sampleRate);
            AppendPadded(buffer, std::string(time.size() < 14 ? 14 - time.size() : 0, ' ') + time,
                         0);
            buffer += "  ";
            AppendNumber(buffer, frame.slot);
            buffer += ' ';
            AppendPadded(buffer, InterpreterOf(context, frame.slot), interpreterWidth);
            buffer += "  ";
            buffer += frame.text;
            buffer += '\n';
        }
        if (buffer.size() >= kFlushSize && !Flush(out, buffer)) {
            return false;
        }
    }
    return Flush(out, buffer);
}
