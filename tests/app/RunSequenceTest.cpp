// The run sequence against the fake library: the set-up calls, what the library is handed,
// the whole standard output, the out-of-memory exits; and the platform pieces the run
// relies on (tick difference, key wait).
#include "FakeDecoderLibrary.h"
#include "RunTranscriptModel.h"
#include "StandardOutputCapture.h"
#include "platform/Platform.h"
#include "run/TestRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace {

// Without a console on standard input the key wait returns at once, so the run never
// waits for a key here, even when the tests are started from a terminal.
void ReadStandardInputFromNullDevice() {
#if defined(_WIN32)
    ASSERT_NE(std::freopen("NUL", "r", stdin), nullptr);
#else
    ASSERT_NE(std::freopen("/dev/null", "r", stdin), nullptr);
#endif
}

const std::vector<ModelInterpreter> kSmallCatalogue = {
    {"Seriell", {{1, "Daten", ""}, {2, "Modus", "1=a 2=b"}}},
};

std::vector<FakeInterpreter> AsFakeCatalogue(const std::vector<ModelInterpreter>& model) {
    std::vector<FakeInterpreter> fake;
    for (const ModelInterpreter& interpreter : model) {
        FakeInterpreter entry{interpreter.name, {}};
        for (const ModelParameter& parameter : interpreter.parameters) {
            entry.parameters.push_back({parameter.kind, parameter.name, parameter.choices});
        }
        fake.push_back(entry);
    }
    return fake;
}

DecodedRecord Record(uint8_t color, uint8_t channel, const char* value, uint8_t start,
                     uint8_t nLength) {
    DecodedRecord record{};
    record.text = 1;
    record.type = 1;
    record.color = color;
    record.channel = channel;
    std::memcpy(record.value, value, std::min(std::strlen(value), sizeof record.value));
    record.start[0] = start;
    record.nLength[0] = nLength;
    return record;
}

struct RunOutcome {
    int status;
    std::string output;
    FakeDecoderLog calls;
};

RunOutcome RunWithFake(const std::vector<DecodedRecord>& records) {
    FakeDecoderReset();
    FakeDecoderSetVersion(10203);
    FakeDecoderSetCatalogue(AsFakeCatalogue(kSmallCatalogue));
    FakeDecoderSetRecords(records);
    int status = -1;
    const std::string output = CaptureStandardOutput([&] { status = RunTestSequence(); });
    return RunOutcome{status, output, FakeDecoderCalls()};
}

// One run with two records, shared by the tests that read its calls and output.
class RunSequenceTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ReadStandardInputFromNullDevice();
        outcome =
            new RunOutcome(RunWithFake({Record(6, 4, "AA", 4, 64), Record(7, 7, "00", 5, 58)}));
    }
    static void TearDownTestSuite() {
        delete outcome;
        outcome = nullptr;
    }
    static RunOutcome* outcome;
};

RunOutcome* RunSequenceTest::outcome = nullptr;

TEST_F(RunSequenceTest, EndsWithStatusZero) {
    EXPECT_EQ(outcome->status, 0);
}

TEST_F(RunSequenceTest, SetsUpTheTwoInterpretersInOrder) {
    const std::vector<std::array<uint32_t, 3>> slots = {{5, 1, 7}, {6, 2, 6}, {6, 1, 7}, {5, 2, 6}};
    EXPECT_EQ(outcome->calls.interpreterSettings, slots);
    const std::vector<std::array<uint32_t, 4>> parameters = {
        {5, 1, 0, 1}, {5, 2, 3, 0}, {5, 3, 4, 0}, {5, 4, 2, 0}, {5, 5, 0, 1},
        {5, 6, 0, 1}, {5, 7, 0, 1}, {6, 1, 0, 1}, {6, 2, 7, 0}, {6, 3, 0, 7},
        {6, 4, 0, 7}, {6, 5, 0, 2}, {6, 6, 0, 3}};
    EXPECT_EQ(outcome->calls.parameterSettings, parameters);
}

