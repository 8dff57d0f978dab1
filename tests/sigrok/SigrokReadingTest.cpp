// The capture reader against sigrok-cli's reading of the same session files: the real
// captures, and files made here as older sigrok versions and large captures have them.
#include "SigrokFixture.h"
#include "ZipWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

void ExpectSameReading(const fs::path& session, const fs::path& scratch) {
    SCOPED_TRACE(session.filename().string());
    std::string error;
    const TestCapture ours = ReadTestCapture(session.string(), error);
    ASSERT_EQ(error, "");
    const TestCapture theirs = LoadWithSigrok(session, scratch, error);
    ASSERT_EQ(error, "");
    EXPECT_EQ(ours.settings.sampleRate, theirs.settings.sampleRate);
    EXPECT_EQ(ours.info.sampleCount, theirs.info.sampleCount);
    EXPECT_EQ(ours.info.bytesPerSample, theirs.info.bytesPerSample);
    EXPECT_TRUE(ours.bytes == theirs.bytes) << "the samples differ";
}

using SigrokReadingTest = SigrokFixture;

TEST_F(SigrokReadingTest, ReadsTheRealCapturesAsSigrokCliDoes) {
    size_t sessions = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(SIGROK_CAPTURES_DIR)) {
        if (entry.path().extension() == ".sr") {
            ExpectSameReading(entry.path(), scratch);
            ++sessions;
        }
    }
    EXPECT_GE(sessions, 10u);
}

TEST_F(SigrokReadingTest, ReadsOlderAndLargerSessionFilesAsSigrokCliDoes) {
    std::string samples(3 * 4096 + 10, '\0');
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<char>(i * 13 / 7);
    }
    // Version 1 with 32 probes counted for one-byte samples and a rate of "2 mHz"; 2-byte
    // samples in several chunks; the same in the zip64 form.
    WriteFileBytes((scratch / "older.sr").string(), OlderSessionFile(samples));
    const std::string metadata = SessionMetadata(2, 16, "250 kHz", {"A", "B"});
    WriteFileBytes((scratch / "chunks.sr").string(), SessionArchive(metadata, samples, 4096));
    std::vector<ZipMember> members{{"version", "2"}, {"metadata", metadata}};
    members.push_back({"logic-1-1", samples});
    WriteFileBytes((scratch / "zip64.sr").string(), ZipArchive(members, true));
    for (const char* file : {"older.sr", "chunks.sr", "zip64.sr"}) {
        ExpectSameReading(scratch / file, scratch);
    }
}

} // namespace
