// Zip archives built in memory for tests: entries deflated (as sigrok writes session files)
// or stored, optionally in the zip64 form, and sigrok session files made of them.
#pragma once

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

// `archive` with the central directory's uncompressed size of entry `name` set to `size`:
// a directory that lies about an entry.
std::string WithClaimedSize(std::string archive, const std::string& name, uint32_t size);

// A session file's metadata: a device section with the given unit size, probe count,
// sample rate text and probe names (probeN=name lines, N from 1).
std::string SessionMetadata(uint32_t unitSize, uint32_t probes, const std::string& sampleRate,
                            const std::vector<std::string>& names);

// A session file of version 2 with `samples` cut into chunks logic-1-1, logic-1-2, ... of
// at most `chunkBytes` bytes.
std::string SessionArchive(const std::string& metadata, const std::string& samples,
                           size_t chunkBytes = size_t{4} << 20);

// Bytes of a file, and a file of bytes.
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
