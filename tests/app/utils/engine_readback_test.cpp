/*
 * Checks how key=value text read back from an engine is parsed. One function splits it into
 * trimmed pairs, the other picks out the first error number that is not zero. Both work on plain
 * strings, so no engine has to run.
 */
#include "app/utils/engine_readback.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>

using namespace lumvale;

namespace {

struct ErrnoCase {
    const char* name;
    const char* text;
    std::optional<std::string> code;
};

class RuntimeErrorCode : public ::testing::TestWithParam<ErrnoCase> {};

TEST_P(RuntimeErrorCode, IsTheFirstNonZeroErrnoNumber) {
    EXPECT_EQ(runtimeErrorCode(GetParam().text), GetParam().code);
}

// Zero in any spelling means no error, and a value that is not all digits, such as -1, is passed
// over. The key has to match as a whole.
INSTANTIATE_TEST_SUITE_P(
    Lines, RuntimeErrorCode,
    ::testing::Values(ErrnoCase{"none", "public_key=abc\nrx_bytes=1\n", std::nullopt},
                      ErrnoCase{"zero", "public_key=abc\nerrno=0\n", std::nullopt},
                      ErrnoCase{"zero with leading zeros", "errno=000\n", std::nullopt},
                      ErrnoCase{"zero with blanks", "  errno = 0 \r\n", std::nullopt},
                      ErrnoCase{"an error", "errno=5\n", "5"},
                      ErrnoCase{"leading zeros dropped", "errno=0012\n", "12"},
                      ErrnoCase{"blanks around", " errno= 22\r\n", "22"},
                      ErrnoCase{"not a number", "errno=busy\nerrno=-1\n", std::nullopt},
                      ErrnoCase{"the first error counts", "errno=0\nerrno=7\nerrno=9\n", "7"},
                      ErrnoCase{"another key ending in errno", "last_errno=3\n", std::nullopt}),
    [](const ::testing::TestParamInfo<ErrnoCase>& info) {
        // GoogleTest allows only letters, digits and underscores in these names. The cast is
        // needed because isalnum is undefined for negative char values.
        std::string name = info.param.name;
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    });

TEST(EngineReadbackLines, TrimsKeysAndValuesAndSkipsLinesWithoutAKey) {
    const auto lines = engineReadbackLines(" public_key = abc \r\n=orphan\nno equals\nallowed_ip=10.0.0.0/8\n");
    // Two of the four lines are skipped, one with an empty key and one without an equals sign. The
    // assertion stops the test before the indexing below.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].key, "public_key");
    EXPECT_EQ(lines[0].value, "abc");
    EXPECT_EQ(lines[1].key, "allowed_ip");
    EXPECT_EQ(lines[1].value, "10.0.0.0/8");
}

}  // namespace
