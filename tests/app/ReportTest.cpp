// The three reports and potentiate, run against the fake library. Each report writes to
// std::cout only, so collecting std::cout sees everything in the order it is written.
#include "FakeDecoderLibrary.h"
#include "StandardOutputCapture.h"
#include "report/CatalogueReport.h"
#include "report/Potentiate.h"
#include "report/RecordTable.h"
#include "report/SampleExcerpt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

class ReportTest : public ::testing::Test {
  protected:
    void SetUp() override { FakeDecoderReset(); }
};

// --- Interpreter catalogue ------------------------------------------------------------

TEST_F(ReportTest, CatalogueWithoutInterpretersShowsCountZeroAndAsksNothingMore) {
    const std::string output = CaptureStandardOutput([] { PrintInterpreterCatalogue(); });
    EXPECT_EQ(output, "\n\n|| Interpreter: 0\n\n\n\n");
    EXPECT_EQ(FakeDecoderCalls().nameRequests, 1u);
    EXPECT_EQ(FakeDecoderCalls().configurationRequests, 0u);
}

// Every kind of parameter, an unknown kind and an interpreter without parameters. The fake
// writes a text for every parameter; only the selection kinds may show it.
TEST_F(ReportTest, CatalogueListsNamesThenParametersByKind) {
    FakeDecoderSetCatalogue({
        {"Alpha",
         {{1, "Line", "text of a channel"},
          {2, "Mode", "1=a 2=b"},
          {3, "Clock", "1=up 2=down"},
          {9, "Strange", "never shown"},
          {0, "Nothing", "never shown"},
          {-3, "Negative", "never shown"}}},
        {"Empty", {}},
    });
    const std::string output = CaptureStandardOutput([] { PrintInterpreterCatalogue(); });
    EXPECT_EQ(output, "\n\n|| Interpreter: 2\n"
                      "\n    Interpreter Nr.: 1; Name: Alpha"
                      "\n    Interpreter Nr.: 2; Name: Empty"
                      "\n\n\n"
                      "\nInterpreter Nr.: 1  (6 Parameter)\n\n"
                      "  [Kanal]\t\tLine\n"
                      "  [Auswahl]\t\tMode\n\t\t\t 1=a 2=b\n"
                      "  [Auswahl+Kanal]\t\tClock\n\t\t\t 1=up 2=down\n"
                      "  Parameter-Typ nicht bekannt!\n"
                      "  Parameter-Typ nicht bekannt!\n"
                      "  Parameter-Typ nicht bekannt!\n"
                      "\n  "
                      "\nInterpreter Nr.: 2  (0 Parameter)\n\n"
                      "\n  ");
    // Names: the count, then each interpreter. Configuration: each interpreter's count,
    // then each parameter.
    EXPECT_EQ(FakeDecoderCalls().nameRequests, 3u);
    EXPECT_EQ(FakeDecoderCalls().configurationRequests, 2u + 6u);
    for (const uint32_t size : FakeDecoderCalls().bufferSizes) {
        EXPECT_EQ(size, 100u);
    }
}

// The fake truncates like the library: at most 99 characters and the terminator.
TEST_F(ReportTest, CatalogueShowsNamesCutToTheBufferSize) {
    const std::string longName(150, 'n');
    FakeDecoderSetCatalogue({{longName, {{2, longName, std::string(120, 't')}}}});
    const std::string output = CaptureStandardOutput([] { PrintInterpreterCatalogue(); });
    EXPECT_NE(output.find("Name: " + std::string(99, 'n') + "\n"), std::string::npos);
    EXPECT_NE(output.find("[Auswahl]\t\t" + std::string(99, 'n') + "\n\t\t\t " +
                          std::string(99, 't') + "\n"),
              std::string::npos);
}

// --- Sample excerpt -------------------------------------------------------------------

std::string ExcerptHeading(int begin, int end, int channels) {
    return "\n\n------------------------------------\n Sample-Ausschnitt:\n Beginn :  " +
           std::to_string(begin) + "\n Ende   :  " + std::to_string(end) +
           "\n Channel:  " + std::to_string(channels) + "\n------------------------------------\n";
}

