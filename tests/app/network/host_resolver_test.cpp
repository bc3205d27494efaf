#include "app/network/host_resolver.h"

#include "tests/support/run_loop.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>
#include <memory>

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

// A worker thread may end before its lookup answers: what waited for the answer
// goes with the thread (the process's leak check at exit would report it).
TEST(SystemHostResolver, ALookupWhoseThreadEndsFirstLeavesNothingBehind) {
    SystemHostResolver resolver;
    for (const char* host : {"localhost", "no-such-host.invalid"}) {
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
