// The reader's input: a file or a block in memory read at any offset, and the same read as
// a stream of words and lines, inflated on the way when it is gzip.
#include "CaptureInternal.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr size_t kTextBuffer = size_t{1} << 20;    // text held at once, to start with
constexpr size_t kLongestText = size_t{256} << 20; // longest word or line
constexpr size_t kCompressedPiece = size_t{256} << 10;

void EndGzip(z_stream* stream) {
    inflateEnd(stream);
    delete stream;
}

// Raw bytes for the stream: from the input at the stream's offset.
size_t ReadRaw(TextStream& stream, uint8_t* target, size_t count) {
    const uint64_t left = stream.cursor.input->size - stream.offset;
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(count, left));
    if (piece == 0) {
        return 0;
    }
    if (!ReadAt(stream.cursor, stream.offset, target, piece)) {
        stream.error = "read error";
        return 0;
    }
    stream.offset += piece;
    return piece;
}

// Inflates into `target`; members of a multi-member gzip file follow each other.
size_t ReadInflated(TextStream& stream, uint8_t* target, size_t count) {
    z_stream& z = *stream.gzip;
    z.next_out = target;
    z.avail_out = static_cast<uInt>(std::min<size_t>(count, UINT32_MAX));
    while (z.avail_out == static_cast<uInt>(std::min<size_t>(count, UINT32_MAX))) {
        if (stream.compressedBegin == stream.compressedEnd) {
            stream.compressedBegin = 0;
            stream.compressedEnd =
                ReadRaw(stream, stream.compressed.data(), stream.compressed.size());
            if (stream.compressedEnd == 0) {
                if (stream.error.empty() && z.total_in != 0) {
                    stream.error = "gzip data end early (truncated)";
                }
                break;
            }
        }
        z.next_in = stream.compressed.data() + stream.compressedBegin;
        z.avail_in = static_cast<uInt>(stream.compressedEnd - stream.compressedBegin);
        const int status = inflate(&z, Z_NO_FLUSH);
        stream.compressedBegin = stream.compressedEnd - z.avail_in;
        if (status == Z_STREAM_END) {
            // Another member may follow; a file ends after a whole member.
            inflateReset(&z);
            if (stream.compressedBegin == stream.compressedEnd &&
                stream.offset == stream.cursor.input->size) {
                z.total_in = 0;
                break;
            }
        } else if (status != Z_OK && status != Z_BUF_ERROR) {
            stream.error = std::string("damaged gzip data (") + (z.msg ? z.msg : "inflate") + ")";
            break;
        }
    }
    return static_cast<size_t>(std::min<size_t>(count, UINT32_MAX) - z.avail_out);
}

// Moves the unread text to the front and reads more behind it; a buffer full of one word or
// line grows. False when nothing more came.
bool Refill(TextStream& stream) {
    if (stream.exhausted) {
        return false;
    }
    if (stream.begin > 0) {
        std::memmove(stream.buffer.data(), stream.buffer.data() + stream.begin,
                     stream.end - stream.begin);
        stream.end -= stream.begin;
        stream.begin = 0;
    }
    if (stream.end == stream.buffer.size()) {
        if (stream.buffer.size() >= kLongestText) {
            stream.error = "a word or line longer than 256 MiB";
            stream.exhausted = true;
            return false;
        }
        stream.buffer.resize(stream.buffer.size() * 2);
    }
    uint8_t* target = reinterpret_cast<uint8_t*>(stream.buffer.data() + stream.end);
    const size_t room = stream.buffer.size() - stream.end;
    const size_t got =
        stream.gzip ? ReadInflated(stream, target, room) : ReadRaw(stream, target, room);
    stream.end += got;
    if (got == 0) {
        stream.exhausted = true;
    }
    return got != 0;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

} // namespace

bool OpenCursor(const CaptureInput& input, InputCursor& cursor) {
    cursor.input = &input;
    if (input.memory != nullptr) {
        return true;
    }
    cursor.file.open(input.path, std::ios::binary);
    return cursor.file.is_open();
}

