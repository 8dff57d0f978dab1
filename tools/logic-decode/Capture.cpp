// Reading a capture for logic-decode: sigrok session files through libzip, and raw dumps.
#include "LogicDecode.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <new>
#include <system_error>

#if defined(LOGIC_DECODE_HAVE_LIBZIP)
#include <zip.h>
#endif

namespace {

namespace fs = std::filesystem;

// Tells a missing, unreadable or odd path from a readable regular file, before any parser
// sees it, so that those cases get their own status.
bool CheckReadableFile(const std::string& path, uint64_t& size, Failure& failure) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (!fs::exists(status)) {
        return Fail(failure, kExitUnreadableFile, path + ": no such file");
    }
    if (!fs::is_regular_file(status)) {
        return Fail(failure, kExitUnreadableFile, path + ": not a regular file");
    }
    size = fs::file_size(path, error);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (error || file == nullptr) {
        if (file != nullptr) {
            std::fclose(file);
        }
        return Fail(failure, kExitUnreadableFile, path + ": cannot be read");
    }
    std::fclose(file);
    return true;
}

std::string Trim(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])) != 0) {
        ++begin;
    }
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])) != 0) {
        --end;
    }
    return text.substr(begin, end - begin);
}

} // namespace

bool ParseFrequency(const std::string& text, uint32_t& hertz) {
    // Whole and fractional digits, then an optional SI prefix and an optional "Hz"; worked
    // out in integers, so that "2.5 MHz" is exactly 2500000.
    const std::string trimmed = Trim(text);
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
        case 'M':
            multiplier = 1000000;
            ++position;
            break;
        case 'G':
            multiplier = 1000000000;
            ++position;
            break;
        default:
            break;
        }
    }
    const std::string unit = trimmed.substr(position);
    if (!unit.empty() && unit != "Hz" && unit != "hz") {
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
                     const std::string& source, Capture& capture, Failure& failure) {
    if (unitSize == 0 || channelCount == 0 || channelCount > 8ull * unitSize) {
        return Fail(failure, kExitLayoutDoesNotFit,
                    std::to_string(channelCount) + " channels do not fit " +
                        std::to_string(unitSize) + "-byte samples");
    }
    if (byteCount % unitSize != 0) {
        return Fail(failure, kExitPartialSample,
                    source + ": " + std::to_string(byteCount) +
                        " bytes are not a whole number of " + std::to_string(unitSize) +
                        "-byte samples");
    }
    const uint64_t sampleCount = byteCount / unitSize;
    if (sampleCount > std::numeric_limits<uint32_t>::max()) {
        return Fail(failure, kExitTooManySamples,
                    source + ": " + std::to_string(sampleCount) +
                        " samples, more than the library's 4294967295");
    }
    if (byteCount > std::numeric_limits<size_t>::max()) {
        return Fail(failure, kExitTooManySamples, source + ": too large for this machine");
    }
    capture.info =
        SampleBufferInfo{0, channelCount, static_cast<uint32_t>(sampleCount), unitSize, 0};
    return true;
}

bool ReadRawDump(const std::string& path, const RawLayout& layout, Capture& capture,
                 Failure& failure) {
    uint64_t size = 0;
    if (!CheckReadableFile(path, size, failure)) {
        return false;
    }
    // Without --channels every bit of the unit is a channel.
    const uint32_t channels =
        layout.channelCount != 0
            ? layout.channelCount
            : static_cast<uint32_t>(std::min<uint64_t>(8ull * layout.unitSize, UINT32_MAX));
    if (!DescribeCapture(size, layout.unitSize, channels, path, capture, failure)) {
        return false;
    }
    capture.sampleRate = layout.sampleRate;
    capture.channelNames.assign(channels, "");
    try {
        capture.bytes.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return Fail(failure, kExitOutputFailed, path + ": not enough memory for the capture");
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return Fail(failure, kExitUnreadableFile, path + ": cannot be read");
    }
    const size_t read = std::fread(capture.bytes.data(), 1, capture.bytes.size(), file);
    const bool complete = read == capture.bytes.size() && std::ferror(file) == 0;
    std::fclose(file);
    if (!complete) {
        return Fail(failure, kExitUnreadableFile, path + ": read error");
    }
    return true;
}

#if defined(LOGIC_DECODE_HAVE_LIBZIP)