std::string ExcerptRow(const std::string& bits, int sample) {
    return bits + "    \t t = " + std::to_string(sample) + "\n";
}

// A capture whose sample t has channel c set when c == t or c == channelCount - 1.
std::vector<uint8_t> DiagonalCapture(const SampleBufferInfo& info) {
    std::vector<uint8_t> buffer(static_cast<size_t>(info.sampleCount) * info.bytesPerSample, 0);
    for (uint32_t sample = 0; sample < info.sampleCount; ++sample) {
        SetBit(info, buffer.data(), sample % info.channelCount, sample, 1);
        SetBit(info, buffer.data(), info.channelCount - 1, sample, 1);
    }
    return buffer;
}

TEST_F(ReportTest, ExcerptEndingPastTheCaptureWritesNothing) {
    const SampleBufferInfo info{0, 9, 4, 2, 0};
    const std::vector<uint8_t> buffer = DiagonalCapture(info);
    EXPECT_EQ(CaptureStandardOutput([&] { PrintSampleExcerpt(info, buffer.data(), 0, 5, 1); }), "");
    EXPECT_EQ(CaptureStandardOutput([&] { PrintSampleExcerpt(info, buffer.data(), 5, 5, 1); }), "");
}

TEST_F(ReportTest, ExcerptOfAnEmptyWindowShowsOnlyTheHeading) {
    const SampleBufferInfo info{0, 9, 4, 2, 0};
    const std::vector<uint8_t> buffer = DiagonalCapture(info);
    EXPECT_EQ(CaptureStandardOutput([&] { PrintSampleExcerpt(info, buffer.data(), 3, 3, 1); }),
              ExcerptHeading(3, 3, 9));
    // A stride of 0 would repeat the first row forever; it shows the heading alone.
    EXPECT_EQ(CaptureStandardOutput([&] { PrintSampleExcerpt(info, buffer.data(), 0, 4, 0); }),
              ExcerptHeading(0, 4, 9));
}

// A dot stands before every channel that starts a group of eight, never before the first.
TEST_F(ReportTest, ExcerptGroupsChannelsByEight) {
    const struct {
        uint32_t channels;
        uint32_t bytesPerSample;
        const char* row0;
    } cases[] = {
        {1, 1, "1"},
        {8, 1, "10000001"},
        {9, 2, "10000000.1"},
        {16, 2, "10000000.00000001"},
        {17, 3, "10000000.00000000.1"},
    };
    for (const auto& c : cases) {
        const SampleBufferInfo info{0, c.channels, 1, c.bytesPerSample, 0};
        const std::vector<uint8_t> buffer = DiagonalCapture(info);
        EXPECT_EQ(CaptureStandardOutput([&] { PrintSampleExcerpt(info, buffer.data(), 0, 1, 1); }),
                  ExcerptHeading(0, 1, static_cast<int>(c.channels)) + ExcerptRow(c.row0, 0))
            << c.channels << " channels";
    }
}

TEST_F(ReportTest, ExcerptShowsEveryStepthSampleUpToTheEnd) {
    const SampleBufferInfo info{0, 9, 6, 2, 0};
    const std::vector<uint8_t> buffer = DiagonalCapture(info);
    EXPECT_EQ(CaptureStandardOutput([&] { PrintSampleExcerpt(info, buffer.data(), 1, 6, 2); }),
              ExcerptHeading(1, 6, 9) + ExcerptRow("01000000.1", 1) + ExcerptRow("00010000.1", 3) +
                  ExcerptRow("00000100.1", 5));
    // The end equal to the sample count is accepted; a stride past the end shows one row.
    EXPECT_EQ(CaptureStandardOutput([&] { PrintSampleExcerpt(info, buffer.data(), 4, 6, 7); }),
              ExcerptHeading(4, 6, 9) + ExcerptRow("00001000.1", 4));
}

