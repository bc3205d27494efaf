#pragma once
// What a test does when the machine cannot set up its condition: it is skipped,
// naming what is missing, unless the environment variable that names the
// condition is "1" (scripts/test.sh sets those that CI must never skip); then
// it fails instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace test {

// The caller returns after this; the test is then skipped or failed.
inline void skipUnlessRequired(const char* variable, const std::string& missing) {
    const char* required = std::getenv(variable);
    if (required != nullptr && std::string(required) == "1") GTEST_FAIL() << missing << " (" << variable << "=1)";
    GTEST_SKIP() << missing;
}

}  // namespace test
