// Running a test once for each form of the extraction's steps: the test extracts in that form
// and is skipped where this build or processor lacks it.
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

// Whether this build and processor run `forms`.
inline bool RunsExtractionForms(ExtractionForms forms) {
    return forms <= BestExtractionForms();
}

// A fixture whose parameter is the forms alone, which its tests pass to the extraction.
class ExtractionFormsTest : public ::testing::TestWithParam<ExtractionForms> {
  protected:
    void SetUp() override {
        if (!RunsExtractionForms(GetParam())) {
            GTEST_SKIP() << "this build or processor lacks the " << ExtractionFormsName(GetParam())
                         << " forms";
        }
    }
};

inline std::string ExtractionFormsTestName(const ::testing::TestParamInfo<ExtractionForms>& info) {
    return ExtractionFormsName(info.param);
}

// Instantiates the tests of `suite`, an alias of ExtractionFormsTest, for every form.
#define INSTANTIATE_EXTRACTION_FORMS(suite)                                                        \
    INSTANTIATE_TEST_SUITE_P(Forms, suite, ::testing::ValuesIn(kEveryExtractionForm),              \
                             ExtractionFormsTestName)
