// Reading a zip archive as the format's note lays it out: the end-of-central-directory
// record found from the file's end (and its zip64 form), the central directory's entries,
// each entry's local header, and its data, stored or raw deflate inflated with zlib.
#include "ZipArchive.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kLocalHeaderSignature = 0x04034B50;
constexpr uint32_t kDirectoryHeaderSignature = 0x02014B50;
constexpr uint32_t kEndSignature = 0x06054B50;
constexpr uint32_t kZip64EndSignature = 0x06064B50;
constexpr uint32_t kZip64LocatorSignature = 0x07064B50;
constexpr size_t kEndSize = 22;
constexpr size_t kZip64EndSize = 56;
constexpr size_t kZip64LocatorSize = 20;
constexpr size_t kDirectoryHeaderSize = 46;
constexpr size_t kLocalHeaderSize = 30;
constexpr size_t kLongestComment = 0xFFFF;
constexpr uint16_t kZip64ExtraField = 0x0001;

// zlib counts in 32-bit units: large entries go through in pieces of this size.
constexpr uint64_t kPiece = uint64_t{1} << 30;

// Raw deflate gives at most 1032 bytes a compressed byte: a 258-byte match in two bits.
constexpr uint64_t kDeflateLargestRatio = 1032;

uint16_t Read16(const uint8_t* bytes) {
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

uint32_t Read32(const uint8_t* bytes) {
    return static_cast<uint32_t>(Read16(bytes)) | static_cast<uint32_t>(Read16(bytes + 2)) << 16;
}

uint64_t Read64(const uint8_t* bytes) {
    return static_cast<uint64_t>(Read32(bytes)) | static_cast<uint64_t>(Read32(bytes + 4)) << 32;
}

bool Corrupt(CaptureReading& reading, const InputCursor& cursor, const std::string& what) {
    return Fail(reading, CaptureProblem::kCorrupt, cursor.input->name + ": " + what);
}

bool Unreadable(CaptureReading& reading, const InputCursor& cursor) {
    return Fail(reading, CaptureProblem::kUnreadable, cursor.input->name + ": read error");
}

// The zip64 end record, when the classic one's fields are saturated; it sits before the
// locator, which sits right before the classic end record.
bool ReadZip64End(InputCursor& cursor, uint64_t endOffset, uint64_t& entryCount,
                  uint64_t& directorySize, uint64_t& directoryOffset, uint64_t& limit,
                  CaptureReading& reading) {
    uint8_t locator[kZip64LocatorSize];
    if (endOffset < kZip64LocatorSize ||
        !ReadAt(cursor, endOffset - kZip64LocatorSize, locator, sizeof locator) ||
        Read32(locator) != kZip64LocatorSignature) {
        return true; // no zip64 record: the saturated values are the real ones
    }
    const uint64_t recordOffset = Read64(locator + 8);
    uint8_t record[kZip64EndSize];
    if (recordOffset > endOffset - kZip64LocatorSize ||
        endOffset - kZip64LocatorSize - recordOffset < kZip64EndSize ||
        !ReadAt(cursor, recordOffset, record, sizeof record) ||
        Read32(record) != kZip64EndSignature) {
        return Corrupt(reading, cursor, "damaged zip (its zip64 directory record is missing)");
    }
    if (Read32(record + 16) != 0 || Read32(record + 20) != 0) {
        return Fail(reading, CaptureProblem::kUnsupported,
                    cursor.input->name + ": a zip split over several files");
    }
    entryCount = Read64(record + 32);
    directorySize = Read64(record + 40);
    directoryOffset = Read64(record + 48);
    limit = recordOffset;
    return true;
}

// The zip64 extra field's values replace the saturated ones, in the note's order.
bool ApplyZip64Extra(const uint8_t* extra, size_t length, ZipEntry& entry) {
    size_t position = 0;
    while (position + 4 <= length) {
        const uint16_t id = Read16(extra + position);
        const uint16_t size = Read16(extra + position + 2);
        position += 4;
        if (size > length - position) {
            return false;
        }
        if (id == kZip64ExtraField) {
            const uint8_t* field = extra + position;
            size_t used = 0;
            for (uint64_t* value : {&entry.size, &entry.compressedSize, &entry.headerOffset}) {
                if (*value != UINT32_MAX) {
                    continue;
                }
                if (used + 8 > size) {
                    return false;
                }
                *value = Read64(field + used);
                used += 8;
            }
            return true;
        }
        position += size;
    }
    return true;
}

} // namespace

