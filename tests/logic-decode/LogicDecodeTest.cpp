// The command-line decoder as a user runs it: a child process with an argument vector, its
// standard output, standard error and exit status.
#include "SigrokSupport.h"
#include "ZipWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct Outcome {
    int status; // exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};

std::string ReadWhole(const fs::path& path) {
    return ReadFileBytes(path.string());
}

void WriteWhole(const fs::path& path, const std::string& bytes) {
    WriteFileBytes(path.string(), bytes);
}

// Runs logic-decode with `arguments`, its output into files of `scratch`, its input from
// `input` (the null device when empty).
Outcome RunLogicDecode(const std::vector<std::string>& arguments, const fs::path& scratch,
                       const std::string& input = "") {
    const std::string outPath = (scratch / "stdout.txt").string();
    const std::string errPath = (scratch / "stderr.txt").string();
    std::vector<std::string> words{LOGIC_DECODE_PROGRAM};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.empty() ? "/dev/null" : input.c_str(),
                                     O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return Outcome{-1, "", "spawn failed"};
    }
    int wait = 0;
    waitpid(child, &wait, 0);
    return Outcome{WIFEXITED(wait) ? WEXITSTATUS(wait) : -1, ReadWhole(outPath),
                   ReadWhole(errPath)};
}

// A zip of the given entries, deflated as sigrok writes them, or stored.
void WriteZip(const fs::path& path, const std::vector<std::pair<std::string, std::string>>& entries,
              bool stored = false) {
    std::vector<ZipMember> members;
    for (const auto& [name, bytes] : entries) {
        members.push_back({name, bytes, stored});
    }
    WriteWhole(path, ZipArchive(members));
}

std::string Metadata(uint32_t unitSize, uint32_t probes, const std::string& names) {
    return "[global]\nsigrok version=0.5.2\n\n[device 1]\ncapturefile=logic-1\ntotal probes=" +
           std::to_string(probes) + "\nsamplerate=1 MHz\n" + names +
           "unitsize=" + std::to_string(unitSize) + "\n";
}

const fs::path kCaptures = LOGIC_DECODE_CAPTURES_DIR;

constexpr const char* kCsvHeader = "text,type,color,channel,value,start,nLength,end,start_s,end_s,"
                                   "type_name,interpreter,frame";

class LogicDecode : public ::testing::Test {
  protected:
    void SetUp() override { scratch = MakeScratchDirectory(); }
    void TearDown() override { RemoveScratchDirectory(scratch); }

    // A real capture, or a skip when the folder is not there.
    std::string Capture(const char* file) {
        const fs::path path = kCaptures / file;
        if (!fs::exists(path)) {
            return "";
        }
        return path.string();
    }

    fs::path scratch;
};

// --- bad input: one line on standard error, a status of its own, nothing on output ---

struct BadInputCase {
    const char* name;
    std::vector<std::string> arguments; // "@" starts a path in the scratch folder
    int status;
    const char* message; // standard error after "logic-decode: ", "@" for the scratch folder
};

void PrintTo(const BadInputCase& c, std::ostream* out) {
    *out << c.name;
}

class LogicDecodeBadInput : public LogicDecode, public ::testing::WithParamInterface<BadInputCase> {
  protected:
    // The files the cases name, in the scratch folder.
    void MakeFiles() {
        fs::create_directory(scratch / "folder.sr");
        WriteWhole(scratch / "text.sr", "[global]\nnot a zip\n");
        WriteWhole(scratch / "odd.bin", std::string(3, '\0'));
        WriteWhole(scratch / "eight.bin", std::string(8, '\x55'));
        WriteZip(scratch / "nometa.sr", {{"version", "2"}, {"logic-1-1", std::string(4, '\0')}});
        WriteZip(scratch / "halfsample.sr", {{"version", "2"},
                                             {"metadata", Metadata(2, 16, "")},
                                             {"logic-1-1", std::string(4, '\0')},
                                             {"logic-1-2", std::string(5, '\0')}});
        WriteZip(scratch / "numbered.sr",
                 {{"version", "2"},
                  {"metadata", Metadata(1, 4, "probe1=0\nprobe2=1\nprobe3=2\nprobe4=3\n")},
                  {"logic-1-1", std::string(64, '\x0F')}});
        WriteWhole(scratch / "forty.bin", std::string(80, '\0'));
        WriteZip(scratch / "wide.sr", {{"version", "2"},
                                       {"metadata", Metadata(1, 9, "")},
                                       {"logic-1-1", std::string(4, '\0')}});
        WriteZip(scratch / "uart.sr", {{"version", "2"},
                                       {"metadata", Metadata(1, 2, "probe1=TX\nprobe2=RX\n")},
                                       {"logic-1-1", std::string(64, '\x03')}});
        // Whole session files, then the first half of one, and each with a byte of its
        // chunk's data changed (the data follow the chunk's name in its local header).
        for (const bool stored : {false, true}) {
            const fs::path whole = scratch / (stored ? "stored.sr" : "deflated.sr");
            WriteZip(whole,
                     {{"version", "2"},
                      {"metadata", Metadata(1, 8, "")},
                      {"logic-1-1", std::string(4096, '\x5A')}},
                     stored);
            std::string bytes = ReadWhole(whole);
            if (!stored) {
                WriteWhole(scratch / "truncated.sr", bytes.substr(0, bytes.size() / 2));
            }
            const size_t data = bytes.find("logic-1-1") + 9;
            bytes[data + 2] = static_cast<char>(bytes[data + 2] ^ 0x10);
            WriteWhole(scratch / (stored ? "damaged-stored.sr" : "damaged-deflated.sr"), bytes);
        }
        WriteZip(scratch / "v3.sr", {{"version", "3"},
                                     {"metadata", Metadata(1, 8, "")},
                                     {"logic-1-1", std::string(4, '\0')}});
        WriteZip(scratch / "gap.sr", {{"version", "2"},
                                      {"metadata", Metadata(1, 8, "")},
                                      {"logic-1-1", std::string(4, '\0')},
                                      {"logic-1-3", std::string(4, '\0')}});
        // A few hundred bytes whose directory claims a 3 GiB chunk.
        WriteWhole(scratch / "claims.sr",
                   WithDirectoryField(ZipArchive({{"version", "2"},
                                                  {"metadata", Metadata(1, 8, "")},
                                                  {"logic-1-1", std::string(64, '\x55')}}),
                                      "logic-1-1", kZipSizeField, 3u << 30));
        WriteWhole(scratch / "garbage.vcd", std::string(8, '\x01'));
        WriteWhole(scratch / "back.vcd", "$timescale 1 us $end\n$var wire 1 ! a $end\n"
                                         "$enddefinitions $end\n#0 0!\n#10 1!\n#5 0!\n");
        WriteWhole(scratch / "long.vcd", "$timescale 1 ns $end\n$var wire 1 ! a $end\n"
                                         "$enddefinitions $end\n#0 0!\n#1 1!\n#10000000000\n");
        WriteWhole(scratch / "samples.csv", "TX,RX\n1,1\n0,1\n");
        WriteWhole(scratch / "badlevel.csv", "Time [s],TX\n0.0,1\n0.5,2\n");
        // One sample more than the library's 32-bit count, as a sparse file.
        std::ofstream(scratch / "huge.bin").close();
        fs::resize_file(scratch / "huge.bin", (uint64_t{1} << 32) + 2);
    }
};

