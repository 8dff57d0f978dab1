// The reader's entry points: the input opened and recognised by content, each format handed
// to its reader, raw dumps read here, and the checks every format shares.
#include "CaptureInternal.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <limits>
#include <new>
#include <system_error>

namespace {

namespace fs = std::filesystem;

constexpr size_t kDetectionBytes = 64 * 1024; // text looked at to recognise VCD and CSV

// Tells a missing, unreadable or odd path from a readable regular file, before any reader
// sees it, so that those cases get their own failure.
bool CheckReadableFile(const std::string& path, uint64_t& size, CaptureReading& reading) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (!fs::exists(status)) {
        return Fail(reading, CaptureProblem::kUnreadable, path + ": no such file");
    }
    if (!fs::is_regular_file(status)) {
        return Fail(reading, CaptureProblem::kUnreadable, path + ": not a regular file");
    }
    size = fs::file_size(path, error);
    std::ifstream file(path, std::ios::binary);
    if (error || !file.is_open()) {
        return Fail(reading, CaptureProblem::kUnreadable, path + ": cannot be read");
    }
    return true;
}

bool EndsWith(const std::string& text, const char* suffix) {
    const size_t length = std::char_traits<char>::length(suffix);
    if (text.size() < length) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        if (std::tolower(static_cast<unsigned char>(text[text.size() - length + i])) != suffix[i]) {
            return false;
        }
    }
    return true;
}

bool ReadRawDump(const CaptureInput& input, const CaptureReadOptions& options,
                 CaptureReading& reading) {
    const uint32_t unitSize = options.unitSize != 0 ? options.unitSize : 1;
    // Without a channel count every bit of the unit is a channel.
    const uint32_t channels =
        options.channelCount != 0
            ? options.channelCount
            : static_cast<uint32_t>(std::min<uint64_t>(8ull * unitSize, UINT32_MAX));
    if (!DescribeCapture(input.size, unitSize, channels, input.name, reading)) {
        return false;
    }
    Capture& capture = reading.capture;
    capture.sampleRate = options.sampleRate;
    capture.channelNames.assign(channels, "");
    if (!AllocateSamples(input.size, options, input.name, reading)) {
        return false;
    }
    InputCursor cursor;
    if (!OpenCursor(input, cursor)) {
        return Fail(reading, CaptureProblem::kUnreadable, input.name + ": cannot be read");
    }
    constexpr uint64_t kPiece = uint64_t{1} << 26;
    for (uint64_t done = 0; done < input.size; done += kPiece) {
        const size_t piece = static_cast<size_t>(std::min(kPiece, input.size - done));
        if (!ReadAt(cursor, done, capture.bytes.get() + done, piece)) {
            return Fail(reading, CaptureProblem::kUnreadable, input.name + ": read error");
        }
    }
    return true;
}

