// The catalogue through the exported functions: names, parameters and choices as
// Test/decoder/DecoderLibrary.h gives them, truncation into callers' buffers, the version.
#include "DecoderLibrary.h"
#include "ExpectedCatalogue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

constexpr uint32_t kTextSize = 100;

TEST(Catalogue, ListsEveryInterpreterAndParameterAsDesigned) {
    const auto& expected = ExpectedCatalogue();
    ASSERT_EQ(QUOR_EXP_GetInterpreterNames(0, nullptr, 0), static_cast<int32_t>(expected.size()));
    for (uint32_t i = 1; i <= expected.size(); ++i) {
        const ExpectedInterpreter& interpreter = expected[i - 1];
        SCOPED_TRACE(interpreter.name);
        char name[kTextSize];
        ASSERT_EQ(QUOR_EXP_GetInterpreterNames(i, name, kTextSize), QUOR_OK);
        EXPECT_STREQ(name, interpreter.name);
        ASSERT_EQ(QUOR_EXP_GetConfigurationInfo(i, 0, nullptr, 0, nullptr, 0),
                  static_cast<int32_t>(interpreter.parameters.size()));
        for (uint32_t p = 1; p <= interpreter.parameters.size(); ++p) {
            const ExpectedParameter& parameter = interpreter.parameters[p - 1];
            SCOPED_TRACE(parameter.name);
            char parameterName[kTextSize];
            char text[kTextSize] = "untouched";
            ASSERT_EQ(
                QUOR_EXP_GetConfigurationInfo(i, p, parameterName, kTextSize, text, kTextSize),
                parameter.kind);
            EXPECT_STREQ(parameterName, parameter.name);
            EXPECT_STREQ(text, parameter.choices != nullptr ? parameter.choices : "untouched");
            EXPECT_LT(std::strlen(parameterName), kTextSize);
            EXPECT_LT(std::strlen(text), kTextSize);
        }
    }
}

TEST(Catalogue, UnknownNumbersAnswerZeroCountsAndKinds) {
    const uint32_t unknown = static_cast<uint32_t>(ExpectedCatalogue().size()) + 1;
    char name[kTextSize] = "untouched";
    char text[kTextSize] = "untouched";
    EXPECT_EQ(QUOR_EXP_GetConfigurationInfo(0, 0, nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(QUOR_EXP_GetConfigurationInfo(unknown, 0, nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(QUOR_EXP_GetConfigurationInfo(0xFFFFFFFFu, 1, name, kTextSize, text, kTextSize), 0);
    EXPECT_EQ(QUOR_EXP_GetConfigurationInfo(5, 9, name, kTextSize, text, kTextSize), 0);
    EXPECT_EQ(QUOR_EXP_GetConfigurationInfo(5, 0xFFFFFFFFu, name, kTextSize, text, kTextSize), 0);
    EXPECT_EQ(QUOR_EXP_GetInterpreterNames(unknown, name, kTextSize), QUOR_ERR_OUT_OF_RANGE);
    EXPECT_STREQ(name, "untouched");
    EXPECT_STREQ(text, "untouched");
    // A kind is answered even when the caller wants no texts.
    EXPECT_EQ(QUOR_EXP_GetConfigurationInfo(6, 3, nullptr, 0, nullptr, 0), 2);
}

TEST(Catalogue, TextsAreTruncatedAndAlwaysTerminatedWithinTheGivenSize) {
    struct Case {
        uint32_t size;
        std::string expected;
    };
    const Case cases[] = {{1, ""}, {2, "P"}, {8, "Paralle"}, {9, "Parallel"}, {100, "Parallel"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::string buffer(c.size + 8, '#');
        ASSERT_EQ(QUOR_EXP_GetInterpreterNames(1, buffer.data(), c.size), QUOR_OK);
        EXPECT_EQ(std::string(buffer.c_str()), c.expected);
        EXPECT_EQ(buffer.substr(c.size), std::string(8, '#')) << "wrote past the size";

        std::string name(c.size + 8, '#');
        std::string text(c.size + 8, '#');
        ASSERT_EQ(QUOR_EXP_GetConfigurationInfo(6, 3, name.data(), c.size, text.data(), c.size), 2);
        EXPECT_EQ(std::string(name.c_str()), std::string("Baudrate").substr(0, c.size - 1));
        EXPECT_EQ(std::string(text.c_str()),
                  std::string(ExpectedCatalogue()[5].parameters[2].choices).substr(0, c.size - 1));
        EXPECT_EQ(name.substr(c.size), std::string(8, '#'));
        EXPECT_EQ(text.substr(c.size), std::string(8, '#'));
    }
}

TEST(Catalogue, SizeZeroOrNullBufferWritesNothing) {
    char name[4] = "###";
    char text[4] = "###";
    EXPECT_EQ(QUOR_EXP_GetInterpreterNames(1, name, 0), QUOR_ERR_MISSING_BUFFER);
    EXPECT_EQ(QUOR_EXP_GetInterpreterNames(1, nullptr, 100), QUOR_ERR_MISSING_BUFFER);
    EXPECT_EQ(QUOR_EXP_GetConfigurationInfo(6, 3, name, 0, text, 0), 2);
    EXPECT_STREQ(name, "###");
    EXPECT_STREQ(text, "###");
}

// The project's version reaches the function and the headers' macro alike.
TEST(Catalogue, VersionComesFromTheProjectVersion) {
    const uint32_t version = QUOR_EXP_GetDLLVersion();
    EXPECT_EQ(version, PROJECT_VERSION_MAJOR * 10000u + PROJECT_VERSION_MINOR * 100u +
                           PROJECT_VERSION_PATCH);
    EXPECT_EQ(version, uint32_t{QUOR_VERSION});
    static_assert(QUOR_VERSION_MAJOR == PROJECT_VERSION_MAJOR &&
                  QUOR_VERSION_MINOR == PROJECT_VERSION_MINOR &&
                  QUOR_VERSION_PATCH == PROJECT_VERSION_PATCH);
}

} // namespace