std::string Expand(const std::string& text, const fs::path& scratch) {
    std::string expanded;
    for (const char c : text) {
        expanded += c == '@' ? scratch.string() + "/" : std::string(1, c);
    }
    return expanded;
}

TEST_P(LogicDecodeBadInput, SaysWhatIsWrongAndEndsWithItsStatus) {
    const BadInputCase& c = GetParam();
    MakeFiles();
    std::vector<std::string> arguments;
    for (const std::string& argument : c.arguments) {
        arguments.push_back(Expand(argument, scratch));
    }
    const Outcome outcome = RunLogicDecode(arguments, scratch);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.err, "logic-decode: " + Expand(c.message, scratch) + "\n");
    EXPECT_EQ(outcome.out, "");
}

const std::string kUart = "UART:2=TX";

INSTANTIATE_TEST_SUITE_P(
    Cases, LogicDecodeBadInput,
    ::testing::Values(
        BadInputCase{"NoFile", {}, 2, "no FILE given (see --help)"},
        BadInputCase{
            "UnknownOption", {"--colour", "@uart.sr"}, 2, "unknown option --colour (see --help)"},
        BadInputCase{"UnknownFormat",
                     {"--format", "xml", "@uart.sr"},
                     2,
                     "--format xml: not text, table, csv or jsonl"},
        BadInputCase{"MissingOptionValue", {"@uart.sr", "-P"}, 2, "-P needs a value"},
        BadInputCase{
            "RawDumpWithoutRate", {"@eight.bin"}, 2, "@eight.bin: a raw dump needs --rate"},
        BadInputCase{"RawOptionOnSession",
                     {"--rate", "1M", "@uart.sr"},
                     2,
                     "--rate, --unit-size and --channels are for raw dumps; a session file "
                     "gives its own"},
        BadInputCase{"NineSlots",
                     {"@uart.sr", "-P", kUart, "-P", kUart, "-P", kUart, "-P", kUart, "-P", kUart,
                      "-P", kUart, "-P", kUart, "-P", kUart, "-P", kUart},
                     2,
                     "at most 8 -P options (one a slot)"},
        BadInputCase{"SharedParameterTwoValues",
                     {"@uart.sr", "-P", "UART:2=TX", "-P", "UART:2=RX"},
                     2,
                     "UART Daten (RX) given two values; slots of one interpreter share its "
                     "parameters"},
        BadInputCase{
            "NotPair", {"@uart.sr", "-P", "UART:TX"}, 2, "-P UART: \"TX\" is not PARAMETER=VALUE"},
        BadInputCase{"MissingFile", {"@missing.sr"}, 3, "@missing.sr: no such file"},
        BadInputCase{
            "MissingRawDump", {"--rate", "1M", "@missing.bin"}, 3, "@missing.bin: no such file"},
        BadInputCase{"Folder", {"@folder.sr"}, 3, "@folder.sr: not a regular file"},
        BadInputCase{"NotAZip", {"@text.sr"}, 4, "@text.sr: not a zip file"},
        BadInputCase{"TruncatedZip",
                     {"@truncated.sr"},
                     4,
                     "@truncated.sr: truncated or damaged zip (no directory at its end)"},
        BadInputCase{"DamagedStoredChunk",
                     {"@damaged-stored.sr"},
                     4,
                     "@damaged-stored.sr: logic-1-1: CRC error (damaged data)"},
        BadInputCase{"DamagedDeflatedChunk",
                     {"@damaged-deflated.sr"},
                     4,
                     "@damaged-deflated.sr: logic-1-1: damaged compressed data (invalid code "
                     "lengths set)"},
        BadInputCase{"ClaimedHugeChunk",
                     {"@claims.sr"},
                     4,
                     "@claims.sr: logic-1-1: its directory claims 3221225472 bytes from 6 "
                     "compressed bytes, more than deflate can give"},
        BadInputCase{"ChunkMissing",
                     {"@gap.sr"},
                     4,
                     "@gap.sr: sample chunk logic-1-2 is missing (the chunks go up to logic-1-3)"},
        BadInputCase{
            "NotAVcd", {"@garbage.vcd"}, 4, "@garbage.vcd: not a VCD (no $ keyword at its start)"},
        BadInputCase{"VcdTimeGoesBack",
                     {"@back.vcd"},
                     4,
                     "@back.vcd: line 6: time #5 goes back (after #10)"},
        BadInputCase{
            "CsvLevelNotABit", {"@badlevel.csv"}, 4, "@badlevel.csv: line 3: \"2\" is not 0 or 1"},
        BadInputCase{
            "NoMetadata", {"@nometa.sr"}, 4, "@nometa.sr: no metadata (not a session file)"},
        BadInputCase{"ChunkOfPartialSamples",
                     {"@halfsample.sr"},
                     5,
                     "@halfsample.sr: logic-1-2: 5 bytes are not a whole number of 2-byte samples"},
        BadInputCase{"RawDumpOfPartialSamples",
                     {"--rate", "1M", "--unit-size", "2", "@odd.bin"},
                     5,
                     "@odd.bin: 3 bytes are not a whole number of 2-byte samples"},
        BadInputCase{"VcdWithRawLayout",
                     {"--unit-size", "2", "@back.vcd"},
                     2,
                     "--unit-size and --channels are for raw dumps; a VCD gives its own channels"},
        BadInputCase{"CsvOfSamplesWithoutRate",
                     {"@samples.csv"},
                     2,
                     "@samples.csv: a CSV of one row a sample needs --rate (it has no \"; "
                     "Samplerate:\" comment)"},
        BadInputCase{
            "NoJobs", {"--jobs", "0", "@uart.sr"}, 2, "--jobs 0: not a number from 1 to 1024"},
        BadInputCase{"PageOfTwoFiles",
                     {"--html", "@page.html", "@uart.sr", "@uart.sr"},
                     2,
                     "--html writes the page of one FILE; give one, without --jobs"},
        BadInputCase{
            "StandardInputTwice", {"-", "-P", "UART", "-"}, 2, "standard input (-) given twice"},
        BadInputCase{"NoThreads",
                     {"--threads", "0", "@uart.sr"},
                     2,
                     "--threads 0: not a number from 1 to 1024"},
        BadInputCase{"VcdBeyond32BitSamples",
                     {"@long.vcd"},
                     7,
                     "@long.vcd: 10000000000 samples at 1000000000 Hz over 10 s, more than the "
                     "library's 4294967295; resample to at most 429496729 samples a second"},
        BadInputCase{"SessionVersionThree",
                     {"@v3.sr"},
                     14,
                     "@v3.sr: session file version 3; versions 1 and 2 are read"},
        BadInputCase{"RawChannelsBeyondUnit",
                     {"--rate", "1M", "--channels", "9", "@eight.bin"},
                     6,
                     "9 channels do not fit 1-byte samples"},
        BadInputCase{"ZeroUnitSize",
                     {"--rate", "1M", "--unit-size", "0", "@eight.bin"},
                     6,
                     "--unit-size 0: not a number from 1 to 4294967295"},
        BadInputCase{"RateBeyond32Bits",
                     {"--rate", "5 GHz", "@eight.bin"},
                     6,
                     "--rate 5 GHz: not a rate up to 4294967295 Hz"},
        BadInputCase{"MoreThan32BitSamples",
                     {"--rate", "1M", "@huge.bin"},
                     7,
                     "@huge.bin: 4294967298 samples, more than the library's 4294967295"},
        BadInputCase{"UnknownInterpreterName",
                     {"@uart.sr", "-P", "USB"},
                     8,
                     "no interpreter \"USB\" (see --list)"},
        BadInputCase{"UnknownInterpreterNumber",
                     {"@uart.sr", "-P", "99:2=1"},
                     8,
                     "no interpreter \"99\" (see --list)"},
        BadInputCase{"UnknownParameterName",
                     {"@uart.sr", "-P", "UART:Farbe=1"},
                     9,
                     "UART has no parameter \"Farbe\" (see --list)"},
        BadInputCase{"UnknownParameterNumber",
                     {"@uart.sr", "-P", "SPI:9=1"},
                     9,
                     "SPI has no parameter \"9\" (see --list)"},
        BadInputCase{"UnknownChoiceText",
                     {"@uart.sr", "-P", "UART:Paritaet=odd"},
                     10,
                     "UART Paritaet: no choice \"odd\" (1=keine, 2=ungerade, 3=gerade, 4=Mark, "
                     "5=Space)"},
        BadInputCase{"NumberParameterGivenNoNumber",
                     {"@uart.sr", "-P", "CAN:Datenbitrate=fast"},
                     10,
                     "CAN Datenbitrate: \"fast\" is not a number (Bit/s der FD-Datenphase (BRS), "
                     "0=keine, bis 20000000)"},
        BadInputCase{"NumberParameterOutOfItsRange",
                     {"@uart.sr", "-P", "CAN:RX=#1:Datenbitrate=25M"},
                     2,
                     "CAN parameter 4: value refused by the library"},
        BadInputCase{"UnknownChoiceNumber",
                     {"@uart.sr", "-P", "UART:1=5"},
                     10,
                     "UART Darstellung: no choice \"5\" (1=Hex, 2=Dez, 3=Bin, 4=ASCII)"},
        BadInputCase{"UnknownChoiceOfChannelAndChoice",
                     {"@uart.sr", "-P", "Parallel:Takt=TX/seitlich"},
                     10,
                     "Parallel Takt: no choice \"seitlich\" (1=steigend, 2=fallend, 3=beide)"},
        BadInputCase{"UnknownChannelOfChannelAndChoice",
                     {"@uart.sr", "-P", "Parallel:2=SCL/fallend"},
                     11,
                     "Parallel Takt: no channel \"SCL\" in the capture; its channels: #1 \"TX\", "
                     "#2 \"RX\""},
        BadInputCase{"UnknownChannelName",
                     {"@uart.sr", "-P", "UART:2=CLK"},
                     11,
                     "UART Daten (RX): no channel \"CLK\" in the capture; its channels: #1 \"TX\", "
                     "#2 \"RX\""},
        BadInputCase{"ChannelBeyondCapture",
                     {"@uart.sr", "-P", "UART:2=3"},
                     11,
                     "UART Daten (RX): no channel \"3\" in the capture; its channels: #1 \"TX\", "
                     "#2 \"RX\""},
        BadInputCase{"RawDumpHasNoNames",
                     {"--rate", "1M", "@eight.bin", "-P", "UART:2=TX"},
                     11,
                     "UART Daten (RX): no channel \"TX\" in the capture; its channels: #1 ... #8 "
                     "(unnamed)"},
        // Channels named by their sigrok numbers: a bare number that is also another
        // channel's name is refused with both readings; #N is always the N-th.
        BadInputCase{"NumberThatIsAnotherChannelsName",
                     {"@numbered.sr", "-P", "I2C:SCL=0:SDA=1"},
                     11,
                     "I2C SCL: \"0\" is both the channel named \"0\" (#1) and no channel; write #1 "
                     "or leave it out"},
        BadInputCase{"PositionThatIsAnotherChannelsName",
                     {"@numbered.sr", "-P", "I2C:SCL=#1:SDA=1"},
                     11,
                     "I2C SDA: \"1\" is both the channel named \"1\" (#2) and channel #1; write #2 "
                     "or #1"},
        BadInputCase{"PositionBeyondCapture",
                     {"@numbered.sr", "-P", "I2C:SCL=#1:SDA=#5"},
                     11,
                     "I2C SDA: no channel \"#5\" in the capture; its channels: #1 \"0\", #2 \"1\", "
                     "#3 \"2\", #4 \"3\""},
        BadInputCase{"PositionZero",
                     {"@numbered.sr", "-P", "I2C:SCL=#0"},
                     11,
                     "I2C SCL: no channel \"#0\" in the capture; its channels: #1 \"0\", #2 \"1\", "
                     "#3 \"2\", #4 \"3\""},
        BadInputCase{"ChannelBeyondTheLibrarysChannels",
                     {"--rate", "1M", "--unit-size", "40", "--channels", "300", "@forty.bin", "-P",
                      "UART:2=#300"},
                     11,
                     "UART Daten (RX): channel #300 is beyond the 255 channels the library reads"},
        // Refused slots: what is missing or what rate it takes, in words.
        BadInputCase{
            "RequiredLineNoNameFills",
            {"@uart.sr", "-P", "SPI"},
            12,
            "decoding: slot 1 SPI needs its line Takt (SCK), which is unset (no channel is "
            "named CLK, SCK or SCLK); set Takt (SCK)=CHANNEL"},
        BadInputCase{"RequiredLineSetToNone",
                     {"@uart.sr", "-P", "I2C:SCL=0:SDA=RX"},
                     12,
                     "decoding: slot 1 I2C needs its line SCL, which is set to none; set "
                     "SCL=CHANNEL"},
        BadInputCase{
            "NoneOfTheDataLines",
            {"@uart.sr", "-P", "Parallel"},
            12,
            "decoding: slot 1 Parallel needs D0, D1, D2, D3, D4, D5, D6 or D7; none is set"},
        BadInputCase{
            "CanRateTooLow",
            {"@uart.sr", "-P", "CAN:RX=TX:Bitrate=1M"},
            12,
            "decoding: slot 1 CAN needs at least 2,000,000 samples a second at Bitrate 1M; "
            "the capture has 1,000,000"},
        BadInputCase{"UartBaudAboveRate",
                     {"--rate", "50k", "@eight.bin", "-P", "UART:2=1:Baudrate=115200"},
                     12,
                     "decoding: slot 1 UART needs at least 115,200 samples a second at Baudrate "
                     "115200; the capture has 50,000"},
        BadInputCase{"OneWireRateTooLow",
                     {"--rate", "100k", "@eight.bin", "-P", "1-Wire:Daten=1"},
                     12,
                     "decoding: slot 1 1-Wire needs at least 400,000 samples a second at "
                     "Geschwindigkeit Standard; the capture has 100,000"},
        BadInputCase{
            "OneWireOverdriveRateTooLow",
            {"--rate", "1M", "@eight.bin", "-P", "1-Wire:Daten=1:Geschwindigkeit=Overdrive"},
            12,
            "decoding: slot 1 1-Wire needs at least 2,000,000 samples a second at "
            "Geschwindigkeit Overdrive; the capture has 1,000,000"},
        BadInputCase{"HtmlWithoutName", {"@uart.sr", "--html="}, 2, "--html needs a file name"},
        BadInputCase{"HtmlNotWritable",
                     {"@uart.sr", "-P", "UART:2=RX:7=0", "--html", "@folder.sr"},
                     1,
                     "@folder.sr: cannot be written"}),
    [](const ::testing::TestParamInfo<BadInputCase>& info) { return info.param.name; });