namespace {

// The settings of the session's first device, as the metadata file gives them.
struct SessionMetadata {
    std::string captureFile;
    uint32_t unitSize = 0;
    uint32_t channelCount = 0;
    uint32_t sampleRate = 0;
    std::vector<std::pair<uint32_t, std::string>> channelNames; // probe number, name
};

bool ParseMetadata(const std::string& text, const std::string& path, SessionMetadata& metadata,
                   Failure& failure) {
    bool inDevice = false;
    bool haveUnitSize = false;
    size_t lineStart = 0;
    while (lineStart <= text.size()) {
        size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string::npos) {
            lineEnd = text.size();
        }
        const std::string line = Trim(text.substr(lineStart, lineEnd - lineStart));
        lineStart = lineEnd + 1;
        if (line.empty() || line[0] == '#' || line[0] == ';') {
            continue;
        }
        if (line.front() == '[') {
            inDevice = line == "[device 1]";
            continue;
        }
        const size_t equals = line.find('=');
        if (!inDevice || equals == std::string::npos) {
            continue;
        }
        const std::string key = Trim(line.substr(0, equals));
        const std::string value = Trim(line.substr(equals + 1));
        uint32_t number = 0;
        const std::string bad = path + ": metadata: bad " + key + " \"" + value + "\"";
        if (key == "capturefile") {
            metadata.captureFile = value;
        } else if (key == "unitsize") {
            if (!ParseNumber(value, metadata.unitSize)) {
                return Fail(failure, kExitCorruptSession, bad);
            }
            haveUnitSize = true;
        } else if (key == "total probes") {
            if (!ParseNumber(value, metadata.channelCount)) {
                return Fail(failure, kExitCorruptSession, bad);
            }
        } else if (key == "samplerate") {
            if (!ParseFrequency(value, metadata.sampleRate)) {
                return Fail(failure, kExitLayoutDoesNotFit,
                            path + ": sample rate \"" + value +
                                "\" is not a rate up to 4294967295 Hz");
            }
        } else if (key.rfind("probe", 0) == 0 && ParseNumber(key.substr(5), number) &&
                   number >= 1) {
            metadata.channelNames.emplace_back(number, value);
        }
    }
    if (metadata.captureFile.empty() || !haveUnitSize) {
        return Fail(failure, kExitCorruptSession,
                    path + ": metadata names no logic capture (capturefile, unitsize)");
    }
    if (metadata.channelCount == 0) {
        // Older files may leave the count out; the highest named probe gives it.
        for (const auto& [probe, name] : metadata.channelNames) {
            metadata.channelCount = std::max(metadata.channelCount, probe);
        }
    }
    return true;
}

std::string ZipMessage(zip_t* archive) {
    return zip_strerror(archive);
}

// Reads one entry whole; a short read or a checksum error is a damaged file.
bool ReadEntry(zip_t* archive, zip_uint64_t index, const std::string& name, uint64_t size,
               uint8_t* target, const std::string& path, Failure& failure) {
    zip_file_t* entry = zip_fopen_index(archive, index, 0);
    if (entry == nullptr) {
        return Fail(failure, kExitCorruptSession, path + ": " + name + ": " + ZipMessage(archive));
    }
    uint64_t done = 0;
    while (done < size) {
        const zip_uint64_t piece = std::min<uint64_t>(size - done, uint64_t{1} << 24);
        const zip_int64_t got = zip_fread(entry, target + done, piece);
        if (got <= 0) {
            const std::string reason = got < 0 ? zip_file_strerror(entry) : "ends early";
            zip_fclose(entry);
            return Fail(failure, kExitCorruptSession, path + ": " + name + ": " + reason);
        }
        done += static_cast<uint64_t>(got);
    }
    // Reading on to the end makes libzip check the entry's CRC.
    uint8_t extra = 0;
    const zip_int64_t after = zip_fread(entry, &extra, 1);
    const std::string reason = after < 0 ? zip_file_strerror(entry) : "longer than its size";
    zip_fclose(entry);
    if (after != 0) {
        return Fail(failure, kExitCorruptSession, path + ": " + name + ": " + reason);
    }
    return true;
}

struct Chunk {
    uint64_t number; // 0 for a capture in one entry named like the capture file
    zip_uint64_t index;
    std::string name;
    uint64_t size;
};