bool ReadZipDirectory(InputCursor& cursor, ZipDirectory& directory, CaptureReading& reading) {
    const uint64_t size = cursor.input->size;
    // The end record is the last 22 bytes, unless a comment of up to 65535 bytes follows it.
    const size_t tailSize =
        static_cast<size_t>(std::min<uint64_t>(size, kEndSize + kLongestComment));
    std::vector<uint8_t> tail(tailSize);
    if (!ReadAt(cursor, size - tailSize, tail.data(), tailSize)) {
        return Unreadable(reading, cursor);
    }
    size_t found = SIZE_MAX;
    for (size_t at = tailSize >= kEndSize ? tailSize - kEndSize + 1 : 0; at-- > 0;) {
        if (Read32(tail.data() + at) == kEndSignature &&
            at + kEndSize + Read16(tail.data() + at + 20) == tailSize) {
            found = at;
            break;
        }
    }
    if (found == SIZE_MAX) {
        uint8_t head[4] = {0, 0, 0, 0};
        const bool zipStart =
            size >= 4 && ReadAt(cursor, 0, head, 4) && Read32(head) == kLocalHeaderSignature;
        return Corrupt(reading, cursor,
                       zipStart ? "truncated or damaged zip (no directory at its end)"
                                : "not a zip file");
    }
    const uint8_t* end = tail.data() + found;
    const uint64_t endOffset = size - tailSize + found;
    if (Read16(end + 4) != 0 || Read16(end + 6) != 0) {
        return Fail(reading, CaptureProblem::kUnsupported,
                    cursor.input->name + ": a zip split over several files");
    }
    uint64_t entryCount = Read16(end + 10);
    uint64_t directorySize = Read32(end + 12);
    uint64_t directoryOffset = Read32(end + 16);
    uint64_t limit = endOffset;
    if ((entryCount == 0xFFFF || directorySize == UINT32_MAX || directoryOffset == UINT32_MAX) &&
        !ReadZip64End(cursor, endOffset, entryCount, directorySize, directoryOffset, limit,
                      reading)) {
        return false;
    }
    if (directoryOffset > limit || directorySize > limit - directoryOffset ||
        entryCount > directorySize / kDirectoryHeaderSize) {
        return Corrupt(reading, cursor, "truncated or damaged zip (its directory lies outside it)");
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(directorySize));
    if (!ReadAt(cursor, directoryOffset, bytes.data(), bytes.size())) {
        return Unreadable(reading, cursor);
    }
    directory.offset = directoryOffset;
    directory.entries.clear();
    size_t position = 0;
    for (uint64_t i = 0; i < entryCount; ++i) {
        const uint8_t* header = bytes.data() + position;
        if (bytes.size() - position < kDirectoryHeaderSize ||
            Read32(header) != kDirectoryHeaderSignature) {
            return Corrupt(reading, cursor, "damaged zip directory");
        }
        const size_t nameLength = Read16(header + 28);
        const size_t extraLength = Read16(header + 30);
        const size_t commentLength = Read16(header + 32);
        if (bytes.size() - position - kDirectoryHeaderSize <
            nameLength + extraLength + commentLength) {
            return Corrupt(reading, cursor, "damaged zip directory");
        }
        ZipEntry entry;
        entry.flags = Read16(header + 8);
        entry.method = Read16(header + 10);
        entry.crc = Read32(header + 16);
        entry.compressedSize = Read32(header + 20);
        entry.size = Read32(header + 24);
        entry.headerOffset = Read32(header + 42);
        entry.name.assign(reinterpret_cast<const char*>(header + kDirectoryHeaderSize), nameLength);
        if (!ApplyZip64Extra(header + kDirectoryHeaderSize + nameLength, extraLength, entry)) {
            return Corrupt(reading, cursor, "damaged zip directory (" + entry.name + ")");
        }
        directory.entries.push_back(std::move(entry));
        position += kDirectoryHeaderSize + nameLength + extraLength + commentLength;
    }
    return true;
}

const ZipEntry* FindZipEntry(const ZipDirectory& directory, const std::string& name) {
    for (const ZipEntry& entry : directory.entries) {
        if (entry.name == name) {
            return &entry;
        }
    }
    return nullptr;
}