TEST_F(LogicDecode, AFileWithoutReadPermissionIsUnreadable) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root reads every file";
    }
    const fs::path path = scratch / "locked.sr";
    WriteWhole(path, "PK");
    fs::permissions(path, fs::perms::none);
    const Outcome outcome = RunLogicDecode({path.string()}, scratch);
    EXPECT_EQ(outcome.status, 3);
    EXPECT_EQ(outcome.err, "logic-decode: " + path.string() + ": cannot be read\n");
}

TEST_F(LogicDecode, ARefusedSlotStillShowsTheOtherSlotsRecords) {
    // Slot 1 lacks its required line; slot 2 decodes. The records come, the status says so.
    WriteZip(scratch / "uart.sr", {{"version", "2"},
                                   {"metadata", Metadata(1, 2, "probe1=TX\n")},
                                   {"logic-1-1", std::string(64, '\x01')}});
    const Outcome outcome = RunLogicDecode(
        {(scratch / "uart.sr").string(), "-P", "SPI", "-P", "UART:2=TX", "--format", "csv"},
        scratch);
    EXPECT_EQ(outcome.status, 12);
    EXPECT_EQ(outcome.err, "logic-decode: decoding: slot 1 SPI needs its line Takt (SCK), which is "
                           "unset (no channel is named CLK, SCK or SCLK); set Takt (SCK)=CHANNEL; "
                           "the other slots' records are shown\n");
    EXPECT_EQ(outcome.out, std::string(kCsvHeader) + "\n");
}

