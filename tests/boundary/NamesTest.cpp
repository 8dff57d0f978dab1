// The public header's names: every record type it declares has its name, and every
// interpreter its catalogue name, so that a type or interpreter added without one fails here.
#include "DecoderLibrary.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct DeclaredRecordType {
    const char* suffix; // of its QUOR_RECORD_ constant
    uint32_t value;
};

// Read from the header by CMake (tests/dll/CMakeLists.txt) at every change of it.
constexpr DeclaredRecordType kDeclaredRecordTypes[] = {
#include "DeclaredRecordTypes.inc"
};

TEST(Names, EveryRecordTypeTheHeaderDeclaresHasItsName) {
    ASSERT_GT(std::size(kDeclaredRecordTypes), 20u);
    for (const DeclaredRecordType& type : kDeclaredRecordTypes) {
        SCOPED_TRACE(type.suffix);
        ASSERT_NE(quor_record_type_name(type.value), nullptr);
        EXPECT_EQ(std::string(quor_record_type_name(type.value)), type.suffix);
    }
    for (const uint32_t unnamed : {0u, 255u, 1000u}) {
        EXPECT_EQ(quor_record_type_name(unnamed), nullptr);
    }
}

TEST(Names, EveryCataloguedInterpreterHasItsCatalogueName) {
    const int32_t count = QUOR_EXP_GetInterpreterNames(0, nullptr, 0);
    ASSERT_EQ(count + 1, QUOR_INTERPRETER_NAME_LIMIT);
    for (uint32_t i = 1; i <= static_cast<uint32_t>(count); ++i) {
        char name[100];
        ASSERT_EQ(QUOR_EXP_GetInterpreterNames(i, name, sizeof name), QUOR_OK);
        ASSERT_NE(quor_interpreter_name(i), nullptr);
        EXPECT_STREQ(quor_interpreter_name(i), name);
    }
    EXPECT_STREQ(quor_interpreter_name(QUOR_INTERPRETER_ONE_WIRE), "1-Wire");
    EXPECT_STREQ(quor_interpreter_name(QUOR_INTERPRETER_UART), "UART");
    EXPECT_EQ(quor_interpreter_name(0), nullptr);
    EXPECT_EQ(quor_interpreter_name(QUOR_INTERPRETER_NAME_LIMIT), nullptr);
}

} // namespace