// Recognises the input by content and hands it to its format's reader.
bool ReadInput(const CaptureInput& input, const CaptureReadOptions& options,
               CaptureReading& reading) {
    if (options.format == CaptureFormat::kRaw) {
        reading.format = CaptureFormat::kRaw;
        return ReadRawDump(input, options, reading);
    }
    InputCursor cursor;
    uint8_t magic[4] = {0, 0, 0, 0};
    if (!OpenCursor(input, cursor) ||
        (input.size >= 4 && !ReadAt(cursor, 0, magic, sizeof magic))) {
        return Fail(reading, CaptureProblem::kUnreadable, input.name + ": cannot be read");
    }
    const bool layoutGiven = options.unitSize != 0 || options.channelCount != 0;
    // A zip starts with an entry's local header, or is empty and starts with its end record.
    const bool zip = magic[0] == 'P' && magic[1] == 'K' &&
                     ((magic[2] == 3 && magic[3] == 4) || (magic[2] == 5 && magic[3] == 6));
    if (zip) {
        reading.format = CaptureFormat::kSession;
        if (layoutGiven || options.sampleRate != 0) {
            return Fail(reading, CaptureProblem::kLayoutNotApplicable,
                        input.name + ": a session file gives its own sample rate and layout");
        }
        return ReadSession(input, options, reading);
    }

    TextStream stream;
    if (!OpenTextStream(input, stream, reading)) {
        return false;
    }
    const CaptureFormat format = DetectTextFormat(PeekText(stream, kDetectionBytes));
    if (format == CaptureFormat::kVcd || format == CaptureFormat::kCsv) {
        reading.format = format;
        if (layoutGiven) {
            return Fail(reading, CaptureProblem::kLayoutNotApplicable,
                        input.name + ": a " + (format == CaptureFormat::kVcd ? "VCD" : "CSV") +
                            " gives its own channels");
        }
        return format == CaptureFormat::kVcd ? ReadVcd(stream, input, options, reading)
                                             : ReadCsv(stream, input, options, reading);
    }
    if (!stream.error.empty()) {
        return Fail(reading, CaptureProblem::kCorrupt, input.name + ": " + stream.error);
    }
    if (stream.gzip) {
        return Fail(reading, CaptureProblem::kCorrupt,
                    input.name + ": gzip data that holds neither a VCD nor a CSV");
    }
    // A name that says what the content is not: say what is wrong with the content, rather
    // than ask for a raw dump's rate.
    if (EndsWith(input.name, ".sr")) {
        return Fail(reading, CaptureProblem::kCorrupt, input.name + ": not a zip file");
    }
    if (EndsWith(input.name, ".vcd")) {
        return Fail(reading, CaptureProblem::kCorrupt,
                    input.name + ": not a VCD (no $ keyword at its start)");
    }
    if (EndsWith(input.name, ".csv")) {
        return Fail(reading, CaptureProblem::kCorrupt,
                    input.name + ": not a CSV (no header of channel names followed by rows of "
                                 "0 and 1)");
    }
    reading.format = CaptureFormat::kRaw;
    if (options.sampleRate == 0) {
        return Fail(reading, CaptureProblem::kNeedsRate,
                    input.name + ": not a session file, VCD or CSV; a raw dump needs a sample "
                                 "rate");
    }
    return ReadRawDump(input, options, reading);
}

// Runs a reading, turning a shortage of memory anywhere into a failure.
void ReadGuarded(const CaptureInput& input, const CaptureReadOptions& options,
                 CaptureReading& reading) {
    try {
        if (!ReadInput(input, options, reading)) {
            reading.capture = Capture{};
        }
    } catch (const std::bad_alloc&) {
        reading.capture = Capture{};
        Fail(reading, CaptureProblem::kOutOfMemory, input.name + ": not enough memory");
    }
}

// A line of the detection text and the position after it; false at the text's end.
bool NextDetectionLine(std::string_view text, size_t& position, std::string_view& line) {
    if (position >= text.size()) {
        return false;
    }
    const size_t end = text.find('\n', position);
    line = text.substr(position, end == std::string_view::npos ? end : end - position);
    position = end == std::string_view::npos ? text.size() : end + 1;
    return true;
}

// A CSV field a data row can hold: a number (a time) or a level.
bool LooksLikeValue(std::string_view field) {
    field = Trim(field);
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"') {
        field = field.substr(1, field.size() - 2);
    }
    return !field.empty() && field.find_first_not_of("0123456789.+-eExXzZ") == field.npos;
}

bool LooksLikeCsv(std::string_view text) {
    size_t position = 0;
    std::string_view header;
    std::string_view row;
    while (NextDetectionLine(text, position, header) &&
           (Trim(header).empty() || header[0] == ';' || header[0] == '#')) {
    }
    while (NextDetectionLine(text, position, row) &&
           (Trim(row).empty() || row[0] == ';' || row[0] == '#')) {
    }
    header = Trim(header);
    row = Trim(row);
    if (header.empty() || row.empty()) {
        return false;
    }
    for (const char c : header) {
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t') {
            return false;
        }
    }
    char separator = ',';
    for (const char candidate : {',', ';', '\t'}) {
        if (header.find(candidate) != header.npos) {
            separator = candidate;
            break;
        }
    }
    // The header names its columns (they are not all numbers); the row holds numbers, as
    // many as the header has names.
    bool named = false;
    size_t headerFields = 0;
    for (size_t begin = 0;; ++headerFields) {
        const size_t end = header.find(separator, begin);
        named = named || !LooksLikeValue(header.substr(begin, end - begin));
        if (end == header.npos) {
            break;
        }
        begin = end + 1;
    }
    size_t rowFields = 0;
    for (size_t begin = 0;; ++rowFields) {
        const size_t end = row.find(separator, begin);
        if (!LooksLikeValue(row.substr(begin, end - begin))) {
            return false;
        }
        if (end == row.npos) {
            break;
        }
        begin = end + 1;
    }
    return named && headerFields == rowFields;
}

} // namespace

