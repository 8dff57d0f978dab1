// CSV captures with a header of channel names, in the two common shapes: one row a change
// with a time column first ("Time [s]", as analyzer software exports them), or one row a
// sample (sigrok-cli's -O csv, whose "; Samplerate:" comment gives the rate, and whose
// "; Channels" comment names the columns it calls "logic"). Columns are separated by
// commas, semicolons or tabs; levels are 0 and 1, x and z read as 0.
#include "CaptureInternal.h"

#include <cctype>

namespace {

constexpr uint32_t kFinestDecimals = 18; // times to 10^-18 s

struct CsvReader {
    TextStream& stream;
    const std::string& source;
    CaptureReading& reading;
    char separator = ',';
    std::vector<std::string_view> fields; // of the current line
};

bool Corrupt(CsvReader& csv, const std::string& what) {
    return Fail(csv.reading, CaptureProblem::kCorrupt,
                csv.source + ": line " + std::to_string(csv.stream.line - 1) + ": " + what);
}

// A field without the spaces and the quotes around it.
std::string_view Unquoted(std::string_view field) {
    field = Trim(field);
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"') {
        field = field.substr(1, field.size() - 2);
    }
    return field;
}

// The fields of `line`, at most `most` (the rest uncounted); false when there are more.
bool SplitFields(std::string_view line, char separator, std::vector<std::string_view>& fields,
                 size_t most) {
    fields.clear();
    size_t begin = 0;
    for (;;) {
        if (fields.size() == most) {
            return false;
        }
        const size_t end = line.find(separator, begin);
        fields.push_back(
            Unquoted(line.substr(begin, end == std::string_view::npos ? end : end - begin)));
        if (end == std::string_view::npos) {
            return true;
        }
        begin = end + 1;
    }
}

char SeparatorOf(std::string_view header) {
    for (const char candidate : {',', ';', '\t'}) {
        if (header.find(candidate) != std::string_view::npos) {
            return candidate;
        }
    }
    return ',';
}

bool IsComment(std::string_view line) {
    return !line.empty() && (line[0] == ';' || line[0] == '#');
}

// A time column's header, "Time [s]", "Time (us)", "time": its unit as decimals of a second.
bool TimeColumn(std::string_view header, uint32_t& unitDecimals) {
    constexpr std::string_view kTime = "time";
    for (size_t i = 0; i < kTime.size(); ++i) {
        if (i >= header.size() || std::tolower(static_cast<unsigned char>(header[i])) != kTime[i]) {
            return false;
        }
    }
    unitDecimals = 0;
    const size_t open = header.find_first_of("[(");
    if (open == std::string_view::npos) {
        return true;
    }
    const size_t close = header.find_first_of("])", open);
    const std::string_view unit = Trim(header.substr(open + 1, close - open - 1));
    const struct {
        const char* name;
        uint32_t decimals;
    } units[] = {{"s", 0}, {"ms", 3}, {"us", 6}, {"\xC2\xB5s", 6}, {"ns", 9}, {"ps", 12}};
    for (const auto& candidate : units) {
        if (unit == candidate.name) {
            unitDecimals = candidate.decimals;
        }
    }
    return true;
}

// A decimal time ("0.000125", "-1.5e-06", "12") as mantissa x 10^-decimals, the mantissa
// without trailing zeros after the point.
bool ParseDecimal(std::string_view text, int64_t& mantissa, uint32_t& decimals) {
    size_t position = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        ++position;
    }
    uint64_t value = 0;
    int64_t exponent = 0;
    size_t digits = 0;
    size_t significant = 0;
    bool point = false;
    for (; position < text.size(); ++position) {
        const char c = text[position];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') {
            break;
        }
        ++digits;
        if (value != 0 || c != '0') {
            if (++significant > 18) {
                return false;
            }
        }
        value = value * 10 + static_cast<uint64_t>(c - '0');
        exponent -= point ? 1 : 0;
    }
    if (digits == 0) {
        return false;
    }
    if (position < text.size() && (text[position] == 'e' || text[position] == 'E')) {
        int64_t power = 0;
        const bool powerNegative = position + 1 < text.size() && text[position + 1] == '-';
        position +=
            position + 1 < text.size() && (text[position + 1] == '-' || text[position + 1] == '+')
                ? 2
                : 1;
        size_t powerDigits = 0;
        for (; position < text.size() && text[position] >= '0' && text[position] <= '9';
             ++position) {
            if (++powerDigits > 4) {
                return false;
            }
            power = power * 10 + (text[position] - '0');
        }
        if (powerDigits == 0) {
            return false;
        }
        exponent += powerNegative ? -power : power;
    }
    if (position != text.size()) {
        return false;
    }
    while (exponent < 0 && value % 10 == 0 && value != 0) {
        value /= 10;
        ++exponent;
    }
    for (; exponent > 0; --exponent) {
        if (value > UINT64_MAX / 10) {
            return false;
        }
        value *= 10;
    }
    if (value > static_cast<uint64_t>(INT64_MAX) || -exponent > 64) {
        return false;
    }
    mantissa = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
    decimals = value == 0 ? 0 : static_cast<uint32_t>(-exponent);
    return true;
}