bool ReadSession(zip_t* archive, const std::string& path, Capture& capture, Failure& failure) {
    zip_stat_t stat;
    const zip_int64_t metadataIndex = zip_name_locate(archive, "metadata", 0);
    if (metadataIndex < 0 ||
        zip_stat_index(archive, static_cast<zip_uint64_t>(metadataIndex), 0, &stat) != 0 ||
        (stat.valid & ZIP_STAT_SIZE) == 0) {
        return Fail(failure, kExitCorruptSession, path + ": no metadata (not a session file)");
    }
    if (stat.size > (1u << 20)) {
        return Fail(failure, kExitCorruptSession, path + ": metadata larger than 1 MiB");
    }
    std::string text(static_cast<size_t>(stat.size), '\0');
    if (!ReadEntry(archive, static_cast<zip_uint64_t>(metadataIndex), "metadata", stat.size,
                   reinterpret_cast<uint8_t*>(text.data()), path, failure)) {
        return false;
    }
    SessionMetadata metadata;
    if (!ParseMetadata(text, path, metadata, failure)) {
        return false;
    }

    // The chunks: "logic-1" alone, or "logic-1-1", "logic-1-2", ... in numeric order.
    std::vector<Chunk> chunks;
    const zip_int64_t entryCount = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < entryCount; ++i) {
        const zip_uint64_t index = static_cast<zip_uint64_t>(i);
        const char* entryName = zip_get_name(archive, index, 0);
        if (entryName == nullptr) {
            continue;
        }
        const std::string name = entryName;
        uint32_t number = 0;
        const bool single = name == metadata.captureFile;
        const std::string prefix = metadata.captureFile + "-";
        if (!single &&
            !(name.rfind(prefix, 0) == 0 && ParseNumber(name.substr(prefix.size()), number))) {
            continue;
        }
        if (zip_stat_index(archive, index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0) {
            return Fail(failure, kExitCorruptSession,
                        path + ": " + name + ": " + ZipMessage(archive));
        }
        chunks.push_back(Chunk{number, index, name, stat.size});
    }
    if (chunks.empty()) {
        return Fail(failure, kExitCorruptSession,
                    path + ": no sample chunks named " + metadata.captureFile);
    }
    std::sort(chunks.begin(), chunks.end(),
              [](const Chunk& a, const Chunk& b) { return a.number < b.number; });

    uint64_t total = 0;
    for (const Chunk& chunk : chunks) {
        // Every chunk holds whole samples; a split sample means a damaged or foreign file.
        if (!DescribeCapture(chunk.size, metadata.unitSize, metadata.channelCount,
                             path + ": " + chunk.name, capture, failure)) {
            return false;
        }
        if (total + chunk.size < total) {
            return Fail(failure, kExitTooManySamples, path + ": chunks too large to add up");
        }
        total += chunk.size;
    }
    if (!DescribeCapture(total, metadata.unitSize, metadata.channelCount, path, capture, failure)) {
        return false;
    }
    capture.sampleRate = metadata.sampleRate;
    capture.channelNames.assign(metadata.channelCount, "");
    for (const auto& [probe, name] : metadata.channelNames) {
        if (probe <= metadata.channelCount) {
            capture.channelNames[probe - 1] = name;
        }
    }
    try {
        capture.bytes.resize(static_cast<size_t>(total));
    } catch (const std::bad_alloc&) {
        return Fail(failure, kExitOutputFailed, path + ": not enough memory for the capture");
    }
    uint64_t offset = 0;
    for (const Chunk& chunk : chunks) {
        if (!ReadEntry(archive, chunk.index, chunk.name, chunk.size, capture.bytes.data() + offset,
                       path, failure)) {
            return false;
        }
        offset += chunk.size;
    }
    return true;
}

} // namespace

bool ReadSessionFile(const std::string& path, Capture& capture, Failure& failure) {
    uint64_t size = 0;
    if (!CheckReadableFile(path, size, failure)) {
        return false;
    }
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (archive == nullptr) {
        zip_error_t zipError;
        zip_error_init_with_code(&zipError, error);
        const std::string reason = zip_error_strerror(&zipError);
        zip_error_fini(&zipError);
        const bool unreadable =
            error == ZIP_ER_OPEN || error == ZIP_ER_READ || error == ZIP_ER_NOENT;
        return Fail(failure, unreadable ? kExitUnreadableFile : kExitCorruptSession,
                    path + ": " + (error == ZIP_ER_NOZIP ? "not a zip file" : reason));
    }
    const bool read = ReadSession(archive, path, capture, failure);
    zip_discard(archive);
    return read;
}

#else

bool ReadSessionFile(const std::string& path, Capture&, Failure& failure) {
    return Fail(failure, kExitSessionUnsupported,
                path + ": this build reads no session files (built without libzip); "
                       "give a raw dump with --rate");
}

#endif
