// The program's printed output: the catalogue, the capture's summary, the records in each
// format, and the frames.
#include "LogicDecode.h"

#include "DecoderLibrary.h"
#include "report/RecordTable.h"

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

void AppendJsonString(std::string& out, const std::string& text) {
    out += '"';
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte >= 0x7F) {
            // Values are ASCII; any other byte is shown by its code, so the line stays JSON.
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned>(byte));
            out += code;
        } else {
            out += c;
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

void AppendCsvLine(std::string& line, const DecodedRecord& record, const RecordContext& context,
                   uint32_t frame) {
    for (const unsigned field : {unsigned{record.text}, unsigned{record.type},
                                 unsigned{record.color}, unsigned{record.channel}}) {
        AppendNumber(line, field);
        line += ',';
    }
    AppendCsvField(line, RecordValue(record));
    const uint64_t start = RecordStart(record);
    const uint64_t end = RecordEnd(record);
    for (const uint64_t field : {start, uint64_t{RecordLength(record)}, end}) {
        line += ',';
        AppendNumber(line, field);
    }
    line += ',';
    AppendSeconds(line, start, context.sampleRate);
    line += ',';
    AppendSeconds(line, end, context.sampleRate);
    line += ',';
    line += RecordTypeName(record.type);
    line += ',';
    AppendCsvField(line, InterpreterOf(context, record.color));
    line += ',';
    AppendNumber(line, frame);
    line += '\n';
}

void AppendJsonSeconds(std::string& line, uint64_t sample, uint32_t sampleRate) {
    if (sampleRate == 0) {
        line += "null";
    } else {
        AppendSeconds(line, sample, sampleRate);
    }
}

void AppendJsonLine(std::string& line, const DecodedRecord& record, const RecordContext& context,
                    uint32_t frame) {
    const char* const names[] = {"{\"text\":", ",\"type\":", ",\"color\":", ",\"channel\":"};
    const unsigned fields[] = {record.text, record.type, record.color, record.channel};
    for (size_t f = 0; f < 4; ++f) {
        line += names[f];
        AppendNumber(line, fields[f]);
    }
    line += ",\"value\":";
    AppendJsonString(line, RecordValue(record));
    const uint64_t start = RecordStart(record);
    const uint64_t end = RecordEnd(record);
    line += ",\"start\":";
    AppendNumber(line, start);
    line += ",\"nLength\":";
    AppendNumber(line, RecordLength(record));
    line += ",\"end\":";
    AppendNumber(line, end);
    line += ",\"start_s\":";
    AppendJsonSeconds(line, start, context.sampleRate);
    line += ",\"end_s\":";
    AppendJsonSeconds(line, end, context.sampleRate);
    line += ",\"type_name\":";
    AppendJsonString(line, RecordTypeName(record.type));
    line += ",\"interpreter\":";
    AppendJsonString(line, InterpreterOf(context, record.color));
    line += ",\"frame\":";
    AppendNumber(line, frame);
    line += "}\n";
}

const char* KindText(int32_t kind) {
    return kind == QUOR_PARAMETER_CHANNEL     ? "channel"
           : kind == QUOR_PARAMETER_SELECTION ? "choice"
                                              : "channel/choice";
}

} // namespace

void PrintCatalogue(std::ostream& out, const std::vector<InterpreterInfo>& catalogue) {
    for (const InterpreterInfo& interpreter : catalogue) {
        out << interpreter.number << " " << interpreter.name << "\n";
        for (const ParameterInfo& parameter : interpreter.parameters) {
            out << "  " << parameter.number << " " << parameter.name << " ("
                << KindText(parameter.kind) << ")";
            if (!parameter.choices.empty()) {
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
    if (format == OutputFormat::kCsv) {
        buffer += "text,type,color,channel,value,start,nLength,end,start_s,end_s,type_name,"
                  "interpreter,frame\n";
    }
    for (size_t i = 0; i < records.size(); ++i) {
        const uint32_t frame = i < context.frames.size() ? context.frames[i] : 0;
        if (format == OutputFormat::kText) {
            AppendTextLine(buffer, records[i], context, interpreterWidth, typeWidth);
        } else if (format == OutputFormat::kCsv) {
            AppendCsvLine(buffer, records[i], context, frame);
        } else {
            AppendJsonLine(buffer, records[i], context, frame);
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
    if (format == OutputFormat::kCsv) {
        buffer += "slot,interpreter,frame,start,end,start_s,end_s,summary\n";
    }
    for (const FrameSummary& frame : frames) {
        const std::string& interpreter = InterpreterOf(context, frame.slot);
        if (format == OutputFormat::kCsv) {
            AppendNumber(buffer, frame.slot);
            buffer += ',';
            AppendCsvField(buffer, interpreter);
            for (const uint64_t field : {uint64_t{frame.frame}, frame.start, frame.end}) {
                buffer += ',';
                AppendNumber(buffer, field);
            }
            buffer += ',';
            AppendSeconds(buffer, frame.start, context.sampleRate);
            buffer += ',';
            AppendSeconds(buffer, frame.end, context.sampleRate);
            buffer += ',';
            AppendCsvField(buffer, frame.text);
        } else if (format == OutputFormat::kJsonLines) {
            buffer += "{\"slot\":";
            AppendNumber(buffer, frame.slot);
            buffer += ",\"interpreter\":";
            AppendJsonString(buffer, interpreter);
            buffer += ",\"frame\":";
            AppendNumber(buffer, frame.frame);
            buffer += ",\"start\":";
            AppendNumber(buffer, frame.start);
            buffer += ",\"end\":";
            AppendNumber(buffer, frame.end);
            buffer += ",\"start_s\":";
            AppendJsonSeconds(buffer, frame.start, context.sampleRate);
            buffer += ",\"end_s\":";
            AppendJsonSeconds(buffer, frame.end, context.sampleRate);
            buffer += ",\"summary\":";
            AppendJsonString(buffer, frame.text);
            buffer += '}';
        } else {
            std::string time;
            AppendResolvedSeconds(time, frame.start, context.sampleRate);
            AppendPadded(buffer, std::string(time.size() < 14 ? 14 - time.size() : 0, ' ') + time,
                         0);
            buffer += "  ";
            AppendNumber(buffer, frame.slot);
            buffer += ' ';
            AppendPadded(buffer, interpreter, interpreterWidth);
            buffer += "  ";
            buffer += frame.text;
        }
        buffer += '\n';
        if (buffer.size() >= kFlushSize && !Flush(out, buffer)) {
            return false;
        }
    }
    return Flush(out, buffer);
}