bool ScaleUp(int64_t& value, uint32_t powers) {
    for (uint32_t i = 0; i < powers; ++i) {
        if (value > INT64_MAX / 10 || value < INT64_MIN / 10) {
            return false;
        }
        value *= 10;
    }
    return true;
}

// Times kept at the finest resolution seen so far; a finer one rescales those kept.
struct CsvClock {
    uint32_t decimals = 0;
    int64_t origin = 0; // the first row's time
    int64_t previous = 0;
    bool started = false;
};

bool RescaleTimes(CsvClock& clock, ChangeList& changes, uint32_t decimals) {
    const uint32_t powers = decimals - clock.decimals;
    int64_t end = static_cast<int64_t>(changes.end);
    if (!ScaleUp(clock.origin, powers) || !ScaleUp(clock.previous, powers) ||
        !ScaleUp(end, powers)) {
        return false;
    }
    uint64_t factor = 1;
    for (uint32_t i = 0; i < powers; ++i) {
        factor *= 10;
    }
    for (uint64_t& time : changes.times) {
        time *= factor;
    }
    changes.timeStep *= factor;
    changes.end = static_cast<uint64_t>(end);
    clock.decimals = decimals;
    return true;
}

// The row's time relative to the first row, at the clock's resolution.
bool RowTime(CsvReader& csv, CsvClock& clock, ChangeList& changes, std::string_view text,
             uint32_t unitDecimals, uint64_t& time) {
    int64_t mantissa = 0;
    uint32_t decimals = 0;
    if (!ParseDecimal(text, mantissa, decimals) || decimals + unitDecimals > kFinestDecimals) {
        return Corrupt(csv, "bad time " + Quoted(text));
    }
    decimals += unitDecimals;
    if (decimals > clock.decimals && !RescaleTimes(clock, changes, decimals)) {
        return Corrupt(csv, "times too far apart for their resolution");
    }
    if (!ScaleUp(mantissa, clock.decimals - decimals)) {
        return Corrupt(csv, "times too far apart for their resolution");
    }
    if (!clock.started) {
        clock.started = true;
        clock.origin = mantissa;
        clock.previous = mantissa;
    }
    if (mantissa < clock.previous) {
        return Corrupt(csv, "time " + std::string(text) + " goes back");
    }
    if ((clock.origin < 0 && mantissa > INT64_MAX + clock.origin)) {
        return Corrupt(csv, "times too far apart for their resolution");
    }
    clock.previous = mantissa;
    time = static_cast<uint64_t>(mantissa - clock.origin);
    return true;
}

// The comments sigrok-cli writes above its header.
void ReadComment(std::string_view line, uint32_t& sampleRate, std::vector<std::string>& names) {
    line = Trim(line.substr(1));
    constexpr std::string_view kRate = "Samplerate:";
    constexpr std::string_view kChannels = "Channels";
    if (line.rfind(kRate, 0) == 0) {
        uint32_t rate = 0;
        if (ParseFrequency(std::string(line.substr(kRate.size())), rate)) {
            sampleRate = rate;
        }
    } else if (line.rfind(kChannels, 0) == 0 && line.find("):") != std::string_view::npos) {
        names.clear();
        std::vector<std::string_view> parts;
        SplitFields(line.substr(line.find("):") + 2), ',', parts, kMostChannels);
        for (const std::string_view part : parts) {
            names.emplace_back(part);
        }
    }
}

} // namespace

