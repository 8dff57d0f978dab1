// sigrok session files, versions 1 and 2: a zip holding `version`, `metadata` (INI text: the
// device's capture file name, unit size, probes, sample rate) and the logic samples in
// chunks `logic-1-1`, `logic-1-2`, ... (or one entry `logic-1`). The chunks are inflated in
// parallel, each straight into its place in the samples.
#include "ZipArchive.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <system_error>
#include <thread>

namespace {

constexpr uint32_t kNewestVersion = 2;
constexpr uint64_t kLargestMetadata = uint64_t{1} << 20;
constexpr uint64_t kLargestVersion = 64;
constexpr size_t kCompressedPiece = size_t{256} << 10; // compressed bytes read at once

// The settings of the session's device, as its metadata section gives them.
struct SessionMetadata {
    std::string section;
    std::string captureFile;
    uint32_t unitSize = 0;
    bool haveUnitSize = false;
    uint32_t channelCount = 0; // "total probes"
    uint32_t analogCount = 0;  // "total analog": skipped
    uint32_t sampleRate = 0;
    std::vector<std::pair<uint32_t, std::string>> channelNames; // probe number, name
    std::vector<std::string> otherDevices;                      // sections not read
};

struct Chunk {
    const ZipEntry* entry;
    uint32_t number;
    uint64_t dataOffset;
    uint64_t targetOffset;
};

// Reads a small entry (version, metadata) whole, refusing claims beyond `largest`.
bool ReadSmallEntry(InputCursor& cursor, const ZipDirectory& directory, const ZipEntry& entry,
                    uint64_t largest, std::string& text, CaptureReading& reading) {
    const std::string& name = cursor.input->name;
    if (entry.size > largest) {
        return Fail(reading, CaptureProblem::kCorrupt,
                    name + ": " + entry.name + " larger than " +
                        (largest >= 1024 ? std::to_string(largest >> 20) + " MiB"
                                         : std::to_string(largest) + " bytes"));
    }
    uint64_t dataOffset = 0;
    if (!LocateZipEntry(cursor, directory, entry, dataOffset, reading)) {
        return false;
    }
    text.assign(static_cast<size_t>(entry.size), '\0');
    std::vector<uint8_t> buffer(kCompressedPiece);
    std::string error;
    bool unreadable = false;
    if (!ExtractZipEntry(cursor, entry, dataOffset, reinterpret_cast<uint8_t*>(text.data()), buffer,
                         error, unreadable)) {
        return Fail(reading, unreadable ? CaptureProblem::kUnreadable : CaptureProblem::kCorrupt,
                    name + ": " + entry.name + ": " + error);
    }
    return true;
}

bool ParseVersion(const std::string& text, const std::string& name, CaptureReading& reading) {
    uint32_t version = 0;
    const std::string_view trimmed = Trim(text);
    if (!ParseNumber(trimmed, version) || version == 0) {
        return Fail(reading, CaptureProblem::kCorrupt,
                    name + ": bad version \"" + std::string(trimmed.substr(0, 20)) + "\"");
    }
    if (version > kNewestVersion) {
        return Fail(reading, CaptureProblem::kUnsupported,
                    name + ": session file version " + std::to_string(version) +
                        "; versions 1 and 2 are read");
    }
    return true;
}

// The metadata's lines end in "\n", "\r" or both; "#" and ";" lines are comments. The first
// device section that names a capture file is read.
bool ParseMetadata(const std::string& text, const std::string& name, SessionMetadata& metadata,
                   CaptureReading& reading) {
    std::string section;
    bool readingDevice = false;
    size_t lineStart = 0;
    while (lineStart < text.size()) {
        size_t lineEnd = text.find_first_of("\r\n", lineStart);
        if (lineEnd == std::string::npos) {
            lineEnd = text.size();
        }
        const std::string_view line =
            Trim(std::string_view(text).substr(lineStart, lineEnd - lineStart));
        lineStart = lineEnd + 1;
        if (line.empty() || line[0] == '#' || line[0] == ';') {
            continue;
        }
        if (line.front() == '[') {
            section = std::string(line);
            const bool device = section.rfind("[device ", 0) == 0;
            readingDevice = device && metadata.section.empty();
            if (readingDevice) {
                metadata.section = section;
            } else if (device) {
                metadata.otherDevices.push_back(section);
            }
            continue;
        }
        const size_t equals = line.find('=');
        if (!readingDevice || equals == std::string::npos) {
            continue;
        }
        const std::string key(Trim(line.substr(0, equals)));
        const std::string value(Trim(line.substr(equals + 1)));
        uint32_t number = 0;
        const std::string bad = name + ": metadata: bad " + key + " \"" + value + "\"";
        if (key == "capturefile") {
            metadata.captureFile = value;
        } else if (key == "unitsize") {
            if (!ParseNumber(value, metadata.unitSize)) {
                return Fail(reading, CaptureProblem::kCorrupt, bad);
            }
            metadata.haveUnitSize = true;
        } else if (key == "total probes") {
            if (!ParseNumber(value, metadata.channelCount)) {
                return Fail(reading, CaptureProblem::kCorrupt, bad);
            }
        } else if (key == "total analog") {
            if (!ParseNumber(value, metadata.analogCount)) {
                return Fail(reading, CaptureProblem::kCorrupt, bad);
            }
        } else if (key == "samplerate") {
            if (!ParseFrequency(value, metadata.sampleRate)) {
                return Fail(reading, CaptureProblem::kLayoutDoesNotFit,
                            name + ": sample rate \"" + value +
                                "\" is not a rate up to 4294967295 Hz");
            }
        } else if (key.rfind("probe", 0) == 0 && ParseNumber(key.substr(5), number) &&
                   number >= 1) {
            metadata.channelNames.emplace_back(number, value);
        }
    }
    if (metadata.captureFile.empty() && metadata.analogCount > 0) {
        return Fail(reading, CaptureProblem::kCorrupt,
                    name + ": no logic channels (" + std::to_string(metadata.analogCount) +
                        " analog channels, which are not read)");
    }
    if (metadata.captureFile.empty() || !metadata.haveUnitSize) {
        return Fail(reading, CaptureProblem::kCorrupt,
                    name + ": metadata names no logic capture (capturefile, unitsize)");
    }
    if (metadata.channelCount == 0) {
        // Older files may leave the count out; the highest named probe gives it, else the
        // unit's bits.
        for (const auto& [probe, probeName] : metadata.channelNames) {
            metadata.channelCount = std::max(metadata.channelCount, probe);
        }
        if (metadata.channelNames.empty()) {
            metadata.channelCount =
                static_cast<uint32_t>(std::min<uint64_t>(8ull * metadata.unitSize, UINT32_MAX));
        }
    }
    return true;
}

// The chunks in order: `logic-1` alone or as the first, then `logic-1-2`, `logic-1-3`, ...;
// a gap or a number given twice is a damaged file.
bool CollectChunks(const ZipDirectory& directory, const SessionMetadata& metadata,
                   const std::string& name, std::vector<Chunk>& chunks, CaptureReading& reading) {
    const std::string prefix = metadata.captureFile + "-";
    for (const ZipEntry& entry : directory.entries) {
        uint32_t number = 0;
        if (entry.name == metadata.captureFile) {
            number = 1;
        } else if (entry.name.rfind(prefix, 0) != 0 ||
                   !ParseNumber(std::string_view(entry.name).substr(prefix.size()), number) ||
                   number == 0) {
            continue;
        }
        chunks.push_back(Chunk{&entry, number, 0, 0});
    }
    if (chunks.empty()) {
        return Fail(reading, CaptureProblem::kCorrupt,
                    name + ": no sample chunks named " + metadata.captureFile);
    }
    std::sort(chunks.begin(), chunks.end(),
              [](const Chunk& a, const Chunk& b) { return a.number < b.number; });
    for (size_t i = 0; i < chunks.size(); ++i) {
        if (i > 0 && chunks[i].number == chunks[i - 1].number) {
            return Fail(reading, CaptureProblem::kCorrupt,
                        name + ": two sample chunks numbered " + std::to_string(chunks[i].number) +
                            " (" + chunks[i - 1].entry->name + ", " + chunks[i].entry->name + ")");
        }
        if (chunks[i].number != i + 1) {
            return Fail(reading, CaptureProblem::kCorrupt,
                        name + ": sample chunk " + prefix + std::to_string(i + 1) +
                            " is missing (the chunks go up to " + chunks.back().entry->name + ")");
        }
    }
    return true;
}

// Where each chunk's data lie and where it goes in the samples; the data of no two chunks
// may overlap, so that all claimed sizes together stay within what the file's bytes can give.
bool PlaceChunks(InputCursor& cursor, const ZipDirectory& directory,
                 const SessionMetadata& metadata, uint32_t channelCount, std::vector<Chunk>& chunks,
                 uint64_t& total, CaptureReading& reading) {
    const std::string& name = cursor.input->name;
    total = 0;
    for (Chunk& chunk : chunks) {
        if (!LocateZipEntry(cursor, directory, *chunk.entry, chunk.dataOffset, reading)) {
            return false;
        }
        // Every chunk holds whole samples; a split sample means a damaged or foreign file.
        if (!DescribeCapture(chunk.entry->size, metadata.unitSize, channelCount,
                             name + ": " + chunk.entry->name, reading)) {
            return false;
        }
        chunk.targetOffset = total;
        if (total + chunk.entry->size < total) {
            return Fail(reading, CaptureProblem::kTooManySamples,
                        name + ": chunks too large to add up");
        }
        total += chunk.entry->size;
    }
    std::vector<const Chunk*> byPlace;
    for (const Chunk& chunk : chunks) {
        byPlace.push_back(&chunk);
    }
    std::sort(byPlace.begin(), byPlace.end(), [](const Chunk* a, const Chunk* b) {
        return a->entry->headerOffset < b->entry->headerOffset;
    });
    for (size_t i = 1; i < byPlace.size(); ++i) {
        if (byPlace[i - 1]->dataOffset + byPlace[i - 1]->entry->compressedSize >
            byPlace[i]->entry->headerOffset) {
            return Fail(reading, CaptureProblem::kCorrupt,
                        name + ": damaged zip (" + byPlace[i - 1]->entry->name + " and " +
                            byPlace[i]->entry->name + " overlap)");
        }
    }
    return true;
}

// One worker: takes the next chunk until none is left or one has failed.
void InflateChunks(const CaptureInput& input, const std::vector<Chunk>& chunks, uint8_t* samples,
                   std::atomic<size_t>& next, std::atomic<bool>& failed,
                   std::vector<std::string>& errors, std::vector<char>& unreadable) {
    try {
        InputCursor cursor;
        std::vector<uint8_t> buffer(input.memory != nullptr ? 0 : kCompressedPiece);
        const bool opened = OpenCursor(input, cursor);
        for (size_t i = next++; i < chunks.size() && !failed; i = next++) {
            std::string error;
            bool cannotRead = false;
            if (!opened) {
                error = "cannot be read";
                cannotRead = true;
            } else {
                ExtractZipEntry(cursor, *chunks[i].entry, chunks[i].dataOffset,
                                samples + chunks[i].targetOffset, buffer, error, cannotRead);
            }
            if (!error.empty()) {
                errors[i] = error;
                unreadable[i] = cannotRead ? 1 : 0;
                failed = true;
            }
        }
    } catch (const std::bad_alloc&) {
        failed = true; // reported as a shortage of memory when no chunk says more
    }
}

unsigned ThreadCount(unsigned requested, size_t chunkCount) {
    unsigned threads = requested != 0 ? requested : std::thread::hardware_concurrency();
    threads = std::max(threads, 1u);
    return static_cast<unsigned>(std::min<size_t>(threads, chunkCount));
}

bool InflateAll(const CaptureInput& input, const std::vector<Chunk>& chunks,
                const CaptureReadOptions& options, CaptureReading& reading) {
    uint8_t* samples = reading.capture.bytes.get();
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::string> errors(chunks.size());
    std::vector<char> unreadable(chunks.size(), 0);
    std::vector<std::thread> helpers;
    const unsigned threads = ThreadCount(options.threads, chunks.size());
    helpers.reserve(threads); // so that adding a started thread cannot fail
    for (unsigned t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(InflateChunks, std::cref(input), std::cref(chunks), samples,
                                 std::ref(next), std::ref(failed), std::ref(errors),
                                 std::ref(unreadable));
        } catch (const std::system_error&) {
            break; // fewer threads than asked for: the others share the work
        } catch (const std::bad_alloc&) {
            break;
        }
    }
    InflateChunks(input, chunks, samples, next, failed, errors, unreadable);
    for (std::thread& helper : helpers) {
        helper.join();
    }
    for (size_t i = 0; i < chunks.size(); ++i) {
        if (!errors[i].empty()) {
            return Fail(reading,
                        unreadable[i] != 0 ? CaptureProblem::kUnreadable : CaptureProblem::kCorrupt,
                        input.name + ": " + chunks[i].entry->name + ": " + errors[i]);
        }
    }
    if (failed) {
        return Fail(reading, CaptureProblem::kOutOfMemory, input.name + ": not enough memory");
    }
    return true;
}

} // namespace