bool LocateZipEntry(InputCursor& cursor, const ZipDirectory& directory, const ZipEntry& entry,
                    uint64_t& dataOffset, CaptureReading& reading) {
    const std::string where = entry.name + ": ";
    if ((entry.flags & 1u) != 0) {
        return Fail(reading, CaptureProblem::kUnsupported,
                    cursor.input->name + ": " + where + "encrypted");
    }
    if (entry.method != 0 && entry.method != 8) {
        return Fail(reading, CaptureProblem::kUnsupported,
                    cursor.input->name + ": " + where + "compression method " +
                        std::to_string(entry.method) + " (only stored and deflated are read)");
    }
    if (entry.method == 0 && entry.size != entry.compressedSize) {
        return Corrupt(reading, cursor,
                       where + "stored, but its directory gives two sizes (" +
                           std::to_string(entry.size) + " and " +
                           std::to_string(entry.compressedSize) + " bytes)");
    }
    uint8_t header[kLocalHeaderSize];
    if (entry.headerOffset > directory.offset ||
        directory.offset - entry.headerOffset < kLocalHeaderSize) {
        return Corrupt(reading, cursor, where + "its data lie outside the zip (truncated?)");
    }
    if (!ReadAt(cursor, entry.headerOffset, header, sizeof header)) {
        return Unreadable(reading, cursor);
    }
    if (Read32(header) != kLocalHeaderSignature) {
        return Corrupt(reading, cursor,
                       where + "damaged zip (no entry header where its "
                               "directory points)");
    }
    const uint64_t start =
        entry.headerOffset + kLocalHeaderSize + Read16(header + 26) + Read16(header + 28);
    if (start > directory.offset || entry.compressedSize > directory.offset - start) {
        return Corrupt(reading, cursor, where + "its data lie outside the zip (truncated?)");
    }
    // Checked once the compressed size is known to lie inside the file, so that the
    // product cannot overflow.
    if (entry.method == 8 && entry.size > kDeflateLargestRatio * entry.compressedSize) {
        return Corrupt(reading, cursor,
                       where + "its directory claims " + std::to_string(entry.size) +
                           " bytes from " + std::to_string(entry.compressedSize) +
                           " compressed bytes, more than deflate can give");
    }
    dataOffset = start;
    return true;
}

bool ExtractZipEntry(InputCursor& cursor, const ZipEntry& entry, uint64_t dataOffset,
                     uint8_t* target, std::vector<uint8_t>& buffer, std::string& error,
                     bool& unreadable) {
    unreadable = false;
    uLong crc = crc32(0, nullptr, 0);
    const auto addCrc = [&crc](const uint8_t* bytes, uint64_t count) {
        for (uint64_t done = 0; done < count; done += kPiece) {
            crc = crc32(crc, bytes + done, static_cast<uInt>(std::min(kPiece, count - done)));
        }
    };
    if (entry.method == 0) {
        for (uint64_t done = 0; done < entry.size; done += kPiece) {
            const size_t piece = static_cast<size_t>(std::min(kPiece, entry.size - done));
            if (!ReadAt(cursor, dataOffset + done, target + done, piece)) {
                unreadable = true;
                error = "read error";
                return false;
            }
        }
        addCrc(target, entry.size);
    } else {
        z_stream stream{};
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
            error = "not enough memory to inflate";
            return false;
        }
        uint64_t inputOffset = dataOffset;
        uint64_t inputLeft = entry.compressedSize;
        uint64_t produced = 0;
        uint8_t overflow = 0; // room for a byte beyond the claimed size, to catch one
        int status = Z_OK;
        while (status != Z_STREAM_END) {
            if (stream.avail_in == 0) {
                if (inputLeft == 0) {
                    error = "its compressed data end early (truncated or damaged)";
                    break;
                }
                // Bytes in memory are inflated where they lie; a file's go through `buffer`.
                const uint64_t limit = cursor.input->memory != nullptr ? kPiece : buffer.size();
                const size_t piece = static_cast<size_t>(std::min(inputLeft, limit));
                if (piece == 0) {
                    error = "no buffer to read into";
                    break;
                }
                const uint8_t* bytes = BytesAt(cursor, inputOffset, piece, buffer.data());
                if (bytes == nullptr) {
                    unreadable = true;
                    error = "read error";
                    break;
                }
                stream.next_in = const_cast<Bytef*>(bytes);
                stream.avail_in = static_cast<uInt>(piece);
                inputOffset += piece;
                inputLeft -= piece;
            }
            const bool full = produced == entry.size;
            uint8_t* out = full ? &overflow : target + produced;
            const uInt room =
                full ? 1u : static_cast<uInt>(std::min(kPiece, entry.size - produced));
            stream.next_out = out;
            stream.avail_out = room;
            status = inflate(&stream, Z_NO_FLUSH);
            const uInt got = room - stream.avail_out;
            if (full && got != 0) {
                error = "inflates to more than the " + std::to_string(entry.size) +
                        " bytes its directory gives";
                break;
            }
            addCrc(out, full ? 0 : got);
            produced += full ? 0 : got;
            if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
                error = std::string("damaged compressed data (") +
                        (stream.msg != nullptr ? stream.msg : "inflate failed") + ")";
                break;
            }
        }
        inflateEnd(&stream);
        if (!error.empty()) {
            return false;
        }
        if (produced != entry.size) {
            error = "inflates to " + std::to_string(produced) + " bytes, its directory gives " +
                    std::to_string(entry.size);
            return false;
        }
    }
    if (static_cast<uint32_t>(crc) != entry.crc) {
        error = "CRC error (damaged data)";
        return false;
    }
    return true;
}