bool ReadCsv(TextStream& stream, const CaptureInput& input, const CaptureReadOptions& options,
             CaptureReading& reading) {
    CsvReader csv{stream, input.name, reading, ',', {}};
    uint32_t commentRate = 0;
    std::vector<std::string> commentNames;
    std::string_view line;
    while (NextLine(stream, line) && (Trim(line).empty() || IsComment(line))) {
        if (IsComment(line)) {
            ReadComment(line, commentRate, commentNames);
        }
    }
    csv.separator = SeparatorOf(line);
    if (!SplitFields(line, csv.separator, csv.fields, size_t{kMostChannels} + 1)) {
        return Fail(reading, CaptureProblem::kLayoutDoesNotFit,
                    input.name + ": a header of more than " + std::to_string(kMostChannels) +
                        " channels");
    }
    uint32_t unitDecimals = 0;
    const bool timed = TimeColumn(csv.fields[0], unitDecimals);
    const size_t first = timed ? 1 : 0;
    const size_t columns = csv.fields.size();
    std::vector<std::string> names;
    bool generic = true;
    for (size_t c = first; c < columns; ++c) {
        names.emplace_back(csv.fields[c]);
        generic = generic && names.back() == "logic";
    }
    if (generic && commentNames.size() == names.size()) {
        names = commentNames;
    }
    if (names.empty()) {
        return Corrupt(csv, "a header without channel columns");
    }

    uint32_t sourceRate = 0;
    CaptureReadOptions building = options;
    if (!timed) {
        sourceRate = commentRate != 0 ? commentRate : options.sampleRate;
        if (sourceRate == 0) {
            return Fail(reading, CaptureProblem::kNeedsRate,
                        input.name + ": a CSV of one row a sample needs a sample rate (it has "
                                     "no \"; Samplerate:\" comment)");
        }
        if (commentRate == 0) {
            building.sampleRate = 0; // the given rate is the rows' own, not a resampling
        }
    }

    ChangeList changes;
    CsvClock clock;
    std::vector<uint8_t> levels(names.size(), 0);
    uint64_t row = 0;
    while (NextLine(stream, line)) {
        if (Trim(line).empty() || IsComment(line)) {
            continue;
        }
        const bool within = SplitFields(line, csv.separator, csv.fields, columns);
        if (!within || csv.fields.size() != columns) {
            const std::string count =
                within ? std::to_string(csv.fields.size())
                       : std::string("more than ").append(std::to_string(columns));
            return Corrupt(csv, count + " fields, the header has " + std::to_string(columns));
        }
        uint64_t time = row;
        if (timed && !RowTime(csv, clock, changes, csv.fields[0], unitDecimals, time)) {
            return false;
        }
        AddTimestamp(changes, time);
        changes.endHasChanges = true; // every row is a sample
        for (size_t c = first; c < columns; ++c) {
            const std::string_view field = csv.fields[c];
            uint8_t level = 0;
            if (field == "1") {
                level = 1;
            } else if (field == "x" || field == "X" || field == "z" || field == "Z") {
                ++changes.unknownValues;
            } else if (field != "0") {
                return Corrupt(csv, Quoted(field) + " is not 0 or 1");
            }
            const uint32_t channel = static_cast<uint32_t>(c - first);
            if (levels[channel] != level) {
                levels[channel] = level;
                changes.times.push_back(time);
                changes.codes.push_back(channel << 1 | level);
            }
        }
        ++row;
    }
    if (!stream.error.empty()) {
        return Fail(reading, CaptureProblem::kCorrupt, input.name + ": " + stream.error);
    }
    if (!timed && row > 0) {
        AddTimestamp(changes, row); // the rows last a sample each: the capture ends after them
    }
    TimeUnit unit{1, sourceRate};
    if (timed) {
        unit.denominator = 1;
        for (uint32_t i = 0; i < clock.decimals; ++i) {
            unit.denominator *= 10;
        }
    }
    return BuildSamples(changes, unit, std::move(names), building, input.name, reading);
}