bool Fail(CaptureReading& reading, CaptureProblem problem, std::string message) {
    reading.failure.problem = problem;
    reading.failure.message = std::move(message);
    return false;
}

CaptureFormat DetectTextFormat(std::string_view text) {
    static constexpr std::string_view kVcdKeywords[] = {
        "$date", "$version", "$timescale", "$comment", "$scope", "$var", "$enddefinitions"};
    const size_t start = text.find_first_not_of(" \t\r\n");
    if (start != text.npos && text[start] == '$') {
        const size_t end = text.find_first_of(" \t\r\n", start);
        const std::string_view keyword = text.substr(start, end - start);
        for (const std::string_view known : kVcdKeywords) {
            if (keyword == known) {
                return CaptureFormat::kVcd;
            }
        }
    }
    return LooksLikeCsv(text) ? CaptureFormat::kCsv : CaptureFormat::kRaw;
}

size_t CaptureByteCount(const Capture& capture) {
    return static_cast<size_t>(capture.info.sampleCount) * capture.info.bytesPerSample;
}

const uint8_t* CaptureSamples(const Capture& capture) {
    static const uint8_t kNoSamples = 0;
    return capture.bytes ? capture.bytes.get() : &kNoSamples;
}

std::string Quoted(std::string_view text) {
    std::string quoted(1, '"');
    quoted.append(text.substr(0, 40));
    quoted.push_back('"');
    return quoted;
}

std::string_view Trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool ParseNumber(std::string_view text, uint32_t& number) {
    if (text.empty() || text.size() > 10) {
        return false;
    }
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > std::numeric_limits<uint32_t>::max()) {
        return false;
    }
    number = static_cast<uint32_t>(value);
    return true;
}

bool ParseFrequency(const std::string& text, uint32_t& hertz) {
    // Whole and fractional digits, then an optional SI prefix and an optional "Hz"; worked
    // out in integers, so that "2.5 MHz" is exactly 2500000. sigrok reads its prefixes in
    // either case ("2 mHz" is 2 MHz), and so do older session files.
    const std::string_view trimmed = Trim(text);
    size_t position = 0;
    uint64_t whole = 0;
    uint64_t fraction = 0;
    uint64_t fractionScale = 1;
    size_t digits = 0;
    while (position < trimmed.size() &&
           std::isdigit(static_cast<unsigned char>(trimmed[position]))) {
        if (++digits > 12) {
            return false;
        }
        whole = whole * 10 + static_cast<uint64_t>(trimmed[position++] - '0');
    }
    if (position < trimmed.size() && trimmed[position] == '.') {
        ++position;
        while (position < trimmed.size() &&
               std::isdigit(static_cast<unsigned char>(trimmed[position]))) {
            if (fractionScale >= 1000000000) {
                return false;
            }
            fraction = fraction * 10 + static_cast<uint64_t>(trimmed[position++] - '0');
            fractionScale *= 10;
            ++digits;
        }
    }
    if (digits == 0) {
        return false;
    }
    while (position < trimmed.size() && trimmed[position] == ' ') {
        ++position;
    }
    uint64_t multiplier = 1;
    if (position < trimmed.size()) {
        switch (trimmed[position]) {
        case 'k':
        case 'K':
            multiplier = 1000;
            ++position;
            break;
        case 'm':
        case 'M':
            multiplier = 1000000;
            ++position;
            break;
        case 'g':
        case 'G':
            multiplier = 1000000000;
            ++position;
            break;
        default:
            break;
        }
    }
    const std::string_view unit = trimmed.substr(position);
    if (!unit.empty() && !(unit.size() == 2 && (unit[0] == 'H' || unit[0] == 'h') &&
                           (unit[1] == 'z' || unit[1] == 'Z'))) {
        return false;
    }
    const uint64_t value = whole * multiplier + fraction * multiplier / fractionScale;
    if (fraction * multiplier % fractionScale != 0 ||
        value > std::numeric_limits<uint32_t>::max()) {
        return false;
    }
    hertz = static_cast<uint32_t>(value);
    return true;
}

