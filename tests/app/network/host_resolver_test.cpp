#include "app/network/host_resolver.h"

#include "tests/support/run_loop.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>
#include <memory>
#include <optional>

using namespace lumvale;

namespace {

struct LiteralRow {
    const char* name;
    const char* host;
    // What answers at once; none for a host the system looks up.
    std::optional<std::vector<std::string>> answer;
};

class SystemHostResolverLiteral : public ::testing::TestWithParam<LiteralRow> {};

// An address answers itself before the caller's loop turns even once: no query
// of any kind, forward or reverse, leaves the process. A name still waits for
// the system's answer.
TEST_P(SystemHostResolverLiteral, AnswersAnAddressAtOnceAndLooksUpANameAsBefore) {
    SystemHostResolver resolver;
    const base::Future<std::vector<std::string>> answer = resolver.lookup(GetParam().host);
    if (GetParam().answer) {
        ASSERT_TRUE(answer.isCompleted());
        EXPECT_EQ(answer.result(), *GetParam().answer);
        return;
    }
    EXPECT_FALSE(answer.isCompleted());
    const std::vector<std::string> local = test::await(answer);
    EXPECT_TRUE(std::find(local.begin(), local.end(), "127.0.0.1") != local.end() ||
                std::find(local.begin(), local.end(), "::1") != local.end());
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, SystemHostResolverLiteral,
    ::testing::Values(LiteralRow{"Ipv4", "198.18.0.2", std::vector<std::string>{"198.18.0.2"}},
                      LiteralRow{"Ipv6InCanonicalText", "2001:DB8:0:0::1", std::vector<std::string>{"2001:db8::1"}},
                      LiteralRow{"BracketedIpv6", "[2001:db8::1]", std::vector<std::string>{"2001:db8::1"}},
                      LiteralRow{"ScopedIpv6", "fe80::1%lo", std::vector<std::string>{"fe80::1%lo"}},
                      LiteralRow{"BracketedScopedIpv6", "[fe80::1%lo]", std::vector<std::string>{"fe80::1%lo"}},
                      LiteralRow{"Name", "localhost", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// A name with a label longer than DNS allows (63 octets): no query can carry it, so no
// resolver, search domain or wildcard record of the machine answers it.
const std::string kUnresolvableName = std::string(64, 'n') + ".invalid";

TEST(SystemHostResolver, ResolvesLocalhostAndFailsForANameNoResolverCanBeAsked) {
    SystemHostResolver resolver;
    const std::vector<std::string> local = test::await(resolver.lookup("localhost"));
    EXPECT_TRUE(std::find(local.begin(), local.end(), "127.0.0.1") != local.end() ||
                std::find(local.begin(), local.end(), "::1") != local.end());

    EXPECT_THROW(test::await(resolver.lookup(kUnresolvableName)), HostLookupException);
}

// A worker thread may end before its lookup answers: what waited for the answer
// goes with the thread (the process's leak check at exit would report it).
TEST(SystemHostResolver, ALookupWhoseThreadEndsFirstLeavesNothingBehind) {
    SystemHostResolver resolver;
    for (const std::string& host : {std::string("localhost"), kUnresolvableName}) {
        std::unique_ptr<QThread> thread(QThread::create([&resolver, host] {
            // The thread never runs its loop, so it never takes the answer itself.
            const base::Future<std::vector<std::string>> answer = resolver.lookup(host);
            EXPECT_FALSE(answer.isCompleted());
        }));
        thread->start();
        ASSERT_TRUE(thread->wait(QDeadlineTimer(30000))) << host;
    }
}

}  // namespace
