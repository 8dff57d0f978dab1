// Session files as sigrok's versions wrote them, and zips that are damaged, truncated or lie
// about their entries: what the reader reads, and how it refuses the rest.
#include "ReaderTestSupport.h"
#include "ZipWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Samples with changes everywhere, so that a chunk put in the wrong place shows.
std::string CountingSamples(size_t count) {
    std::string samples(count, '\0');
    for (size_t i = 0; i < count; ++i) {
        samples[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    }
    return samples;
}

std::string Metadata(uint32_t unitSize = 1, uint32_t probes = 8) {
    return SessionMetadata(unitSize, probes, "1 MHz", {"A", "B"});
}

TEST(SessionFile, ReadsAnOlderFileAsItsSamplesHoldItAndSaysWhatItDropped) {
    const std::string samples = CountingSamples(1000);
    const CaptureReading reading = ReadBytes(OlderSessionFile(samples), "old.sr");
    ASSERT_EQ(reading.failure.message, "");
    EXPECT_EQ(reading.format, CaptureFormat::kSession);
    EXPECT_EQ(reading.capture.sampleRate, 2000000u); // "2 mHz" as sigrok reads it
    EXPECT_EQ(reading.capture.info.channelCount, 8u);
    EXPECT_EQ(reading.capture.info.bytesPerSample, 1u);
    EXPECT_EQ(reading.capture.info.sampleCount, 1000u);
    EXPECT_EQ(BytesOf(reading.capture), samples);
    EXPECT_EQ(reading.capture.channelNames,
              (std::vector<std::string>{"SCL", "SDA", "", "", "", "", "", ""}));
    EXPECT_EQ(reading.warnings,
              std::vector<std::string>{"old.sr: the metadata counts 32 channels, its 1-byte "
                                       "samples hold 8: channels 9 to 32 dropped"});
}

TEST(SessionFile, PutsEveryChunkInItsPlaceWhateverTheThreadsAndTheZipForm) {
    // 2-byte samples in 37 chunks of 998 bytes and a short last one, some stored.
    const std::string samples = CountingSamples(37 * 998 + 44);
    std::vector<ZipMember> members{{"version", "2"}, {"metadata", Metadata(2, 16)}};
    for (size_t offset = 0, number = 1; offset < samples.size(); offset += 998, ++number) {
        members.push_back(
            {"logic-1-" + std::to_string(number), samples.substr(offset, 998), number % 3 == 0});
    }
    for (const bool zip64 : {false, true}) {
        for (const unsigned threads : {1u, 8u, 0u}) {
            SCOPED_TRACE(std::to_string(threads) + " threads" + (zip64 ? ", zip64" : ""));
            CaptureReadOptions options;
            options.threads = threads;
            const CaptureReading reading = ReadBytes(ZipArchive(members, zip64), "s.sr", options);
            ASSERT_EQ(reading.failure.message, "");
            EXPECT_EQ(reading.capture.info.sampleCount, samples.size() / 2);
            EXPECT_EQ(BytesOf(reading.capture), samples);
        }
    }
}

TEST(SessionFile, SkipsAnalogChannelsAndRefusesAFileOfThemAlone) {
    const std::string metadata = "[device 1]\ncapturefile=logic-1\nunitsize=1\ntotal probes=2\n"
                                 "total analog=2\nanalog3=V1\nanalog4=V2\nprobe1=A\n";
    CaptureReading reading = ReadBytes(ZipArchive({{"version", "2"},
                                                   {"metadata", metadata},
                                                   {"logic-1-1", "\x01\x02\x03"},
                                                   {"analog-1-3-1", std::string(12, '\x7F')}}),
                                       "a.sr");
    ASSERT_EQ(reading.failure.message, "");
    EXPECT_EQ(reading.capture.info.channelCount, 2u);
    EXPECT_EQ(BytesOf(reading.capture), "\x01\x02\x03");
    EXPECT_EQ(reading.warnings, std::vector<std::string>{"a.sr: 2 analog channels skipped"});

    reading = ReadBytes(ZipArchive({{"version", "2"},
                                    {"metadata", "[device 1]\ntotal analog=1\nanalog1=V\n"},
                                    {"analog-1-1-1", std::string(4, '\0')}}),
                        "b.sr");
    EXPECT_EQ(reading.failure.problem, CaptureProblem::kCorrupt);
    EXPECT_EQ(reading.failure.message,
              "b.sr: no logic channels (1 analog channels, which are not read)");
}

struct RefusedCase {
    const char* name;
    std::string archive;
    CaptureProblem problem;
    std::string message; // after "f.sr: "
};

void PrintTo(const RefusedCase& c, std::ostream* out) {
    *out << c.name;
}

class SessionFileRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(SessionFileRefused, SaysWhatIsWrongAndReadsNothing) {
    const RefusedCase& c = GetParam();
    const CaptureReading reading = ReadBytes(c.archive, "f.sr");
    EXPECT_EQ(reading.failure.problem, c.problem);
    EXPECT_EQ(reading.failure.message, "f.sr: " + c.message);
    EXPECT_EQ(reading.capture.bytes, nullptr);
}

const std::string kChunk = CountingSamples(4096);

std::string Session(std::vector<ZipMember> chunks, const std::string& version = "2") {
    std::vector<ZipMember> members{{"version", version}, {"metadata", Metadata()}};
    members.insert(members.end(), chunks.begin(), chunks.end());
    return ZipArchive(members);
}

// Chunk 2's directory entry pointing at chunk 1's bytes.
std::string OverlappingChunks() {
    const std::string archive = Session({{"logic-1-1", kChunk}, {"logic-1-2", kChunk}});
    size_t local = 0;
    for (size_t at = archive.find(std::string("PK\x03\x04", 4)); at != std::string::npos;
         at = archive.find(std::string("PK\x03\x04", 4), at + 1)) {
        if (archive.compare(at + 30, 9, "logic-1-1") == 0) {
            local = at;
        }
    }
    return WithDirectoryField(archive, "logic-1-2", kZipOffsetField, static_cast<uint32_t>(local));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SessionFileRefused,
    ::testing::Values(
        RefusedCase{"VersionThree", Session({{"logic-1-1", kChunk}}, "3"),
                    CaptureProblem::kUnsupported,
                    "session file version 3; versions 1 and 2 are read"},
        RefusedCase{"VersionNotANumber", Session({{"logic-1-1", kChunk}}, "two"),
                    CaptureProblem::kCorrupt, "bad version \"two\""},
        RefusedCase{"NoVersion", ZipArchive({{"metadata", Metadata()}, {"logic-1-1", kChunk}}),
                    CaptureProblem::kCorrupt, "no version (not a session file)"},
        RefusedCase{"EmptyZip", ZipArchive({}), CaptureProblem::kCorrupt,
                    "no metadata (not a session file)"},
        // A few hundred bytes whose directory claims a 3 GiB chunk: refused before anything
        // is allocated for it.
        RefusedCase{"ClaimBeyondWhatDeflateCanGive",
                    WithDirectoryField(Session({{"logic-1-1", std::string(64, 'U')}}), "logic-1-1",
                                       kZipSizeField, 3u << 30),
                    CaptureProblem::kCorrupt,
                    "logic-1-1: its directory claims 3221225472 bytes from 6 compressed bytes, "
                    "more than deflate can give"},
        RefusedCase{
            "ClaimAboveWhatItInflatesTo",
            WithDirectoryField(Session({{"logic-1-1", kChunk}}), "logic-1-1", kZipSizeField, 5000),
            CaptureProblem::kCorrupt,
            "logic-1-1: inflates to 4096 bytes, its directory gives 5000"},
        RefusedCase{
            "ClaimBelowWhatItInflatesTo",
            WithDirectoryField(Session({{"logic-1-1", kChunk}}), "logic-1-1", kZipSizeField, 4000),
            CaptureProblem::kCorrupt,
            "logic-1-1: inflates to more than the 4000 bytes its directory gives"},
        RefusedCase{"StoredSizesDiffer",
                    WithDirectoryField(Session({{"logic-1-1", kChunk, true}}), "logic-1-1",
                                       kZipSizeField, 4000),
                    CaptureProblem::kCorrupt,
                    "logic-1-1: stored, but its directory gives two sizes (4000 and 4096 "
                    "bytes)"},
        // Two directory entries over the same bytes: their claims would add up beyond the
        // file's.
        RefusedCase{"ChunksOverlap", OverlappingChunks(), CaptureProblem::kCorrupt,
                    "damaged zip (logic-1-1 and logic-1-2 overlap)"},
        RefusedCase{"ChunkMissing", Session({{"logic-1-1", kChunk}, {"logic-1-3", kChunk}}),
                    CaptureProblem::kCorrupt,
                    "sample chunk logic-1-2 is missing (the chunks go up to logic-1-3)"},
        RefusedCase{"ChunkTwice", Session({{"logic-1", kChunk}, {"logic-1-1", kChunk}}),
                    CaptureProblem::kCorrupt, "two sample chunks numbered 1 (logic-1, logic-1-1)"},
        RefusedCase{"NoChunks", Session({}), CaptureProblem::kCorrupt,
                    "no sample chunks named logic-1"},
        RefusedCase{"Encrypted",
                    WithDirectoryField(Session({{"logic-1-1", kChunk}}), "logic-1-1",
                                       kZipFlagsField, 1 | 8u << 16),
                    CaptureProblem::kUnsupported, "logic-1-1: encrypted"},
        RefusedCase{
            "OtherCompression",
            WithDirectoryField(Session({{"logic-1-1", kChunk}}), "logic-1-1", kZipMethodField, 12),
            CaptureProblem::kUnsupported,
            "logic-1-1: compression method 12 (only stored and deflated are read)"},
        RefusedCase{"DataBeyondTheDirectory",
                    WithDirectoryField(Session({{"logic-1-1", kChunk}}), "logic-1-1",
                                       kZipOffsetField, 1u << 20),
                    CaptureProblem::kCorrupt,
                    "logic-1-1: its data lie outside the zip (truncated?)"},
        RefusedCase{"NotAZip", "PK\x03\x04 and then text", CaptureProblem::kCorrupt,
                    "truncated or damaged zip (no directory at its end)"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

TEST(SessionFile, RefusesEveryTruncationAndReadsNoDamageAsData) {
    // Every prefix fails; every single changed byte fails or leaves the samples as they were
    // (the CRC-32 of each entry guards its data).
    const std::string samples = CountingSamples(600);
    const std::string archive =
        ZipArchive({{"version", "2"}, {"metadata", Metadata()}, {"logic-1-1", samples}});
    for (size_t length = 0; length < archive.size(); ++length) {
        const CaptureReading reading = ReadBytes(archive.substr(0, length), "t.sr");
        ASSERT_NE(reading.failure.problem, CaptureProblem::kNone) << length << " bytes";
    }
    for (size_t at = 0; at < archive.size(); ++at) {
        std::string damaged = archive;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x21);
        const CaptureReading reading = ReadBytes(damaged, "d.sr");
        if (reading.failure.problem == CaptureProblem::kNone) {
            ASSERT_EQ(BytesOf(reading.capture), samples) << "byte " << at;
        }
    }
}

TEST(SessionFile, RefusesARateOrLayoutOfItsOwn) {
    CaptureReadOptions options;
    options.sampleRate = 1000;
    const CaptureReading reading = ReadBytes(Session({{"logic-1-1", kChunk}}), "r.sr", options);
    EXPECT_EQ(reading.failure.problem, CaptureProblem::kLayoutNotApplicable);
    EXPECT_EQ(reading.format, CaptureFormat::kSession);
}

} // namespace