bool ReadSession(const CaptureInput& input, const CaptureReadOptions& options,
                 CaptureReading& reading) {
    const std::string& name = input.name;
    InputCursor cursor;
    if (!OpenCursor(input, cursor)) {
        return Fail(reading, CaptureProblem::kUnreadable, name + ": cannot be read");
    }
    ZipDirectory directory;
    if (!ReadZipDirectory(cursor, directory, reading)) {
        return false;
    }
    const ZipEntry* versionEntry = FindZipEntry(directory, "version");
    const ZipEntry* metadataEntry = FindZipEntry(directory, "metadata");
    if (metadataEntry == nullptr) {
        return Fail(reading, CaptureProblem::kCorrupt, name + ": no metadata (not a session file)");
    }
    if (versionEntry == nullptr) {
        return Fail(reading, CaptureProblem::kCorrupt, name + ": no version (not a session file)");
    }
    std::string versionText;
    std::string metadataText;
    SessionMetadata metadata;
    if (!ReadSmallEntry(cursor, directory, *versionEntry, kLargestVersion, versionText, reading) ||
        !ParseVersion(versionText, name, reading) ||
        !ReadSmallEntry(cursor, directory, *metadataEntry, kLargestMetadata, metadataText,
                        reading) ||
        !ParseMetadata(metadataText, name, metadata, reading)) {
        return false;
    }

    // Older files count more probes than their samples hold; the samples decide.
    const uint64_t unitBits = 8ull * metadata.unitSize;
    uint32_t channelCount = metadata.channelCount;
    if (metadata.unitSize != 0 && channelCount > unitBits) {
        reading.warnings.push_back(name + ": the metadata counts " + std::to_string(channelCount) +
                                   " channels, its " + std::to_string(metadata.unitSize) +
                                   "-byte samples hold " + std::to_string(unitBits) +
                                   ": channels " + std::to_string(unitBits + 1) + " to " +
                                   std::to_string(channelCount) + " dropped");
        channelCount = static_cast<uint32_t>(unitBits);
    }
    if (metadata.analogCount > 0) {
        reading.warnings.push_back(name + ": " + std::to_string(metadata.analogCount) +
                                   " analog channels skipped");
    }
    for (const std::string& section : metadata.otherDevices) {
        reading.warnings.push_back(name + ": " + section + " skipped (" + metadata.section +
                                   " is read)");
    }

    std::vector<Chunk> chunks;
    uint64_t total = 0;
    if (!CollectChunks(directory, metadata, name, chunks, reading) ||
        !PlaceChunks(cursor, directory, metadata, channelCount, chunks, total, reading) ||
        !DescribeCapture(total, metadata.unitSize, channelCount, name, reading)) {
        return false;
    }
    Capture& capture = reading.capture;
    capture.sampleRate = metadata.sampleRate;
    capture.channelNames.assign(channelCount, "");
    for (const auto& [probe, probeName] : metadata.channelNames) {
        if (probe <= channelCount) {
            capture.channelNames[probe - 1] = probeName;
        }
    }
    return AllocateSamples(total, options, name, reading) &&
           InflateAll(input, chunks, options, reading);
}