TEST_F(LogicDecode, ReadsAnOlderFileAsItsSamplesHoldAndSaysWhatItDropped) {
    // Nine probes counted in one-byte samples: the ninth is dropped with a warning.
    WriteZip(scratch / "wide.sr", {{"version", "1"},
                                   {"metadata", Metadata(1, 9, "probe1=TX\n")},
                                   {"logic-1", std::string(64, '\x01')}});
    const Outcome outcome = RunLogicDecode(
        {(scratch / "wide.sr").string(), "-P", "UART:2=TX", "--format", "csv"}, scratch);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "logic-decode: warning: " + (scratch / "wide.sr").string() +
                               ": the metadata counts 9 channels, its 1-byte samples hold 8: "
                               "channels 9 to 9 dropped\n");
    EXPECT_EQ(outcome.out,
              "text,type,color,channel,value,start,nLength,end,start_s,end_s,type_name,"
              "interpreter,frame\n");
}

TEST_F(LogicDecode, RecognisesASessionFileByContentRenamedAndOnStandardInput) {
    const std::string session = Capture("hello_world_8n1_9600.sr");
    if (session.empty()) {
        GTEST_SKIP() << "the real captures are not at " << kCaptures;
    }
    const Outcome named =
        RunLogicDecode({session, "-P", "UART:2=TX:3=9600", "--format", "table"}, scratch);
    ASSERT_EQ(named.status, 0) << named.err;
    fs::copy_file(session, scratch / "capture.bin");
    const Outcome renamed = RunLogicDecode(
        {(scratch / "capture.bin").string(), "-P", "UART:2=TX:3=9600", "--format", "table"},
        scratch);
    EXPECT_EQ(renamed.status, 0) << renamed.err;
    EXPECT_EQ(renamed.out, named.out);
    const Outcome piped =
        RunLogicDecode({"-", "-P", "UART:2=TX:3=9600", "--format", "table"}, scratch, session);
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, named.out);
    EXPECT_NE(named.out.find("Nr. 55 :"), std::string::npos) << "56 frames";
}