bool DescribeCapture(uint64_t byteCount, uint32_t unitSize, uint32_t channelCount,
                     const std::string& source, CaptureReading& reading) {
    if (unitSize == 0 || channelCount == 0 || channelCount > 8ull * unitSize) {
        return Fail(reading, CaptureProblem::kLayoutDoesNotFit,
                    std::to_string(channelCount) + " channels do not fit " +
                        std::to_string(unitSize) + "-byte samples");
    }
    if (byteCount % unitSize != 0) {
        return Fail(reading, CaptureProblem::kPartialSample,
                    source + ": " + std::to_string(byteCount) +
                        " bytes are not a whole number of " + std::to_string(unitSize) +
                        "-byte samples");
    }
    const uint64_t sampleCount = byteCount / unitSize;
    if (sampleCount > std::numeric_limits<uint32_t>::max()) {
        return Fail(reading, CaptureProblem::kTooManySamples,
                    source + ": " + std::to_string(sampleCount) +
                        " samples, more than the library's 4294967295");
    }
    if (byteCount > std::numeric_limits<size_t>::max()) {
        return Fail(reading, CaptureProblem::kTooManySamples,
                    source + ": too large for this machine");
    }
    reading.capture.info =
        SampleBufferInfo{0, channelCount, static_cast<uint32_t>(sampleCount), unitSize, 0};
    return true;
}

bool AllocateSamples(uint64_t byteCount, const CaptureReadOptions& options,
                     const std::string& source, CaptureReading& reading) {
    reading.capture.bytes.reset();
    if (byteCount == 0) {
        return true;
    }
    if (options.largestCapture != 0 && byteCount > options.largestCapture) {
        return Fail(reading, CaptureProblem::kOutOfMemory,
                    source + ": " + std::to_string(byteCount) + " bytes of samples, more than " +
                        "the " + std::to_string(options.largestCapture) + " allowed");
    }
    // new[] of a byte type leaves the bytes uninitialised: the pages are only touched, and so
    // only become resident, where a reader writes samples.
    reading.capture.bytes.reset(new (std::nothrow) uint8_t[static_cast<size_t>(byteCount)]);
    if (!reading.capture.bytes) {
        return Fail(reading, CaptureProblem::kOutOfMemory,
                    source + ": not enough memory for the capture (" + std::to_string(byteCount) +
                        " bytes)");
    }
    return true;
}

CaptureReading ReadCapture(const std::string& path, const CaptureReadOptions& options) {
    CaptureReading reading;
    CaptureInput input;
    if (path == "-") {
        std::vector<uint8_t> bytes;
        try {
            if (!ReadStandardInput(bytes, reading)) {
                return reading;
            }
        } catch (const std::bad_alloc&) {
            Fail(reading, CaptureProblem::kOutOfMemory, "standard input: not enough memory");
            return reading;
        }
        input.name = "standard input";
        input.memory = bytes.data();
        input.size = bytes.size();
        ReadGuarded(input, options, reading);
        return reading;
    }
    if (!CheckReadableFile(path, input.size, reading)) {
        return reading;
    }
    input.name = path;
    input.path = path;
    ReadGuarded(input, options, reading);
    return reading;
}

CaptureReading ReadCaptureFromMemory(const uint8_t* bytes, size_t size, const std::string& name,
                                     const CaptureReadOptions& options) {
    CaptureReading reading;
    static const uint8_t kEmpty = 0;
    CaptureInput input;
    input.name = name;
    input.memory = bytes != nullptr ? bytes : &kEmpty;
    input.size = bytes != nullptr ? size : 0;
    ReadGuarded(input, options, reading);
    return reading;
}
