// Zip archives built in memory for tests: entries deflated (as sigrok writes session files)
// or stored, optionally in the zip64 form, and sigrok session files made of them; gzip
// files; files read and written whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ZipMember {
    std::string name;
    std::string data;
    bool stored = false; // else deflated
};

// The archive's bytes. With `zip64` every size and offset is written in the zip64 extra
// field and the zip64 end records, as writers do for archives beyond 4 GiB.
std::string ZipArchive(const std::vector<ZipMember>& members, bool zip64 = false);

// `data` as a gzip file holds it.
std::string GzipCompressed(const std::string& data);

// `archive` with a 32-bit field of entry `name`'s central directory header set to `value`:
// a directory that lies about an entry. The fields, by their offset in the header:
inline constexpr size_t kZipFlagsField = 8;   // flags, then the compression method
inline constexpr size_t kZipMethodField = 10; // compression method, then the time
inline constexpr size_t kZipSizeField = 24;   // uncompressed size
inline constexpr size_t kZipOffsetField = 42; // offset of the local header
std::string WithDirectoryField(std::string archive, const std::string& name, size_t field,
                               uint32_t value);

// A session file's metadata: a device section with the given unit size, probe count,
// sample rate text and probe names (probeN=name lines, N from 1).
std::string SessionMetadata(uint32_t unitSize, uint32_t probes, const std::string& sampleRate,
                            const std::vector<std::string>& names);

// A session file of version 2 with `samples` cut into chunks logic-1-1, logic-1-2, ... of
// at most `chunkBytes` bytes.
std::string SessionArchive(const std::string& metadata, const std::string& samples,
                           size_t chunkBytes = size_t{4} << 20);

// An older session file as early sigrok versions wrote it: version 1, the samples in one
// entry `logic-1`, "key = value" lines ending in "\r\n", 32 probes counted for one-byte
// samples, the rate written "2 mHz"; probes 1, 2 and 20 named SCL, SDA and X.
std::string OlderSessionFile(const std::string& samples);

// Bytes of a file, and a file of bytes.
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