// --- output formats ---

TEST_F(LogicDecode, WritesEachFormatWithNamesSecondsAndFrames) {
    // A raw dump of two 8N1 frames at 9600 baud, ',' and '"', shown as ASCII: less than a
    // frame time of idle between them, so one burst, frame 1. Values are quoted for CSV and
    // escaped for JSON; seconds have 12 decimals at most.
    TestCapture capture = MakeCapture(8, 400, 96000);
    SetLevel(capture, 0, 0, 400, true);
    const UartFormat format{9600, 8, 1, 2};
    WriteUartFrame(capture, 0, format, 10, ',');
    WriteUartFrame(capture, 0, format, 200, '"');
    WriteWhole(scratch / "frames.bin", std::string(capture.bytes.begin(), capture.bytes.end()));
    const std::vector<std::string> arguments{(scratch / "frames.bin").string(), "--rate", "96k",
                                             "-P", "uart:darstellung=ascii:daten (rx)=1"};

    std::vector<std::string> csv = arguments;
    csv.insert(csv.end(), {"--format", "csv"});
    Outcome outcome = RunLogicDecode(csv, scratch);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out,
              std::string(kCsvHeader) +
                  "\n"
                  "4,1,1,1,\",\",10,100,109,0.000104166666,0.001135416666,DATA,UART,1\n"
                  "4,1,1,1,\"\"\"\",200,100,299,0.002083333333,0.003114583333,DATA,UART,"
                  "1\n");

    std::vector<std::string> jsonl = arguments;
    jsonl.insert(jsonl.end(), {"--format=jsonl"});
    outcome = RunLogicDecode(jsonl, scratch);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out,
              "{\"text\":4,\"type\":1,\"color\":1,\"channel\":1,\"value\":\",\",\"start\":10,"
              "\"nLength\":100,\"end\":109,\"start_s\":0.000104166666,\"end_s\":0.001135416666,"
              "\"type_name\":\"DATA\",\"interpreter\":\"UART\",\"frame\":1}\n"
              "{\"text\":4,\"type\":1,\"color\":1,\"channel\":1,\"value\":\"\\\"\",\"start\":200,"
              "\"nLength\":100,\"end\":299,\"start_s\":0.002083333333,\"end_s\":0.003114583333,"
              "\"type_name\":\"DATA\",\"interpreter\":\"UART\",\"frame\":1}\n");

    outcome = RunLogicDecode(arguments, scratch);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "        104 \xC2\xB5s  1 UART  DATA  ,\n"
                           "       2.08 ms  1 UART  DATA  \"\n");

    std::vector<std::string> frames = arguments;
    frames.insert(frames.end(), {"--frames"});
    outcome = RunLogicDecode(frames, scratch);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "     0.00010 s  1 UART  , \"\n");

    std::vector<std::string> table = arguments;
    table.insert(table.end(), {"--format", "table"});
    outcome = RunLogicDecode(table, scratch);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "Data \t\tText \tType \tColor \tKanal \tWert \tStart \tnLength\n"
                           "Nr. 0 : \t4\t1\t1\t1\t,\t10\t100\t\n"
                           "Nr. 1 : \t4\t1\t1\t1\t\"\t200\t100\t\n");
}

// The samples of a capture file, as the capture reader reads them.
std::string SamplesOf(const std::string& path) {
    std::string error;
    const TestCapture capture = ReadTestCapture(path, error);
    return std::string(capture.bytes.begin(), capture.bytes.end());
}

