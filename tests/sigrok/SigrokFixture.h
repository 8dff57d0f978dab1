// The fixture of every comparison with sigrok-cli: a scratch folder per test and a library
// set back to its defaults. Without sigrok-cli the tests skip and say why; in CI (CI=true)
// they fail instead, since there the comparisons must run.
#pragma once

#include "SigrokSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

inline bool RunningInCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::strcmp(ci, "true") == 0;
}

// Base is ::testing::Test or a ::testing::TestWithParam.
template <typename Base> class SigrokFixtureOf : public Base {
  protected:
    void SetUp() override {
        const std::string reason = SigrokUnavailableReason();
        if (!reason.empty()) {
            if (RunningInCi()) {
                FAIL() << reason << " (CI=true: sigrok-cli must be installed)";
            }
            GTEST_SKIP() << reason;
        }
        scratch = MakeScratchDirectory();
        ResetLibrary();
    }
    void TearDown() override {
        if (!scratch.empty()) {
            RemoveScratchDirectory(scratch);
        }
        ResetLibrary();
    }

    // Writes `capture` as a session file with channel names `names` and decodes it with
    // sigrok-cli.
    std::vector<Annotation> Sigrok(const TestCapture& capture,
                                   const std::vector<std::string>& names,
                                   const std::string& decoder, const std::string& annotations) {
        const std::filesystem::path session = scratch / "capture.sr";
        WriteSessionFile(session, capture, names);
        std::string error;
        std::vector<Annotation> result =
            DecodeWithSigrok(session, scratch, decoder, annotations, error);
        EXPECT_EQ(error, "");
        return result;
    }

    std::filesystem::path scratch;
};

using SigrokFixture = SigrokFixtureOf<::testing::Test>;
