// Every catalogued interpreter has what the README's "Adding an interpreter" asks beside its
// own file: tests here, a line writer, a benchmark capture and a fuzz seed. The table below
// lists each interpreter by the identifier its files are named with; one missing from it
// fails the first test, and then each place the table points at is checked.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct CoveredInterpreter {
    const char* name;       // as the catalogue gives it
    const char* identifier; // <Id>DecoderTest.cpp, the <Id>... test suites, <Id>Lines.h
    // ProtocolBenchmark times it on bench/<Id>Captures.cpp; else SpiUartBenchmark on its
    // Dense<Id>Capture (and InterpretationBenchmark on the dense capture of both).
    bool protocolBenchmark;
};

// In catalogue order.
const CoveredInterpreter kCovered[] = {
    {"Parallel", "Parallel", true}, {"I2C", "I2c", true},  {"1-Wire", "OneWire", true},
    {"CAN", "Can", true},           {"SPI", "Spi", false}, {"UART", "Uart", false},
};

const fs::path kSource = LOGIC_DECODER_SOURCE_DIR;

std::string FileText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(Coverage, EveryCataloguedInterpreterIsInTheTable) {
    const int32_t count = QUOR_EXP_GetInterpreterNames(0, nullptr, 0);
    ASSERT_EQ(count, static_cast<int32_t>(std::size(kCovered)))
        << "add the new interpreter to kCovered in " << __FILE__;
    for (int32_t number = 1; number <= count; ++number) {
        char name[100];
        ASSERT_EQ(QUOR_EXP_GetInterpreterNames(static_cast<uint32_t>(number), name, sizeof name),
                  QUOR_OK);
        EXPECT_STREQ(name, kCovered[number - 1].name) << "interpreter " << number;
    }
}

TEST(Coverage, EveryInterpreterHasItsTestsAndLineWriter) {
    const testing::UnitTest& tests = *testing::UnitTest::GetInstance();
    for (const CoveredInterpreter& covered : kCovered) {
        SCOPED_TRACE(covered.name);
        const std::string id = covered.identifier;
        EXPECT_TRUE(fs::exists(kSource / "tests/interpreters" / (id + "DecoderTest.cpp")));
        EXPECT_TRUE(fs::exists(kSource / "tests/support" / (id + "Lines.h")));
        // Suites are named after the interpreter, parameterised ones behind a prefix.
        bool suite = false;
        for (int i = 0; i < tests.total_test_suite_count() && !suite; ++i) {
            const std::string suiteName = tests.GetTestSuite(i)->name();
            suite = suiteName.rfind(id, 0) == 0 || suiteName.find("/" + id) != std::string::npos;
        }
        EXPECT_TRUE(suite) << "no test suite named " << id << "...";
    }
}

TEST(Coverage, EveryInterpreterHasABenchmarkCapture) {
    const std::string benchmark = FileText(kSource / "bench/ProtocolBenchmark.cpp");
    for (const CoveredInterpreter& covered : kCovered) {
        SCOPED_TRACE(covered.name);
        const std::string captures = std::string(covered.identifier) + "Captures";
        if (covered.protocolBenchmark) {
            EXPECT_TRUE(fs::exists(kSource / "bench" / (captures + ".cpp")));
            EXPECT_NE(benchmark.find(captures + "()"), std::string::npos)
                << "ProtocolBenchmark.cpp does not time " << captures;
        } else {
            const std::string dense = "Dense" + std::string(covered.identifier) + "Capture()";
            EXPECT_NE(FileText(kSource / "bench/SpiUartBenchmark.cpp").find(dense),
                      std::string::npos)
                << "SpiUartBenchmark.cpp does not time " << dense;
        }
    }
}

// A fuzz_decoders seed names its slots' interpreters after its capture's shape and rate
// (FuzzDecoders.cpp): slot count - 1 at byte 6, then interpreter - 1 and a colour a slot.
TEST(Coverage, EveryInterpreterHasAFuzzSeed) {
    std::set<uint32_t> seeded;
    for (const fs::directory_entry& seed :
         fs::directory_iterator(kSource / "fuzz/corpus/fuzz_decoders")) {
        const std::string bytes = FileText(seed.path());
        if (bytes.size() < 8) {
            continue;
        }
        const uint32_t slots = 1 + static_cast<uint8_t>(bytes[6]) % 3;
        for (uint32_t slot = 0; slot < slots && 7 + 2 * slot < bytes.size(); ++slot) {
            seeded.insert(1 + static_cast<uint8_t>(bytes[7 + 2 * slot]) % std::size(kCovered));
        }
    }
    for (uint32_t number = 1; number <= std::size(kCovered); ++number) {
        EXPECT_EQ(seeded.count(number), 1u)
            << kCovered[number - 1].name << " has no seed: add its real capture to "
            << "fuzz/MakeSeeds.cpp and write the corpus again (README, Fuzzing)";
    }
}

} // namespace
