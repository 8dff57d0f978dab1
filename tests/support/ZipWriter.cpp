// A small zip writer over zlib: local headers, data, central directory and end record, in
// the classic or the zip64 form.
#include "ZipWriter.h"

#include <zlib.h>

#include <fstream>
#include <sstream>

namespace {

void Put16(std::string& out, uint32_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void Put32(std::string& out, uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

void Put64(std::string& out, uint64_t value) {
    Put32(out, static_cast<uint32_t>(value));
    Put32(out, static_cast<uint32_t>(value >> 32));
}

// `data` deflated: raw (window bits -15) as zip entries hold it, or with a gzip wrapper
// (16 + 15).
std::string Deflate(const std::string& data, int windowBits) {
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    // The bound leaves room for a gzip header and trailer as well.
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

} // namespace

std::string ZipArchive(const std::vector<ZipMember>& members, bool zip64) {
    std::string archive;
    std::string directory;
    for (const ZipMember& member : members) {
        const uint64_t offset = archive.size();
        const uint32_t crc =
            static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(member.data.data()),
                                        static_cast<uInt>(member.data.size())));
        const std::string data = member.stored ? member.data : Deflate(member.data, -MAX_WBITS);
        const uint16_t method = member.stored ? 0 : 8;
        std::string extra;
        if (zip64) {
            Put16(extra, 0x0001);
            Put16(extra, 24);
            Put64(extra, member.data.size());
            Put64(extra, data.size());
            Put64(extra, offset);
        }
        const uint32_t size32 = zip64 ? 0xFFFFFFFFu : static_cast<uint32_t>(member.data.size());
        const uint32_t compressed32 = zip64 ? 0xFFFFFFFFu : static_cast<uint32_t>(data.size());
        Put32(archive, 0x04034B50); // local file header
        Put16(archive, zip64 ? 45 : 20);
        Put16(archive, 0); // flags
        Put16(archive, method);
        Put16(archive, 0);    // time
        Put16(archive, 0x21); // date: 1980-01-01
        Put32(archive, crc);
        Put32(archive, compressed32);
        Put32(archive, size32);
        Put16(archive, static_cast<uint32_t>(member.name.size()));
        Put16(archive, static_cast<uint32_t>(extra.size()));
        archive += member.name;
        archive += extra;
        archive += data;

        Put32(directory, 0x02014B50); // central directory header
        Put16(directory, zip64 ? 45 : 20);
        Put16(directory, zip64 ? 45 : 20);
        Put16(directory, 0);
        Put16(directory, method);
        Put16(directory, 0);
        Put16(directory, 0x21);
        Put32(directory, crc);
        Put32(directory, compressed32);
        Put32(directory, size32);
        Put16(directory, static_cast<uint32_t>(member.name.size()));
        Put16(directory, static_cast<uint32_t>(extra.size()));
        Put16(directory, 0); // comment
        Put16(directory, 0); // disk
        Put16(directory, 0); // internal attributes
        Put32(directory, 0); // external attributes
        Put32(directory, zip64 ? 0xFFFFFFFFu : static_cast<uint32_t>(offset));
        directory += member.name;
        directory += extra;
    }
    const uint64_t directoryOffset = archive.size();
    archive += directory;
    if (zip64) {
        const uint64_t recordOffset = archive.size();
        Put32(archive, 0x06064B50); // zip64 end of central directory
        Put64(archive, 44);
        Put16(archive, 45);
        Put16(archive, 45);
        Put32(archive, 0);
        Put32(archive, 0);
        Put64(archive, members.size());
        Put64(archive, members.size());
        Put64(archive, directory.size());
        Put64(archive, directoryOffset);
        Put32(archive, 0x07064B50); // its locator
        Put32(archive, 0);
        Put64(archive, recordOffset);
        Put32(archive, 1);
    }
    Put32(archive, 0x06054B50); // end of central directory
    Put16(archive, 0);
    Put16(archive, 0);
    Put16(archive, zip64 ? 0xFFFF : static_cast<uint32_t>(members.size()));
    Put16(archive, zip64 ? 0xFFFF : static_cast<uint32_t>(members.size()));
    Put32(archive, zip64 ? 0xFFFFFFFFu : static_cast<uint32_t>(directory.size()));
    Put32(archive, zip64 ? 0xFFFFFFFFu : static_cast<uint32_t>(directoryOffset));
    Put16(archive, 0);
    return archive;
}

std::string GzipCompressed(const std::string& data) {
    return Deflate(data, 16 + MAX_WBITS);
}

std::string WithDirectoryField(std::string archive, const std::string& name, size_t field,
                               uint32_t value) {
    const std::string signature("PK\x01\x02", 4);
    for (size_t at = archive.find(signature); at != std::string::npos;
         at = archive.find(signature, at + 1)) {
        const size_t length = static_cast<unsigned char>(archive[at + 28]) |
                              static_cast<size_t>(static_cast<unsigned char>(archive[at + 29]))
                                  << 8;
        if (length == name.size() && archive.compare(at + 46, length, name) == 0) {
            std::string bytes;
            Put32(bytes, value);
            archive.replace(at + field, 4, bytes);
        }
    }
    return archive;
}

std::string SessionMetadata(uint32_t unitSize, uint32_t probes, const std::string& sampleRate,
                            const std::vector<std::string>& names) {
    std::ostringstream metadata;
    metadata << "[global]\nsigrok version=0.5.2\n\n[device 1]\ncapturefile=logic-1\n"
             << "total probes=" << probes << "\nsamplerate=" << sampleRate << "\ntotal analog=0\n";
    for (size_t i = 0; i < names.size(); ++i) {
        metadata << "probe" << i + 1 << "=" << names[i] << "\n";
    }
    metadata << "unitsize=" << unitSize << "\n";
    return metadata.str();
}

std::string SessionArchive(const std::string& metadata, const std::string& samples,
                           size_t chunkBytes) {
    std::vector<ZipMember> members{{"version", "2"}, {"metadata", metadata}};
    for (size_t offset = 0, number = 1; offset < samples.size(); offset += chunkBytes, ++number) {
        members.push_back(
            {"logic-1-" + std::to_string(number), samples.substr(offset, chunkBytes)});
    }
    return ZipArchive(members);
}

std::string OlderSessionFile(const std::string& samples) {
    const std::string metadata = "[global]\r\nsigrok version = 0.1.0\r\n[device 1]\r\n"
                                 "driver = fx2lafw\r\ncapturefile = logic-1\r\nunitsize = 1\r\n"
                                 "total probes = 32\r\nsamplerate = 2 mHz\r\nprobe1 = SCL\r\n"
                                 "probe2 = SDA\r\nprobe20 = X\r\n";
    return ZipArchive({{"version", "1"}, {"metadata", metadata}, {"logic-1", samples}});
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
