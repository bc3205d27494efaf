#include "app/network/host_resolver.h"

#include "tests/support/run_loop.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace lumvale;

namespace {

TEST(SystemHostResolver, ResolvesLocalhostAndFailsForAReservedName) {
    SystemHostResolver resolver;
    const std::vector<std::string> local = test::await(resolver.lookup("localhost"));
    EXPECT_TRUE(std::find(local.begin(), local.end(), "127.0.0.1") != local.end() ||
                std::find(local.begin(), local.end(), "::1") != local.end());

    // The ".invalid" domain never resolves.
    EXPECT_THROW(test::await(resolver.lookup("no-such-host.invalid")), HostLookupException);
}

}  // namespace