// Near the top of the 32-bit range the next index would wrap to a small number and the view
// would start over; it stops instead. The numbers show as C's %d shows them.
TEST_F(ReportTest, ExcerptStopsBeforeTheSampleIndexWraps) {
    const SampleBufferInfo info{0, 1, UINT32_MAX, 1, 0};
    const std::string output = CaptureStandardOutput(
        [&] { PrintSampleExcerpt(info, nullptr, UINT32_MAX - 4, UINT32_MAX, 3); });
    EXPECT_EQ(output, ExcerptHeading(-5, -1, 1) + ExcerptRow("0", -5) + ExcerptRow("0", -2));
}

// --- Decoded record table -------------------------------------------------------------

const char kTableHeader[] = "\n\nData \t\tText \tType \tColor \tKanal \tWert \tStart \tnLength\n";

DecodedRecord Record(uint8_t text, uint8_t type, uint8_t color, uint8_t channel,
                     const std::string& value, std::array<uint8_t, 4> start,
                     std::array<uint8_t, 4> nLength) {
    DecodedRecord record{};
    record.text = text;
    record.type = type;
    record.color = color;
    record.channel = channel;
    std::memcpy(record.value, value.data(), std::min(value.size(), sizeof record.value));
    std::memcpy(record.start, start.data(), 4);
    std::memcpy(record.nLength, nLength.data(), 4);
    return record;
}

std::string Table(const std::vector<DecodedRecord>& records) {
    return CaptureStandardOutput(
        [&] { PrintDecodedRecords(records.data(), static_cast<uint32_t>(records.size())); });
}

TEST_F(ReportTest, TableWithoutRecordsShowsOnlyTheHeader) {
    EXPECT_EQ(Table({}), kTableHeader);
    EXPECT_EQ(CaptureStandardOutput([] { PrintDecodedRecords(nullptr, 0); }), kTableHeader);
}

struct TableCase {
    const char* name;
    DecodedRecord record;
    const char* line;
};

void PrintTo(const TableCase& c, std::ostream* out) {
    *out << c.name;
}

class RecordLineTest : public ::testing::TestWithParam<TableCase> {};

