/*
 * Checks how the access mode of a network is chosen: an explicit id comes first, then the network
 * of a running scope, then the active network of the store. The tests save modes into an in-memory
 * storage and ask AccessModeUtil for the mode or its proxy code. Scoped tests start actions that
 * stay pending on a completer, so the scope can be inspected while an action runs and again once
 * it has ended.
 */
#include "app/storage/stores/access_mode_util.h"

#include "app/storage/lifecycle/app_storage.h"
#include "tests/app/storage/storage_fakes.h"
#include "tests/app/utils/logan/logan_capture.h"
#include "tests/support/run_loop.h"

#include <gtest/gtest.h>

using namespace lumvale;

namespace {

class AccessModeUtilTest : public testing::Test {
protected:
    logan_test::LoganCapture log;
    std::shared_ptr<AppStorage> storage = storage_test::memoryAppStorage();
};

TEST_F(AccessModeUtilTest, ProxyModeOfTheStoredAccessMode) {
    test::await(storage->network().saveAccessMode("internetOnly", "net-1"));
    // Saving accepts this text; the lookup for net-2 then gives "001", the same as net-3, which
    // has no entry.
    test::await(storage->network().saveAccessMode("somethingElse", "net-2"));
    struct Case {
        std::optional<std::string> networkId;
        const char* code;
    };
    // Ids are trimmed before the lookup, so "  net-1 " finds net-1's entry and gives "002". No
    // active network is saved yet, so a blank or missing id has nothing to fall back on and gives
    // "001".
    const Case cases[] = {
        {"net-1", "002"}, {"  net-1 ", "002"}, {"net-2", "001"}, {"net-3", "001"}, {"  ", "001"}, {std::nullopt, "001"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AccessModeUtil::currentProxyModeFor(storage->network(), c.networkId), c.code)
            << c.networkId.value_or("(none)");
    }

    // Without a network of its own, the lookup reads the active network's mode.
    test::await(storage->network().saveNetworkId("net-1"));
    // The blank id that gave "001" above now resolves to net-1 and gives "002".
    EXPECT_EQ(AccessModeUtil::currentProxyModeFor(storage->network(), "  "), "002");
    EXPECT_EQ(AccessModeUtil::currentFor(storage->network()), AccessMode::internetOnly);
}

}  // namespace

namespace {

// An action that runs until the test lets it finish, or fail.
struct HeldAction {
    base::Completer<int> done;
    // The lambda captures this, so the HeldAction must outlive the scoped call that runs it.
    std::function<base::Future<int>()> action() {
        return [this] { return done.future(); };
    }
};

// Starts each test with net-active as the active network and with net-b stored beside it, both as
// internetOnly. A test that must tell the two apart by their mode has to change one of them first.
class AccessModeScopeTest : public AccessModeUtilTest {
protected:
    AccessModeScopeTest() {
        test::await(storage->network().saveAccessMode("internetOnly", "net-b"));
        test::await(storage->network().saveAccessMode("internetOnly", "net-active"));
        test::await(storage->network().saveNetworkId("net-active"));
    }
    // Passes no explicit network, so the answer depends on the scope and, when that is empty, on
    // the active network.
    AccessMode current() const { return AccessModeUtil::currentFor(storage->network(), scope); }

    AccessModeScope scope;
};

TEST_F(AccessModeScopeTest, AScopedNetworkIsReadUntilItsActionEndsAndThenTheActiveOneAgain) {
    // Makes the two modes differ; with the fixture's values both networks would read internetOnly
    // and the checks below could not tell them apart.
    test::await(storage->network().saveAccessMode("fullAccess", "net-active"));
    HeldAction held;
    // The scope is already set when this call returns, while the action is still pending, and it
    // holds the trimmed id.
    const auto scoped = scope.withNetworkIdAsync<int>("  net-b ", held.action());
    EXPECT_EQ(scope.networkId(), "net-b");
    EXPECT_EQ(current(), AccessMode::internetOnly);
    // An explicit network still wins over the scope.
    EXPECT_EQ(AccessModeUtil::currentFor(storage->network(), scope, "net-active"), AccessMode::fullAccess);

    held.done.complete(7);
    EXPECT_EQ(test::await(scoped), 7);
    EXPECT_EQ(scope.networkId(), std::nullopt);
    EXPECT_EQ(current(), AccessMode::fullAccess);
}

TEST_F(AccessModeScopeTest, AFailingActionLeavesTheScopeAsItWasAndPassesItsFailureOn) {
    HeldAction outer;
    HeldAction inner;
    const auto outside = scope.withNetworkIdAsync<int>("net-b", outer.action());
    const auto failing = scope.withNetworkIdAsync<int>("net-c", inner.action());
    EXPECT_EQ(scope.networkId(), "net-c");
    // The outer action is still pending here, so net-b has to reappear instead of an empty scope.
    inner.done.completeError(std::runtime_error("refused"));
    EXPECT_THROW(test::await(failing), std::runtime_error);
    EXPECT_EQ(scope.networkId(), "net-b") << "nested scopes unwind in order";
    outer.done.complete(1);
    test::await(outside);
    EXPECT_EQ(scope.networkId(), std::nullopt);
}

TEST_F(AccessModeScopeTest, ABlankNetworkScopesNoNetwork) {
    HeldAction held;
    // A blank id must not hide the active network: the action still runs, but lookups go on to
    // net-active.
    const auto scoped = scope.withNetworkIdAsync<int>("   ", held.action());
    EXPECT_EQ(scope.networkId(), std::nullopt);
    EXPECT_EQ(current(), AccessMode::internetOnly) << "the active network's mode";
    held.done.complete(0);
    test::await(scoped);
}

// Overlapping scopes that do not nest: A, then B begins, A ends, B ends. A's
// network must not come back into scope when B ends.
TEST_F(AccessModeScopeTest, ScopesThatOverlapWithoutNestingLeaveNothingBehind) {
    HeldAction connectA;
    HeldAction updateB;
    // Each scope has to withdraw its own entry when it ends. If B instead restored what it saw at
    // its start, it would bring back net-a, whose action is long finished by then.
    const auto a = scope.withNetworkIdAsync<int>("net-a", connectA.action());
    const auto b = scope.withNetworkIdAsync<int>("net-b", updateB.action());
    connectA.done.complete(1);
    test::await(a);
    EXPECT_EQ(scope.networkId(), "net-b") << "the newest running scope is read";
    updateB.done.complete(2);
    test::await(b);
    EXPECT_EQ(scope.networkId(), std::nullopt);
    EXPECT_EQ(current(), AccessMode::internetOnly) << "the active network's mode, not net-a's";
}

TEST_F(AccessModeScopeTest, SavingResolvesTheNetworkLikeALookup) {
    HeldAction held;
    const auto scoped = scope.withNetworkIdAsync<int>("net-d", held.action());
    // The blank id falls to the running scope, so the mode is written under net-d and not under
    // net-active.
    test::await(AccessModeUtil::save(storage->network(), scope, AccessMode::internetOnly, "  "));
    EXPECT_EQ(storage->network().accessModeFor("net-d"), "internetOnly");
    held.done.complete(0);
    test::await(scoped);
    // With the scope gone, a missing id falls to net-active and replaces the internetOnly saved by
    // the fixture.
    test::await(AccessModeUtil::save(storage->network(), scope, AccessMode::fullAccess, std::nullopt));
    EXPECT_EQ(storage->network().accessModeFor("net-active"), "fullAccess");
}

}  // namespace