bool ReadAt(InputCursor& cursor, uint64_t offset, uint8_t* target, size_t count) {
    const CaptureInput& input = *cursor.input;
    if (offset > input.size || count > input.size - offset) {
        return false;
    }
    if (count == 0) {
        return true;
    }
    if (input.memory != nullptr) {
        std::memcpy(target, input.memory + offset, count);
        return true;
    }
    cursor.file.clear();
    cursor.file.seekg(static_cast<std::streamoff>(offset));
    cursor.file.read(reinterpret_cast<char*>(target), static_cast<std::streamsize>(count));
    return static_cast<size_t>(cursor.file.gcount()) == count;
}

const uint8_t* BytesAt(InputCursor& cursor, uint64_t offset, size_t count, uint8_t* buffer) {
    const CaptureInput& input = *cursor.input;
    if (offset > input.size || count > input.size - offset) {
        return nullptr;
    }
    if (input.memory != nullptr) {
        return input.memory + offset;
    }
    return ReadAt(cursor, offset, buffer, count) ? buffer : nullptr;
}

bool OpenTextStream(const CaptureInput& input, TextStream& stream, CaptureReading& reading) {
    if (!OpenCursor(input, stream.cursor)) {
        return Fail(reading, CaptureProblem::kUnreadable, input.name + ": cannot be read");
    }
    stream.buffer.resize(kTextBuffer);
    uint8_t magic[2] = {0, 0};
    if (input.size >= 2 && ReadAt(stream.cursor, 0, magic, 2) && magic[0] == 0x1F &&
        magic[1] == 0x8B) {
        stream.gzip = std::unique_ptr<z_stream, void (*)(z_stream*)>(new z_stream{}, EndGzip);
        // 16 + 15: a gzip wrapper around a deflate stream with the largest window.
        if (inflateInit2(stream.gzip.get(), 16 + MAX_WBITS) != Z_OK) {
            delete stream.gzip.release();
            return Fail(reading, CaptureProblem::kOutOfMemory,
                        input.name + ": not enough memory to inflate");
        }
        stream.compressed.resize(kCompressedPiece);
    }
    return true;
}

std::string_view PeekText(TextStream& stream, size_t count) {
    while (stream.end - stream.begin < count && stream.end < stream.buffer.size() &&
           Refill(stream)) {
    }
    return std::string_view(stream.buffer.data() + stream.begin,
                            std::min(count, stream.end - stream.begin));
}

bool NextWord(TextStream& stream, std::string_view& word) {
    for (;;) {
        while (stream.begin < stream.end && IsBlank(stream.buffer[stream.begin])) {
            stream.line += stream.buffer[stream.begin] == '\n' ? 1 : 0;
            ++stream.begin;
        }
        if (stream.begin < stream.end) {
            break;
        }
        if (!Refill(stream)) {
            return false;
        }
    }
    size_t scanned = stream.begin;
    for (;;) {
        while (scanned < stream.end && !IsBlank(stream.buffer[scanned])) {
            ++scanned;
        }
        if (scanned < stream.end || stream.exhausted) {
            break;
        }
        const size_t offset = scanned - stream.begin;
        if (!Refill(stream)) {
            scanned = stream.begin + offset;
            break;
        }
        scanned = stream.begin + offset;
    }
    word = std::string_view(stream.buffer.data() + stream.begin, scanned - stream.begin);
    stream.begin = scanned;
    return true;
}

bool NextLine(TextStream& stream, std::string_view& line) {
    if (stream.begin == stream.end && !Refill(stream)) {
        return false;
    }
    size_t scanned = stream.begin;
    for (;;) {
        const void* found = std::memchr(stream.buffer.data() + scanned, '\n', stream.end - scanned);
        if (found != nullptr) {
            scanned = static_cast<size_t>(static_cast<const char*>(found) - stream.buffer.data());
            break;
        }
        const size_t offset = stream.end - stream.begin;
        if (!Refill(stream)) {
            scanned = stream.end;
            break;
        }
        scanned = stream.begin + offset;
    }
    size_t length = scanned - stream.begin;
    const char* text = stream.buffer.data() + stream.begin;
    stream.begin = scanned < stream.end ? scanned + 1 : scanned;
    if (length > 0 && text[length - 1] == '\r') {
        --length;
    }
    line = std::string_view(text, length);
    ++stream.line;
    return true;
}