TEST_F(RunSequenceTest, HandsTheLibraryTheRunsCaptureAndFetchesTheRecords) {
    ASSERT_EQ(outcome->calls.interpretCalls.size(), 1u);
    const FakeInterpretCall& call = outcome->calls.interpretCalls[0];
    EXPECT_EQ(call.info.leadValue, 1);
    EXPECT_EQ(call.info.channelCount, 36u);
    EXPECT_EQ(call.info.sampleCount, 5000000u);
    EXPECT_EQ(call.info.bytesPerSample, 5u);
    EXPECT_EQ(call.info.tailValue, 0);
    // Only the sample rate is given a value; every other word is zero.
    CaptureSettings expected{};
    expected.sampleRate = 50000;
    EXPECT_EQ(std::memcmp(&call.settings, &expected, sizeof expected), 0);
    EXPECT_TRUE(call.bufferGiven);
    EXPECT_EQ(call.reserved, 0);

    ASSERT_EQ(outcome->calls.getDataCalls.size(), 2u);
    const FakeGetDataCall& count = outcome->calls.getDataCalls[0];
    EXPECT_EQ(count.mode, 0u);
    EXPECT_EQ(count.count, 0u);
    EXPECT_FALSE(count.bufferGiven);
    const FakeGetDataCall& fetch = outcome->calls.getDataCalls[1];
    EXPECT_EQ(fetch.mode, 1u);
    EXPECT_EQ(fetch.count, 2u);
    EXPECT_TRUE(fetch.bufferGiven);
    EXPECT_EQ(fetch.reserved1, 0);
    EXPECT_EQ(fetch.reserved2, 0);
}

// The whole output in order: banner, version, catalogue, progress, the capture window of the
// generated lines (the fake keeps the real bit layout), duration and table.
TEST_F(RunSequenceTest, WritesTheWholeTranscriptInProgramOrder) {
    const std::string expected =
        ExpectedRunTranscript(kSmallCatalogue, {"Nr. 0 : \t1\t1\t6\t4\tAA\t4\t64\t\n",
                                                "Nr. 1 : \t1\t1\t7\t7\t00\t5\t58\t\n"});
    const std::string masked = MaskRunTranscript(outcome->output);
    EXPECT_EQ(DescribeFirstDifference(expected, masked), "");
    EXPECT_NE(outcome->output.find(" - Verwendete DLL-Version: 10203\n"), std::string::npos);
    // The duration line has no line break of its own; the table header brings two.
    EXPECT_NE(outcome->output.find("ms.\n\nData \t\tText"), std::string::npos);
}

TEST(RunSequenceWithoutRecordsTest, FetchesWithCountZeroAndPrintsOnlyTheHeader) {
    ReadStandardInputFromNullDevice();
    const RunOutcome outcome = RunWithFake({});
    EXPECT_EQ(outcome.status, 0);
    ASSERT_EQ(outcome.calls.getDataCalls.size(), 2u);
    EXPECT_EQ(outcome.calls.getDataCalls[1].mode, 1u);
    EXPECT_EQ(outcome.calls.getDataCalls[1].count, 0u);
    EXPECT_TRUE(outcome.calls.getDataCalls[1].bufferGiven);
    const std::string tail =
        "ms.\n\nData \t\tText \tType \tColor \tKanal \tWert \tStart \tnLength\n";
    ASSERT_GE(outcome.output.size(), tail.size());
    EXPECT_EQ(outcome.output.substr(outcome.output.size() - tail.size()), tail);
}

// --- Out of memory --------------------------------------------------------------------

#if !defined(_WIN32)

#if defined(__SANITIZE_ADDRESS__)
#define APP_TESTS_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define APP_TESTS_ADDRESS_SANITIZER 1
#endif
#endif

// Address space now in use, from /proc/self/statm.
size_t AddressSpaceInUse() {
    FILE* statm = std::fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    if (statm != nullptr) {
        if (std::fscanf(statm, "%lu", &pages) != 1) {
            pages = 0;
        }
        std::fclose(statm);
    }
    return static_cast<size_t>(pages) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// In the death test's child: allows `headroom` more bytes of address space, so larger
// blocks cannot be obtained, then runs the sequence with its output discarded.
[[noreturn]] void RunWithAddressSpaceHeadroom(size_t headroom) {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) {
        std::_Exit(90);
    }
    rlimit limit{};
    limit.rlim_cur = AddressSpaceInUse() + headroom;
    limit.rlim_max = limit.rlim_cur;
    if (setrlimit(RLIMIT_AS, &limit) != 0) {
        std::_Exit(91);
    }
    std::exit(RunTestSequence());
}

class OutOfMemoryTest : public ::testing::Test {
  protected:
    void SetUp() override {
#if defined(APP_TESTS_ADDRESS_SANITIZER)
        GTEST_SKIP() << "the address sanitizer needs far more address space than a limit "
                        "that makes allocations fail";
#endif
        GTEST_FLAG_SET(death_test_style, "fast");
        ReadStandardInputFromNullDevice();
        FakeDecoderReset();
    }
};

TEST_F(OutOfMemoryTest, MissingCaptureBufferEndsTheRunWithAMessage) {
    // 8 MB more than now: the 25,000,000-byte capture buffer cannot be had.
    EXPECT_EXIT(RunWithAddressSpaceHeadroom(size_t{8} << 20), ::testing::ExitedWithCode(1),
                "^Fehler: kein Speicher fuer den Aufnahme-Puffer \\(25000000 Bytes\\)\\.\n$");
}