TEST_F(LogicDecode, FillsLinesFromChannelNamesAsUsersWriteThem) {
    // The SPI capture's samples under names as other tools write them: case, '#' and a
    // leading 'n' of active-low lines do not matter. The same records as spelled out.
    const std::string source = Capture("cc1101-burst-read.sr");
    if (source.empty()) {
        GTEST_SKIP() << "the real captures are not at " << kCaptures;
    }
    WriteZip(scratch / "renamed.sr",
             {{"version", "2"},
              {"metadata", Metadata(1, 8,
                                    "probe1=mosi\nprobe2=SCLK\nprobe3=MISO\nprobe4=GDO2\n"
                                    "probe6=CS#\n")},
              {"logic-1-1", SamplesOf(source)}});
    const std::string renamed = (scratch / "renamed.sr").string();
    const Outcome byNames = RunLogicDecode({renamed, "-P", "SPI", "--format", "csv"}, scratch);
    EXPECT_EQ(byNames.status, 0);
    EXPECT_EQ(byNames.err, "logic-decode: SPI takes channels by name: Takt (SCK)=#2 \"SCLK\", "
                           "Daten (MOSI)=#1 \"mosi\", Chip-Select (CS)=#6 \"CS#\", Daten (MISO)=#3 "
                           "\"MISO\"\n");
    const Outcome spelled =
        RunLogicDecode({renamed, "-P", "SPI:2=#2:3=#1:4=#6:8=#3", "--format", "csv"}, scratch);
    EXPECT_EQ(spelled.status, 0);
    EXPECT_EQ(spelled.err, "");
    EXPECT_EQ(byNames.out, spelled.out);
    EXPECT_EQ(std::count(byNames.out.begin(), byNames.out.end(), '\n'), 39);

    // A line set to none stays unset; a second -P of the interpreter adds nothing.
    const Outcome withoutSelect =
        RunLogicDecode({renamed, "-P", "SPI:4=0:8=0", "--format", "csv"}, scratch);
    EXPECT_EQ(withoutSelect.err, "logic-decode: SPI takes channels by name: Takt (SCK)=#2 "
                                 "\"SCLK\", Daten (MOSI)=#1 \"mosi\"\n");
}

TEST_F(LogicDecode, ShowsTheCaptureAndHintsWithoutSlots) {
    const std::string session = Capture("wii_nunchuk_init.sr");
    if (session.empty()) {
        GTEST_SKIP() << "the real captures are not at " << kCaptures;
    }
    const std::string summary = "file         " + session +
                                "\n"
                                "sample rate  1 MHz (1,000,000 samples a second)\n"
                                "samples      2,000,000 (1 byte a sample)\n"
                                "duration     2.000000 s\n"
                                "channels     8\n"
                                "  #1   SCL\n  #2   SDA\n  #3\n  #4\n  #5\n  #6\n  #7\n  #8\n";
    Outcome outcome = RunLogicDecode({session, "--show", "-P", "I2C"}, scratch);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, summary);
    EXPECT_EQ(outcome.err, "");
    outcome = RunLogicDecode({session}, scratch);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, summary);
    EXPECT_EQ(outcome.err, "logic-decode: nothing decoded without -P INTERPRETER (see --list); the "
                           "channel names suit -P I2C\n");
}

// Several files at once: the records of each as when it is decoded alone, in the order given,
// with a leading file column; a file that fails is named and the others go on.
TEST_F(LogicDecode, DecodesManyFilesAtOnceAsEachAlone) {
    const std::string session = Capture("wii_nunchuk_init.sr");
    if (session.empty()) {
        GTEST_SKIP() << "the real captures are not at " << kCaptures;
    }
    const std::string copy = (scratch / "copy.sr").string();
    fs::copy_file(session, copy);
    const Outcome alone = RunLogicDecode({session, "-P", "I2C", "--format", "csv"}, scratch);
    ASSERT_EQ(alone.status, 0);
    const std::string records = alone.out.substr(alone.out.find('\n') + 1);
    std::string expected = std::string("file,") + kCsvHeader + "\n";
    for (const std::string& file : {session, copy, session}) {
        std::istringstream lines(records);
        for (std::string line; std::getline(lines, line);) {
            expected += file + "," + line + "\n";
        }
    }
    Outcome outcome = RunLogicDecode(
        {"--jobs", "3", session, copy, session, "-P", "I2C", "--format", "csv"}, scratch);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, expected);
    EXPECT_NE(outcome.err.find("logic-decode: 3 files: 3 decoded, 0 failed; 24 records\n"),
              std::string::npos)
        << outcome.err;

    // Text under a heading a file; more than one FILE is a batch without --jobs too.
    outcome = RunLogicDecode({session, copy, "-P", "I2C"}, scratch);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out.rfind("==> " + session + " <==\n", 0), 0u) << outcome.out;
    EXPECT_NE(outcome.out.find("\n\n==> " + copy + " <==\n"), std::string::npos);
}

TEST_F(LogicDecode, NamesTheFilesThatFailAndEndsWithTheWorstStatus) {
    const std::string session = Capture("wii_nunchuk_init.sr");
    if (session.empty()) {
        GTEST_SKIP() << "the real captures are not at " << kCaptures;
    }
    const std::string missing = (scratch / "missing.sr").string();
    const std::string uart = Capture("hello_world_8n1_9600.sr");
    const Outcome outcome = RunLogicDecode(
        {"--jobs", "2", missing, session, uart, "-P", "I2C", "--format", "jsonl"}, scratch);
    EXPECT_EQ(outcome.status, 12);
    size_t lines = 0;
    std::istringstream out(outcome.out);
    for (std::string line; std::getline(out, line); ++lines) {
        EXPECT_EQ(line.rfind("{\"file\":\"" + session + "\",\"text\":1,", 0), 0u) << line;
    }
    EXPECT_EQ(lines, 8u);
    EXPECT_NE(outcome.err.find("logic-decode: " + missing + ": no such file\n"), std::string::npos)
        << outcome.err;
    EXPECT_NE(outcome.err.find("logic-decode: " + uart +
                               ": decoding: slot 1 I2C needs its line "
                               "SCL"),
              std::string::npos);
    EXPECT_NE(outcome.err.find("logic-decode: 3 files: 1 decoded, 2 failed; 8 records (worst "
                               "status 12)\n"),
              std::string::npos);
}

