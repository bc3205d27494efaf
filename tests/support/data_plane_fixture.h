#pragma once
// The data plane under the stand-ins for a test (standins/data_plane/data_plane_stand.h).
//
// Without root, namespaces, /dev/net/tun or the engine the test is skipped
// naming what is missing; with LUMVALE_REQUIRE_DATA_PLANE=1 (scripts/test.sh
// sets it) that is a failure instead, so CI never passes by skipping.
//
// Sockets a test makes in the client namespace come from inside a
// ScopedNamespaceEntry on the test's thread (the namespace is per thread).
#include "standins/data_plane/data_plane_stand.h"
#include "tests/support/required_condition.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace test {

// The text of the file at `path`, empty when it cannot be read: a namespace's
// resolver file, or /etc/resolv.conf as a thread sees it.
inline std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Skips the calling test, or fails it where the data plane is required, when
// this machine cannot run the data plane. The caller returns when
// `IsSkipped() || HasFailure()`.
inline void skipWithoutDataPlane() {
    if (const auto missing = lumvale::standin::dataPlaneUnavailable()) {
        skipUnlessRequired("LUMVALE_REQUIRE_DATA_PLANE", *missing);
    }
}

class DataPlaneFixture : public ::testing::Test, protected lumvale::standin::DataPlaneStand {
public:
    void SetUp() override {
        skipWithoutDataPlane();
        if (IsSkipped() || HasFailure()) return;
        setUp();
    }
    void TearDown() override { tearDown(); }

    // Starts the engine stand-in without an application to connect to.
    void start(const std::string& text) { ASSERT_NO_THROW(startEngine(text)); }
};

}  // namespace test
