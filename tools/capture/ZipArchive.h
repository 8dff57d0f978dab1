// A zip archive's directory read from its end, and its entries extracted over zlib: only
// what session files need (stored and deflated entries, zip64 sizes and offsets), with every
// size and offset checked against the file before it is used.
#pragma once

#include "CaptureInternal.h"

struct ZipEntry {
    std::string name;
    uint16_t flags = 0;
    uint16_t method = 0; // 0 stored, 8 deflated
    uint32_t crc = 0;
    uint64_t compressedSize = 0;
    uint64_t size = 0;
    uint64_t headerOffset = 0; // of its local header
};

struct ZipDirectory {
    std::vector<ZipEntry> entries;
    uint64_t offset = 0; // where the central directory starts: entries' data lie before it
};

// Reads the central directory; a failure says what is wrong with the archive.
bool ReadZipDirectory(InputCursor& cursor, ZipDirectory& directory, CaptureReading& reading);

// The entry named `name`, or null.
const ZipEntry* FindZipEntry(const ZipDirectory& directory, const std::string& name);

// Checks that `entry` can be extracted here and that its claimed size is one its compressed
// bytes can give, and finds where its data start (after its local header); the data must
// end before the central directory.
bool LocateZipEntry(InputCursor& cursor, const ZipDirectory& directory, const ZipEntry& entry,
                    uint64_t& dataOffset, CaptureReading& reading);

// Extracts `entry` (located at `dataOffset`) into `target`, which holds entry.size bytes,
// checking that it inflates to exactly that size and to its CRC-32. `buffer` is scratch
// space for compressed bytes. On failure `error` says why (without names), and
// `unreadable` tells a read error from damaged data. Safe to run for several entries at
// once, each with its own cursor and buffer.
bool ExtractZipEntry(InputCursor& cursor, const ZipEntry& entry, uint64_t dataOffset,
                     uint8_t* target, std::vector<uint8_t>& buffer, std::string& error,
                     bool& unreadable);
