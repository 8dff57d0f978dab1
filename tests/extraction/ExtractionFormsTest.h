// Running a test once for each form of the extraction's steps: the test runs with the library
// set to that form and is skipped where this build or processor lacks it.
#pragma once

#include "Edges.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

// GoogleTest prints the parameter of a failing test by its name.
inline void PrintTo(ExtractionForms forms, std::ostream* out) {
    *out << ExtractionFormsName(forms);
}

inline constexpr ExtractionForms kEveryExtractionForm[] = {kFormsPortable, kFormsSse2, kFormsSsse3,
                                                           kFormsAvx512};

// Sets the library to `forms` and answers true, or sets the best forms there are and answers
// false where the machine lacks them.
inline bool UseExtractionForms(ExtractionForms forms) {
    if (SetExtractionForms(forms) == forms) {
        return true;
    }
    SetExtractionForms(BestExtractionForms());
    return false;
}

// A fixture whose parameter is the forms alone.
class ExtractionFormsTest : public ::testing::TestWithParam<ExtractionForms> {
  protected:
    void SetUp() override {
        if (!UseExtractionForms(GetParam())) {
            GTEST_SKIP() << "this build or processor lacks the " << ExtractionFormsName(GetParam())
                         << " forms";
        }
    }
    void TearDown() override { SetExtractionForms(BestExtractionForms()); }
};

inline std::string ExtractionFormsTestName(const ::testing::TestParamInfo<ExtractionForms>& info) {
    return ExtractionFormsName(info.param);
}

// Instantiates the tests of `suite`, an alias of ExtractionFormsTest, for every form.
#define INSTANTIATE_EXTRACTION_FORMS(suite)                                                        \
    INSTANTIATE_TEST_SUITE_P(Forms, suite, ::testing::ValuesIn(kEveryExtractionForm),              \
                             ExtractionFormsTestName)