TEST_F(LogicDecode, SummarizesFramesAndTransactions) {
    struct FramesCase {
        const char* file;
        const char* slot;
        const char* frames;
    };
    const FramesCase cases[] = {
        {"wii_nunchuk_init.sr", "I2C", "    0.645807 s  1 I2C  W 0x52  40 00  [A A A]\n"},
        {"mcp2515dm-bm-125kbits_msg_222_5bytes.sr", "CAN",
         "   0.5944508 s  1 CAN  ID 0x222  DLC 5  00 11 22 33 44  CRC 0x66DA  ACK\n"
         "   1.4748455 s  1 CAN  ID 0x222  DLC 5  00 11 22 33 44  CRC 0x66DA  ACK\n"
         "   2.0831240 s  1 CAN  ID 0x222  DLC 5  00 11 22 33 44  CRC 0x66DA  ACK\n"},
        {"rxtx_overlapped.sr", "UART:Baudrate=115200",
         "   0.0000290 s  1 UART  7E 00 10 20 01 C0 A8 B0 1F 9A\n"
         "   0.0002500 s  1 UART  7E 00 03 89 01 00 75\n"},
    };
    for (const FramesCase& c : cases) {
        const std::string session = Capture(c.file);
        if (session.empty()) {
            GTEST_SKIP() << "the real captures are not at " << kCaptures;
        }
        const Outcome outcome = RunLogicDecode({session, "-P", c.slot, "--frames"}, scratch);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.out, c.frames) << c.file;
    }
}

TEST_F(LogicDecode, WritesAPageThatKeepsTheCapturesTextsOutOfItsMarkup) {
    // Channel names are outside input: markup in them must reach the page only as data.
    const std::string hostile = "</script><img src=x onerror=alert(1)>";
    WriteZip(scratch / "names.sr",
             {{"version", "2"},
              {"metadata", Metadata(1, 2, "probe1=" + hostile + "\n")},
              {"logic-1-1", std::string(64, '\x01') + std::string(64, '\0')}});
    const fs::path page = scratch / "page.html";
    const Outcome outcome = RunLogicDecode(
        {(scratch / "names.sr").string(), "-P", "Parallel:D0=#1", "--html", page.string()},
        scratch);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "") << "records go to standard output only with --format";
    const std::string html = ReadWhole(page);
    EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_EQ(html.find(hostile), std::string::npos);
    EXPECT_EQ(html.find("<img"), std::string::npos);
    EXPECT_EQ(html.find("://"), std::string::npos) << "the page loads nothing from a network";
    EXPECT_EQ(html.find(" src="), std::string::npos);
    EXPECT_NE(html.find("default-src 'none'"), std::string::npos);
    EXPECT_NE(html.find("id=\"data-records\""), std::string::npos);
}

TEST_F(LogicDecode, ListsTheCatalogueAndHelps) {
    Outcome outcome = RunLogicDecode({"--list"}, scratch);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_NE(outcome.out.find("6 UART\n  1 Darstellung (choice): 1=Hex, 2=Dez, 3=Bin, 4=ASCII\n"
                               "  2 Daten (RX) (channel)\n"),
              std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find("  2 Takt (channel/choice): 1=steigend, 2=fallend, 3=beide\n"),
              std::string::npos);
    EXPECT_NE(outcome.out.find("  4 Datenbitrate (number): Bit/s der FD-Datenphase (BRS), 0=keine, "
                               "bis 20000000\n"),
              std::string::npos);
    outcome = RunLogicDecode({"--help"}, scratch);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out.rfind("Usage: logic-decode [OPTIONS] FILE...\n", 0), 0u);
    EXPECT_EQ(outcome.err, "");
}

// --- real captures: the records the library gives for the same capture and set-up ---

struct ParameterCall {
    uint32_t interpreter;
    uint32_t parameter;
    uint32_t channel; // 1-based
    uint32_t selection;
};

struct RealCaptureCase {
    const char* name;
    const char* file;
    std::vector<std::string> slots;        // the -P options
    std::vector<uint32_t> interpreters;    // what each slot runs
    std::vector<ParameterCall> parameters; // the set-up the options mean
    size_t expectedRecords;
    const char* expectedStart; // the first values
};

void PrintTo(const RealCaptureCase& c, std::ostream* out) {
    *out << c.name;
}

class LogicDecodeRealCapture : public LogicDecode,
                               public ::testing::WithParamInterface<RealCaptureCase> {};

std::vector<std::string> SplitCsvLine(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            fields.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

TEST_P(LogicDecodeRealCapture, PrintsTheLibrarysRecords) {
    const RealCaptureCase& c = GetParam();
    const std::string session = Capture(c.file);
    if (session.empty()) {
        GTEST_SKIP() << "the real captures are not at " << kCaptures
                     << " (set LOGIC_DECODE_CAPTURES_DIR when configuring)";
    }
    std::vector<std::string> arguments{session, "--format", "csv"};
    for (const std::string& slot : c.slots) {
        arguments.insert(arguments.end(), {"-P", slot});
    }
    const Outcome outcome = RunLogicDecode(arguments, scratch);
    ASSERT_EQ(outcome.status, 0) << outcome.err;

    // The expected records: the capture reader reads the capture, the library decodes it in
    // this process with the set-up written out as numbers.
    std::string error;
    const TestCapture capture = ReadTestCapture(session, error);
    ASSERT_EQ(error, "");
    ResetLibrary();
    for (const ParameterCall& call : c.parameters) {
        ASSERT_EQ(QUOR_EXP_setConfiguration(call.interpreter, call.parameter, call.channel,
                                            call.selection),
                  QUOR_OK);
    }
    for (size_t slot = 0; slot < c.interpreters.size(); ++slot) {
        const uint32_t number = static_cast<uint32_t>(slot + 1);
        ASSERT_EQ(QUOR_EXP_setInterpreter(c.interpreters[slot], number, number), QUOR_OK);
    }
    const Interpretation expected = Interpret(capture);
    ResetLibrary();
    ASSERT_EQ(expected.result, QUOR_OK);
    EXPECT_EQ(expected.records.size(), c.expectedRecords);

    std::istringstream lines(outcome.out);
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, kCsvHeader);
    std::string first;
    size_t count = 0;
    for (; std::getline(lines, line); ++count) {
        ASSERT_LT(count, expected.records.size()) << "more records than the library's";
        const DecodedRecord& record = expected.records[count];
        const std::vector<std::string> expectedFields{std::to_string(record.text),
                                                      std::to_string(record.type),
                                                      std::to_string(record.color),
                                                      std::to_string(record.channel),
                                                      ValueOf(record),
                                                      std::to_string(StartOf(record)),
                                                      std::to_string(LengthOf(record))};
        std::vector<std::string> fields = SplitCsvLine(line);
        ASSERT_EQ(fields.size(), 13u) << line;
        const std::vector<std::string> addedFields{
            std::to_string(StartOf(record) + LengthOf(record) - 1),
            fields[8],
            fields[9],
            quor_record_type_name(record.type),
            quor_interpreter_name(c.interpreters[record.color - 1]),
            fields[12]};
        EXPECT_EQ(std::vector<std::string>(fields.begin() + 7, fields.end()), addedFields) << line;
        fields.resize(7);
        ASSERT_EQ(fields, expectedFields) << "record " << count << ": " << line;
        if (first.size() < std::string(c.expectedStart).size()) {
            if (!first.empty()) {
                first.push_back(' ');
            }
            first.append(ValueOf(record));
        }
    }
    EXPECT_EQ(count, expected.records.size());
    EXPECT_EQ(first, c.expectedStart);
}