TEST_P(RecordLineTest, PrintsTheRecordAsOneTabSeparatedLine) {
    EXPECT_EQ(Table({GetParam().record}), std::string(kTableHeader) + GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Records, RecordLineTest,
    ::testing::Values(
        TableCase{"Example", Record(1, 2, 7, 3, "A5", {0x10, 0x27, 0, 0}, {0x37, 0, 0, 0}),
                  "Nr. 0 : \t1\t2\t7\t3\tA5\t10000\t55\t\n"},
        // Bytes are unsigned: 0xFF is 255, never -1; so is every byte of start.
        TableCase{"AllBytesFF",
                  Record(0xFF, 0xFF, 0xFF, 0xFF, "x", {0xFF, 0xFF, 0xFF, 0xFF}, {0, 0, 0, 0x80}),
                  "Nr. 0 : \t255\t255\t255\t255\tx\t4294967295\t2147483648\t\n"},
        // Little-endian whatever the host: the highest byte weighs 2^24.
        TableCase{"LittleEndian", Record(1, 1, 1, 1, "v", {1, 2, 3, 4}, {4, 3, 2, 1}),
                  "Nr. 0 : \t1\t1\t1\t1\tv\t67305985\t16909060\t\n"},
        TableCase{"EmptyValueGivesTwoTabs", Record(1, 1, 6, 4, "", {4, 0, 0, 0}, {64, 0, 0, 0}),
                  "Nr. 0 : \t1\t1\t6\t4\t\t4\t64\t\n"},
        // All 33 value bytes are text; start follows at once ("AAAA" there would mean the
        // value ran into it).
        TableCase{"ValueWithoutTerminator",
                  Record(1, 1, 1, 1, std::string(33, 'v'), {'A', 'A', 'A', 'A'}, {0, 0, 0, 0}),
                  "Nr. 0 : \t1\t1\t1\t1\tvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv\t1094795585\t0\t\n"},
        // The text ends at its first zero byte even if more bytes follow.
        TableCase{"ValueEndsAtFirstZero",
                  Record(1, 1, 1, 1, std::string("AB\0CD", 5), {0, 0, 0, 0}, {0, 0, 0, 0}),
                  "Nr. 0 : \t1\t1\t1\t1\tAB\t0\t0\t\n"}),
    [](const ::testing::TestParamInfo<TableCase>& info) { return info.param.name; });

TEST_F(ReportTest, TableNumbersRecordsNotByteOffsets) {
    const std::vector<DecodedRecord> records = {
        Record(1, 1, 6, 4, "AA", {4, 0, 0, 0}, {64, 0, 0, 0}),
        Record(1, 1, 7, 7, "00", {5, 0, 0, 0}, {58, 0, 0, 0}),
        Record(2, 1, 7, 7, "255", {65, 0, 0, 0}, {58, 0, 0, 0}),
    };
    EXPECT_EQ(Table(records), std::string(kTableHeader) + "Nr. 0 : \t1\t1\t6\t4\tAA\t4\t64\t\n"
                                                          "Nr. 1 : \t1\t1\t7\t7\t00\t5\t58\t\n"
                                                          "Nr. 2 : \t2\t1\t7\t7\t255\t65\t58\t\n");
}

// The traces show the two words as signed numbers, and the record's own channel.
TEST(RecordTraceTest, ValuesTraceShowsSignedDecimals) {
    const struct {
        uint32_t start;
        uint32_t nLength;
        const char* line;
    } cases[] = {
        {10000, 55, "10000 | 55\n"},
        {0xFFFFFFFF, 64, "-1 | 64\n"},
        {0x80000000, 0x7FFFFFFF, "-2147483648 | 2147483647\n"},
        {0, 0, "0 | 0\n"},
    };
    for (const auto& c : cases) {
        char line[kTraceLineSize];
        FormatValuesTrace(c.start, c.nLength, line);
        EXPECT_STREQ(line, c.line);
    }
}

TEST(RecordTraceTest, ChannelTraceShowsTheRecordsOwnChannel) {
    const struct {
        uint8_t channel;
        const char* line;
    } cases[] = {{4, "4\n"}, {0, "0\n"}, {255, "255\n"}};
    for (const auto& c : cases) {
        char line[kTraceLineSize];
        std::memset(line, 'x', sizeof line); // no leftover of earlier text may show
        FormatChannelTrace(Record(1, 1, 1, c.channel, "", {}, {}), line);
        EXPECT_STREQ(line, c.line);
    }
}

TEST(RecordTraceTest, AssemblesLittleEndianBytes) {
    const struct {
        std::array<uint8_t, 4> bytes;
        uint32_t value;
    } cases[] = {
        {{0x10, 0x27, 0, 0}, 10000},
        {{0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFF},
        {{0x01, 0x00, 0x00, 0x80}, 0x80000001},
        {{0, 0, 1, 0}, 65536},
    };
    for (const auto& c : cases) {
        uint8_t bytes[4];
        std::memcpy(bytes, c.bytes.data(), 4);
        EXPECT_EQ(AssembleLittleEndian(bytes), c.value);
    }
}

// --- potentiate -----------------------------------------------------------------------

TEST(PotentiateTest, RaisesInWrappingThirtyTwoBitArithmetic) {
    const struct {
        int base;
        unsigned int exponent;
        int result;
    } cases[] = {
        {2, 8, 256},
        {2, 16, 65536},
        {2, 24, 16777216},
        {7, 1, 7},
        {-7, 1, -7},
        {-2, 3, -8},
        {10, 9, 1000000000},
        {2, 31, INT_MIN},      // wraps into the sign bit
        {2, 32, 0},            // wraps out of 32 bits
        {3, 21, 1870418611},   // 10460353203 modulo 2^32
        {2, 0, 1},             // exponent 0 answers 1 at once
        {0, 0, 1},             //
        {-5, 0, 1},            //
        {2, 0xFFFFFFFFu, 0},   // large exponents end quickly
        {-1, 0xFFFFFFFFu, -1}, //
        {1, 0xFFFFFFFFu, 1},   //
        {INT_MIN, 2, 0},       // (2^31)^2 modulo 2^32
        {INT_MAX, 2, 1},       // (2^31 - 1)^2 modulo 2^32
    };
    for (const auto& c : cases) {
        EXPECT_EQ(potentiate(c.base, c.exponent), c.result)
            << "potentiate(" << c.base << ", " << c.exponent << ")";
    }
}

} // namespace