TEST_F(OutOfMemoryTest, MissingRecordBufferEndsTheRunWithAMessage) {
    // Room for the capture buffer, not for 45 x 10,000,000 bytes of records.
    FakeDecoderSetReportedRecordCount(10'000'000);
    EXPECT_EXIT(RunWithAddressSpaceHeadroom(size_t{25'000'000} + (size_t{16} << 20)),
                ::testing::ExitedWithCode(1),
                "^Fehler: kein Speicher fuer 10000000 Datensaetze \\(450000000 Bytes\\)\\.\n$");
}

#endif

TEST(BufferByteCountTest, RefusesProductsBeyondSizeT) {
    const struct {
        size_t unitBytes;
        size_t units;
        bool fits;
        size_t bytes;
    } cases[] = {
        {45, 6, true, 270},
        {45, 0, true, 0},
        {0, SIZE_MAX, true, 0},
        {5, 5000000, true, 25000000},
        {45, SIZE_MAX / 45, true, SIZE_MAX / 45 * 45},
        {45, SIZE_MAX / 45 + 1, false, 0},
        {2, SIZE_MAX, false, 0},
        {SIZE_MAX, 1, true, SIZE_MAX},
    };
    for (const auto& c : cases) {
        size_t bytes = 12345;
        EXPECT_EQ(BufferByteCount(c.unitBytes, c.units, bytes), c.fits)
            << c.unitBytes << " x " << c.units;
        if (c.fits) {
            EXPECT_EQ(bytes, c.bytes) << c.unitBytes << " x " << c.units;
        }
    }
}

// --- Platform -------------------------------------------------------------------------

TEST(TickTest, ElapsedTimeSurvivesACounterWrap) {
    const struct {
        uint32_t start;
        uint32_t end;
        uint32_t elapsed;
    } cases[] = {
        {100, 150, 50},         {7, 7, 0},
        {0xFFFFFFFF, 0, 1},     {0xFFFFFFF0, 0x10, 0x20},
        {0xFFFFFF00, 5, 0x105}, {0, 0xFFFFFFFF, 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ElapsedTicks(c.start, c.end), c.elapsed) << c.start << " -> " << c.end;
    }
}

#if !defined(_WIN32)

// On a terminal the wait takes one key without Enter (non-canonical, no echo) and puts the
// terminal back as it was. The child process waits on a pseudo terminal; this process
// types the key once the terminal shows the raw mode.
TEST(KeyWaitTest, TakesOneKeyWithoutEnterAndRestoresTheTerminal) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string slaveName = ptsname(master);
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int slave = open(slaveName.c_str(), O_RDWR);
        termios before{};
        if (slave < 0 || dup2(slave, STDIN_FILENO) < 0 || tcgetattr(STDIN_FILENO, &before) != 0) {
            _exit(2);
        }
        WaitForKeyPress();
        termios after{};
        if (tcgetattr(STDIN_FILENO, &after) != 0) {
            _exit(3);
        }
        const bool restored = after.c_lflag == before.c_lflag &&
                              after.c_cc[VMIN] == before.c_cc[VMIN] &&
                              after.c_cc[VTIME] == before.c_cc[VTIME];
        _exit(restored ? 0 : 4);
    }
    // Wait until the child has switched the terminal: no canonical input, no echo. A
    // bounded number of looks, so a wait that never switches fails instead of hanging.
    bool raw = false;
    for (int look = 0; look < 20000 && !raw; ++look) {
        termios mode{};
        raw = tcgetattr(master, &mode) == 0 && (mode.c_lflag & (ICANON | ECHO)) == 0;
        if (!raw) {
            usleep(1000);
        }
    }
    EXPECT_TRUE(raw) << "the terminal never left canonical mode";
    if (!raw) {
        kill(child, SIGKILL);
    }
    ASSERT_EQ(write(master, "k", 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(master);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2/3: terminal set-up failed, 4: not restored";
}

#endif

// The line model behind the expected transcripts agrees with rows known independently.
TEST(RunTranscriptModelTest, ExcerptRowsMatchTheKnownRows) {
    for (const ListedExcerptRow& row : kListedExcerptRows) {
        EXPECT_EQ(ModelExcerptRow(row.sample), row.bits) << "t = " << row.sample;
    }
}

TEST(RunTranscriptModelTest, MaskingHidesOnlyVersionAndDuration) {
    const std::string output = "x\r\n - Verwendete DLL-Version: 10000\r\nDauer\n"
                               "\nDataConvert() ausgefuehrt, Dauer: 17ms.\n\nt = 42\n";
    EXPECT_EQ(MaskRunTranscript(output), "x\n - Verwendete DLL-Version: <version>\nDauer\n"
                                         "\nDataConvert() ausgefuehrt, Dauer: <ms>ms.\n\nt = 42\n");
}

} // namespace