INSTANTIATE_TEST_SUITE_P(
    Captures, LogicDecodeRealCapture,
    ::testing::Values(RealCaptureCase{"HelloWorld8N1At9600",
                                      "hello_world_8n1_9600.sr",
                                      {"UART:2=TX:3=9600"},
                                      {6},
                                      {{6, 2, 1, 0}, {6, 3, 0, 7}},
                                      56,
                                      "48 65 6C 6C 6F"},
                      RealCaptureCase{"HelloWorld8O1At115200ByNames",
                                      "hello_world_8o1_115200.sr",
                                      {"uart:Daten (RX)=tx:Baudrate=115200:Paritaet=ungerade"},
                                      {6},
                                      {{6, 2, 1, 0}, {6, 3, 0, 12}, {6, 5, 0, 2}},
                                      56,
                                      "48 65 6C 6C 6F"},
                      RealCaptureCase{"RxTxOverlappedTwoLinesOneSlot",
                                      "rxtx_overlapped.sr",
                                      {"6:2=RX:7=TX:3=115200"},
                                      {6},
                                      {{6, 2, 4, 0}, {6, 7, 5, 0}, {6, 3, 0, 12}},
                                      17,
                                      "7E 00 10 7E 20"},
                      // Its channels are named "0", "1", "2": #N is the N-th channel.
                      RealCaptureCase{"SpiCountMsbByPositions",
                                      "spi-count-msb.sr",
                                      {"SPI:2=#1:3=#3:4=#2"},
                                      {5},
                                      {{5, 2, 1, 0}, {5, 3, 3, 0}, {5, 4, 2, 0}},
                                      256,
                                      "00 01 02 03"},
                      RealCaptureCase{"Cc1101BurstReadMosiAndMiso",
                                      "cc1101-burst-read.sr",
                                      {"SPI:Takt (SCK)=CLK:Daten (MOSI)=MOSI:Daten (MISO)=MISO:"
                                       "Chip-Select (CS)=CS"},
                                      {5},
                                      {{5, 2, 2, 0}, {5, 3, 1, 0}, {5, 8, 3, 0}, {5, 4, 6, 0}},
                                      38,
                                      "FB 0D 00 0D"},
                      RealCaptureCase{"CanFdDataBitrateWithUnits",
                                      "can_fd_ext_brs_64.sr",
                                      {"CAN:RX=CAN_L:Bitrate=1M:Datenbitrate=2M"},
                                      {4},
                                      {{4, 2, 1, 0}, {4, 3, 0, 9}, {4, 4, 0, 2000000}},
                                      69,
                                      "00000042 FD BRS F 00"},
                      RealCaptureCase{"CanFdDataBitrateInBitsPerSecond",
                                      "can_fd_ext_brs_64.sr",
                                      {"4:2=1:3=9:4=2000000"},
                                      {4},
                                      {{4, 2, 1, 0}, {4, 3, 0, 9}, {4, 4, 0, 2000000}},
                                      69,
                                      "00000042 FD BRS F 00"},
                      RealCaptureCase{"TwoSlotsOfOneInterpreter",
                                      "hello_world_8n1_9600.sr",
                                      {"UART:2=TX", "UART:2=TX:Baudrate=9600"},
                                      {6, 6},
                                      {{6, 2, 1, 0}, {6, 3, 0, 7}},
                                      112,
                                      "48 48 65 65"},
                      // No channel given: the lines are filled from the channel names.
                      RealCaptureCase{"I2cByChannelNames",
                                      "wii_nunchuk_init.sr",
                                      {"I2C"},
                                      {2},
                                      {{2, 2, 1, 0}, {2, 3, 2, 0}},
                                      8,
                                      "S 52 A 40"},
                      RealCaptureCase{"SpiByChannelNames",
                                      "cc1101-burst-read.sr",
                                      {"SPI"},
                                      {5},
                                      {{5, 2, 2, 0}, {5, 3, 1, 0}, {5, 8, 3, 0}, {5, 4, 6, 0}},
                                      38,
                                      "FB 0D 00 0D"},
                      RealCaptureCase{"CanByChannelName",
                                      "mcp2515dm-bm-125kbits_msg_222_5bytes.sr",
                                      {"CAN"},
                                      {4},
                                      {{4, 2, 3, 0}},
                                      27,
                                      "222 5 00 11"},
                      RealCaptureCase{"UartSingleTxLineByName",
                                      "hello_world_8n1_9600.sr",
                                      {"UART"},
                                      {6},
                                      {{6, 2, 1, 0}},
                                      56,
                                      "48 65 6C 6C 6F"}),
    [](const ::testing::TestParamInfo<RealCaptureCase>& info) { return info.param.name; });

} // namespace
