/*
 * Drives one NetworkProvider through its public calls and checks what it publishes, stores, logs
 * and looks up. The fixture owns the fakes, and build() joins them into a provider as a separate
 * step, so a test can fill the store or choose its own saver or fetcher beforehand. Address
 * lookups run against a loopback service, writes of the joined list can be held and ended in a
 * chosen order, and connectivity comes from fields and a stream the test feeds. Completions arrive
 * through the dispatcher loop, so checks on their effects first wait with settle(), await or
 * runUntil. The closing test instead runs a probe program in a private network namespace and
 * compares its output.
 */
#include "app/provider/network_provider.h"

#include "base/async/dispatcher.h"
#include "base/async/fake_clock.h"
#include "tests/app/network/_models/address_service_standin.h"
#include "tests/app/storage/storage_fakes.h"
#include "tests/app/utils/logan/logan_capture.h"
#include "tests/support/private_network_namespace.h"
#include "tests/support/run_loop.h"
#include "tests/support/built_programs.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace lumvale {
namespace {

using public_ip_test::AddressServiceStandIn;
using Kinds = std::vector<ConnectivityResult>;

const QByteArray kAddressReply = "HTTP/1.1 200 OK\r\nContent-Length: 21\r\n\r\n{\"ip\": \"203.0.113.9\"}";

// Fields not passed stay nullopt, so a test can tell "not given" from "given but blank". The id is
// set in every case, even to an empty string, which one test uses as an entry without a usable id.
NetworkConnectInfoM network(const char* id, std::optional<JsonNumber> internetType = std::nullopt,
                            std::optional<std::string> name = std::nullopt) {
    NetworkConnectInfoM info;
    info.networkId = id;
    info.globalInternetType = internetType;
    info.networkName = std::move(name);
    return info;
}

std::vector<std::string> idsOf(const std::vector<NetworkConnectInfoM>& networks) {
    std::vector<std::string> ids;
    // An entry without an id still takes its place in the result, so a comparison notices it
    // instead of seeing a shorter list.
    for (const auto& n : networks) ids.push_back(n.networkId.value_or("<none>"));
    return ids;
}

// Runs the loop until `future` completed and what its completion woke has run.
template <class T>
void settle(const base::Future<T>& future) {
    test::runUntilComplete(future);
    base::Completer<void> turn;
    // Posted only once the future is complete, so this task queues behind the callbacks that
    // completion has already posted. Waiting for the future alone could return before the provider
    // has reacted to it. The reference to the local holds because the function does not return
    // until the task has run.
    base::post([&turn] { turn.complete(); });
    test::runUntilComplete(turn.future());
}

// The answer to a check is read from the fields at the moment of the call, so a test sets them
// before initialize(). Later changes reach the provider only through the stream.
class FakeConnectivity : public NetworkConnectivity {
public:
    Kinds current{ConnectivityResult::wifi};
    bool failCheck = false;
    int checks = 0;
    base::StreamController<Kinds> changes;

    base::Future<Kinds> checkConnectivity() override {
        // Counted before the failure branch, so failed checks count as well.
        ++checks;
        // The failure travels in the returned future and is not thrown from the call, so the
        // provider meets it where it handles the result.
        if (failCheck) return base::Future<Kinds>::error(std::make_exception_ptr(std::runtime_error("no facility")));
        return base::Future<Kinds>::value(current);
    }
    base::Stream<Kinds> onConnectivityChanged() override { return changes.stream(); }
};

// Holds every write of the joined list until the test ends it; `stored` is
// what the last write that ended well wrote.
struct HeldSaver {
    struct Write {
        std::vector<NetworkConnectInfoM> networks;
        base::Completer<void> done;
    };
    // In the order the saves started, which gives finish() and fail() their index. Completing one
    // write can make the provider append another, and the shared pointers keep each Write in place
    // when the vector grows.
    std::vector<std::shared_ptr<Write>> writes;
    std::optional<std::vector<NetworkConnectInfoM>> stored;

    NetworkProvider::LocalNetworkSaver saver() {
        // The function holds a pointer to this object, so it may be called only while the
        // HeldSaver lives.
        return [this](std::vector<NetworkConnectInfoM> networks) {
            writes.push_back(std::make_shared<Write>(Write{std::move(networks), {}}));
            return writes.back()->done.future();
        };
    }
    // Ending a write stands for its data landing on disk, so the order of the finish() calls
    // decides what is stored: finish(1) and then finish(0) leaves the older list there until a
    // further write ends.
    void finish(std::size_t i) {
        // Set before the completion, so whatever the completion wakes already finds the new stored
        // list.
        stored = writes.at(i)->networks;
        writes.at(i)->done.complete();
    }
    // Leaves `stored` as it was, as a write that failed replaces nothing.
    void fail(std::size_t i) { writes.at(i)->done.completeError(std::runtime_error("disk full")); }
};

class NetworkProviderTest : public testing::Test {
protected:
    // The real lookup against the loopback stand-in, counted.
    NetworkProvider::PublicIpFetcher realLookup() {
        return [this](const NetworkConnectInfoM& info) {
            // The test keeps the same future the provider gets, so it can count the lookups and
            // also settle on a particular one.
            lookups.push_back(info.publicIp(addressService.service()));
            return lookups.back();
        };
    }

    // Call this before touching `provider`. An empty fetcher is replaced by the counted real
    // lookup, while an empty saver is passed on as it is and the provider then writes to the
    // store.
    void build(NetworkProvider::LocalNetworkSaver saver = {}, NetworkProvider::PublicIpFetcher fetcher = {}) {
        provider = std::make_unique<NetworkProvider>(store, connectivity, std::move(saver),
                                                     fetcher ? std::move(fetcher) : realLookup());
        // The listener joins after construction, so `notifications` covers only what the test
        // itself causes from here on.
        provider->addListener([this] { ++notifications; });
    }

    int logged(const std::string& prefix) const {
        int count = 0;
        // rfind with position 0 can match only at the very start, which makes this a prefix test
        // that does not search the rest of the message.
        for (const auto& message : log.messages()) count += message.rfind(prefix, 0) == 0 ? 1 : 0;
        return count;
    }

    // Members are built in this order and destroyed in reverse, so the clock is in place before
    // the other fakes exist and leaves after them.
    base::ScopedFakeClock clock;
    logan_test::LoganCapture log;
    std::shared_ptr<storage_test::MemoryBackend> preferences = std::make_shared<storage_test::MemoryBackend>();
    std::shared_ptr<storage_test::MemoryBackend> files = std::make_shared<storage_test::MemoryBackend>();
    // Takes the two backends in its initializer, so they must stay declared above it.
    NetworkStore store{preferences, "dev", files};
    FakeConnectivity connectivity;
    AddressServiceStandIn addressService;
    std::vector<base::Future<std::optional<std::string>>> lookups;
    int notifications = 0;
    // Declared last, so it is destroyed first, while the store, the connectivity fake and the log
    // it works with still exist.
    std::unique_ptr<NetworkProvider> provider;
};

TEST_F(NetworkProviderTest, LooksUpThePublicAddressOnlyForANewConnectionOfTypeZero) {
    build();
    addressService.answer(kAddressReply);
    test::await(provider->applyConnectInfo(network("net-1", JsonNumber{std::int64_t{0}}, "Home"), true));
    ASSERT_EQ(lookups.size(), 1u);
    // The future of applyConnectInfo does not cover the lookup it starts, so the address is waited
    // for on its own.
    settle(lookups[0]);
    EXPECT_EQ(provider->publicIp(), "203.0.113.9");
    EXPECT_EQ(provider->networkName(), "Home");
    // The total after both the connect info and the looked-up address have landed.
    EXPECT_EQ(notifications, 2);

    // Same network and type (0.0 is 0), no new connection: the address stays, nothing is asked.
    test::await(provider->applyConnectInfo(network("net-1", JsonNumber{0.0}), false));
    EXPECT_EQ(provider->publicIp(), "203.0.113.9");
    EXPECT_EQ(lookups.size(), 1u);

    // Another internet type clears it; a type other than 0 never looks it up.
    test::await(provider->applyConnectInfo(network("net-1", JsonNumber{std::int64_t{1}}), false));
    EXPECT_EQ(provider->publicIp(), std::nullopt);
    // A new connection alone is not enough: with type 1 the lookup count stays at 1.
    test::await(provider->applyConnectInfo(network("net-1", JsonNumber{std::int64_t{1}}), true));
    EXPECT_EQ(lookups.size(), 1u);
    // Counted at the service itself, which confirms that the recorded lookup led to exactly one
    // request.
    EXPECT_EQ(addressService.requests, 1);
}

// `meanwhile` runs after the request has gone out and before its reply, and `dropped` says whether
// that must make the reply worthless.
struct VoidingCase {
    const char* name;
    std::function<void(NetworkProvider&)> meanwhile;
    bool dropped;
};
// GoogleTest finds this by overload when it prints a parameter. Without it a failure would show
// the struct's raw bytes.
void PrintTo(const VoidingCase& c, std::ostream* out) { *out << c.name; }

class PublicIpFencingTest : public NetworkProviderTest, public testing::WithParamInterface<VoidingCase> {};

TEST_P(PublicIpFencingTest, AnAnswerCountsOnlyForTheGenerationThatAsked) {
    build();
    provider->applyConnectInfo(network("net-1", JsonNumber{std::int64_t{0}}), true);
    // The change has to hit a lookup that is under way, so the test waits for the request to
    // arrive and holds the reply back until the change is made.
    ASSERT_TRUE(test::runUntil([&] { return addressService.requests == 1; }));
    GetParam().meanwhile(*provider);
    addressService.answer(kAddressReply);
    settle(lookups.at(0));
    EXPECT_EQ(provider->publicIp(), GetParam().dropped ? std::nullopt : std::optional<std::string>("203.0.113.9"));
}

// Three status changes, clearing the state and moving to another network each end the generation,
// whereas connected and stop let the answer through. The otherNetwork case uses type 1 and no new
// connection, so it starts no second lookup whose answer could blur the result.
INSTANTIATE_TEST_SUITE_P(
    Changes, PublicIpFencingTest,
    testing::Values(VoidingCase{"disconnecting", [](NetworkProvider& p) { p.setStatus(NetworkStatus::disconnecting); }, true},
                    VoidingCase{"connecting", [](NetworkProvider& p) { p.setStatus(NetworkStatus::connecting); }, true},
                    VoidingCase{"disconnected", [](NetworkProvider& p) { p.setStatus(NetworkStatus::disconnected); }, true},
                    VoidingCase{"cleared", [](NetworkProvider& p) { p.clearCurrentNetworkState(); }, true},
                    VoidingCase{"otherNetwork",
                                [](NetworkProvider& p) { p.applyConnectInfo(network("net-2", JsonNumber{std::int64_t{1}}), false); },
                                true},
                    VoidingCase{"connected", [](NetworkProvider& p) { p.setStatus(NetworkStatus::connected); }, false},
                    VoidingCase{"stop", [](NetworkProvider& p) { p.setStatus(NetworkStatus::stop); }, false}),
    [](const testing::TestParamInfo<VoidingCase>& info) { return std::string(info.param.name); });

TEST_F(NetworkProviderTest, AFailedLookupIsLoggedOnlyWhileItStillCounts) {
    std::vector<std::shared_ptr<base::Completer<std::optional<std::string>>>> held;
    // Hands out futures that the test fails by hand, one per lookup, so it can choose whether the
    // error lands before or after the generation has ended.
    build({}, [&held](const NetworkConnectInfoM&) {
        held.push_back(std::make_shared<base::Completer<std::optional<std::string>>>());
        return held.back()->future();
    });
    const std::string line = "NetworkProvider: public IP refresh failed: ";

    provider->applyConnectInfo(network("net-1", JsonNumber{std::int64_t{0}}), true);
    // Ends the generation while the lookup is still open, so the error that follows belongs to
    // nobody.
    provider->setStatus(NetworkStatus::disconnecting);
    held.at(0)->completeError(std::runtime_error("lookup refused"));
    // Without this wait the zero below would hold simply because the error had not been delivered
    // yet.
    settle(held[0]->future());
    EXPECT_EQ(logged(line), 0);

    // A second new connection asks again, which is why its completer is at index 1.
    provider->applyConnectInfo(network("net-1", JsonNumber{std::int64_t{0}}), true);
    held.at(1)->completeError(std::runtime_error("lookup refused"));
    settle(held[1]->future());
    ASSERT_EQ(logged(line), 1);
    EXPECT_EQ(log.records.back().message, line + "lookup refused");
    EXPECT_EQ(log.records.back().tag, "Network");
    EXPECT_EQ(log.records.back().type, LoganLogType::code);
    EXPECT_EQ(provider->publicIp(), std::nullopt);
}

// Write 0 carries net-1 and write 1 carries both networks. Ending 1 before 0 leaves the stale
// one-entry list stored, and the provider must notice this and write both again as write 2.
TEST_F(NetworkProviderTest, SavesFinishingOutOfOrderLeaveTheNewestListStored) {
    HeldSaver saver;
    build(saver.saver());
    const auto first = provider->countLocalNetworks(network("net-1"));
    const auto second = provider->countLocalNetworks(network("net-2"));
    ASSERT_EQ(saver.writes.size(), 2u);

    saver.finish(1);
    settle(second);
    saver.finish(0);  // the older list lands last...
    // Waits on the write and not on `first`, because `first` stays open until the repeated write
    // has ended.
    settle(saver.writes[0]->done.future());
    ASSERT_EQ(saver.writes.size(), 3u) << "...so the older save writes the newest list again";
    saver.finish(2);
    settle(first);
    EXPECT_FALSE(first.hasError());
    EXPECT_EQ(idsOf(*saver.stored), (std::vector<std::string>{"net-1", "net-2"}));
    EXPECT_EQ(idsOf(provider->localNetworks()), idsOf(*saver.stored));
}

TEST_F(NetworkProviderTest, AFailedSaveReachesTheCallerOnlyWhenNoNewerSaveStarted) {
    HeldSaver saver;
    build(saver.saver());
    const auto older = provider->countLocalNetworks(network("net-1"));
    const auto newer = provider->countLocalNetworks(network("net-2"));

    // Write 1 is the newest, so no later save can make up for it and its caller gets the error.
    saver.fail(1);
    settle(newer);
    ASSERT_TRUE(newer.hasError());
    EXPECT_THROW(newer.result(), std::runtime_error);

    saver.fail(0);  // superseded: written again instead of failing
    settle(saver.writes[0]->done.future());
    ASSERT_EQ(saver.writes.size(), 3u);
    saver.finish(2);
    settle(older);
    EXPECT_FALSE(older.hasError());
    // The entry for net-2 stayed in the provider's list although its own save failed, so the
    // repeated write for the older caller carries it too.
    EXPECT_EQ(idsOf(*saver.stored), (std::vector<std::string>{"net-1", "net-2"}));
}

TEST_F(NetworkProviderTest, CountingReplacesAnEntryInPlaceAndNeverChangesAListHandedOut) {
    build();  // the joined list goes to the store
    NetworkConnectInfoM withModel = network("net-1", std::nullopt, "Home");
    // Only this first copy has a model, so the later copy of net-1 shows which fields survive a
    // replacement.
    withModel.model = "GW-100";
    test::await(provider->countLocalNetworks(withModel));
    test::await(provider->countLocalNetworks(network("net-2", std::nullopt, "Office")));
    const std::vector<NetworkConnectInfoM> earlier = provider->localNetworks();

    test::await(provider->countLocalNetworks(network("net-1", std::nullopt, "Home 2")));
    // An empty id is accepted without an error but adds no entry.
    test::await(provider->countLocalNetworks(network("", std::nullopt, "nameless")));
    const auto now = provider->localNetworks();
    ASSERT_EQ(idsOf(now), (std::vector<std::string>{"net-1", "net-2"}));
    EXPECT_EQ(now[0].networkName, "Home 2");
    EXPECT_EQ(now[0].model, "GW-100") << "a copy without a model keeps the entry's";
    EXPECT_EQ(earlier[0].networkName, "Home");
    EXPECT_EQ(store.localNetworks(), now);
    // The total equals the number of countLocalNetworks calls, including the one with an empty id
    // that left the list alone.
    EXPECT_EQ(notifications, 4);

    // With false as the second argument the removal is stored, but the listeners hear nothing, so
    // the count stays at 4.
    test::await(provider->removeLocalNetworkById("net-1", false));
    EXPECT_EQ(idsOf(store.localNetworks()), (std::vector<std::string>{"net-2"}));
    EXPECT_EQ(notifications, 4);
}

TEST_F(NetworkProviderTest, RenamingTheActiveNetworkRenamesItEverywhere) {
    HeldSaver saver;
    build(saver.saver());
    // Taking over a joined list sets the active name, trimmed from "  Home " to "Home", and writes
    // nothing through the saver.
    provider->applyJoinedMemberships("net-1", {network("net-1", std::nullopt, "  Home "), network("net-2")});
    EXPECT_EQ(provider->networkName(), "Home");
    provider->applyConnectInfo(network("net-1", JsonNumber{std::int64_t{1}}, "Home"), false);

    // Unknown or blank: false, and nothing is written.
    EXPECT_FALSE(test::await(provider->renameLocalNetworkById("net-9", "Lab", true)));
    EXPECT_FALSE(test::await(provider->renameLocalNetworkById("net-1", "  ", true)));
    EXPECT_TRUE(saver.writes.empty());
    EXPECT_EQ(provider->networkName(), "Home");

    // Both the id and the name are trimmed, so " net-1 " still finds its entry and "Lab" is what
    // gets stored.
    const auto renamed = provider->renameLocalNetworkById(" net-1 ", " Lab ", true);
    ASSERT_EQ(saver.writes.size(), 1u);
    // The write has to be ended before the wait below, since the saver holds it and the rename's
    // future would otherwise not complete.
    saver.finish(0);
    EXPECT_TRUE(test::await(renamed));
    EXPECT_EQ(saver.stored->at(0).networkName, "Lab");
    EXPECT_EQ(provider->networkName(), "Lab");
    EXPECT_EQ(provider->connectInfo()->networkName, "Lab");
    EXPECT_EQ(store.networkId(), "net-1");
    EXPECT_EQ(store.networkName(), "Lab");

    // A joined list whose active entry has a blank name leaves no name; nothing is saved.
    provider->applyJoinedMemberships("net-2", {network("net-1"), network("net-2", std::nullopt, " ")});
    EXPECT_EQ(provider->networkName(), std::nullopt);
    // Called without a list, it empties the joined networks, again without a save.
    provider->applyJoinedMembership();
    EXPECT_TRUE(provider->localNetworks().empty());
    // The one write is still that of the rename.
    EXPECT_EQ(saver.writes.size(), 1u);
}

// `kinds` is what the check reports, in that order, and `line` is the end of the log message
// expected for it.
struct ConnectivityCase {
    const char* name;
    Kinds kinds;
    const char* line;
    bool connected;
};
void PrintTo(const ConnectivityCase& c, std::ostream* out) { *out << c.name; }

class ConnectivityKindsTest : public NetworkProviderTest, public testing::WithParamInterface<ConnectivityCase> {};

TEST_P(ConnectivityKindsTest, DecideWhetherTheHostIsConnected) {
    build();
    // Set before initialize(), which is when the check reads it.
    connectivity.current = GetParam().kinds;
    test::await(provider->initialize());
    EXPECT_EQ(provider->isConnected(), GetParam().connected);
    EXPECT_EQ(log.messages().back(), std::string("NetworkProvider: connectivity updated: ") + GetParam().line);
}

// Position in the list does not decide: wifi wins over an earlier none, mobile over an earlier
// ethernet and bluetooth over an earlier other. An empty list is logged as unknown yet counts as
// connected, so among these cases only none on its own means offline.
INSTANTIATE_TEST_SUITE_P(
    Lists, ConnectivityKindsTest,
    testing::Values(
        ConnectivityCase{"wifiBeforeNone", {ConnectivityResult::none, ConnectivityResult::wifi}, "wifi, connected: true", true},
        ConnectivityCase{"none", {ConnectivityResult::none}, "none, connected: false", false},
        ConnectivityCase{"emptySaysNothing", {}, "unknown, connected: true", true},
        ConnectivityCase{"mobileFirst", {ConnectivityResult::ethernet, ConnectivityResult::mobile}, "mobile, connected: true", true},
        ConnectivityCase{"bluetooth", {ConnectivityResult::other, ConnectivityResult::bluetooth}, "bluetooth, connected: true", true},
        ConnectivityCase{"vpn", {ConnectivityResult::vpn}, "vpn, connected: true", true}),
    [](const testing::TestParamInfo<ConnectivityCase>& info) { return std::string(info.param.name); });

TEST_F(NetworkProviderTest, FollowsConnectivityChangesAndDropsAConnectedStatusWhenTheNetworkGoes) {
    build();
    test::await(provider->initialize());
    // The repeated call must not check again, as the count of 1 shows.
    test::await(provider->initialize());
    EXPECT_EQ(connectivity.checks, 1);
    provider->setStatus(NetworkStatus::connected);

    connectivity.changes.add({ConnectivityResult::none});
    // The stream delivers through the loop, so the effect is waited for and not read straight
    // after add().
    ASSERT_TRUE(test::runUntil([&] { return !provider->isConnected(); }));
    EXPECT_EQ(provider->status(), NetworkStatus::disconnected);

    // An equal list in a row is dropped.
    connectivity.changes.add({ConnectivityResult::none});
    connectivity.changes.add({ConnectivityResult::ethernet});
    ASSERT_TRUE(test::runUntil([&] { return provider->isConnected(); }));
    // Four lists were reported, counting the first check, but there are three lines: the repeated
    // none left no trace.
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"NetworkProvider: connectivity updated: wifi, connected: true",
                                                        "NetworkProvider: connectivity updated: none, connected: false",
                                                        "NetworkProvider: connectivity updated: ethernet, connected: true"}));
}

TEST_F(NetworkProviderTest, AFailedCheckIsLoggedAndStillFollowsChanges) {
    build();
    connectivity.failCheck = true;
    test::await(provider->initialize());
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_EQ(log.records[0].message, "NetworkProvider: connectivity check failed: no facility");
    EXPECT_EQ(log.records[0].type, LoganLogType::error);
    EXPECT_EQ(log.records[0].tag, "Network");
    // A failed check gives no evidence that the host is offline, so the provider goes on as
    // connected.
    EXPECT_TRUE(provider->isConnected());

    // The change still arrives, so the subscription does not depend on the check having succeeded.
    connectivity.changes.add({ConnectivityResult::none});
    EXPECT_TRUE(test::runUntil([&] { return !provider->isConnected(); }));
}

TEST_F(NetworkProviderTest, InitTakesTheStoredListAndNameAndListenersCanLeave) {
    test::await(store.saveLocalNetworks(std::vector{network("net-1", std::nullopt, "Home")}));
    // Only the id is given here, so the name "Home" expected below can come only from the matching
    // entry in the stored list.
    test::await(store.saveActiveNetworkIdentity("net-1"));
    build();
    provider->init();
    EXPECT_EQ(idsOf(provider->localNetworks()), (std::vector<std::string>{"net-1"}));
    EXPECT_EQ(provider->networkName(), "Home");

    int emitted = 0;
    QObject::connect(provider.get(), &NetworkProvider::changed, [&emitted] { ++emitted; });
    // Declared ahead of its listener, which captures it by reference and reads it on the first
    // notification, after addListener has returned the id.
    NetworkProvider::ListenerId self = 0;
    int selfRemoving = 0;
    self = provider->addListener([&] {
        ++selfRemoving;
        // Leaves from within its own notification, which must neither call it again nor cost the
        // other listeners their turn.
        provider->removeListener(self);
    });
    provider->setStatus(NetworkStatus::connecting);
    provider->setStatus(NetworkStatus::connected);
    EXPECT_EQ(selfRemoving, 1);
    // The listener was there before init(), yet it counts only the two status changes, just as the
    // signal does, so init() itself notifies nobody.
    EXPECT_EQ(notifications, 2);
    EXPECT_EQ(emitted, 2);
}

// The owner's provider over the host's real facility: every change arrives through
// the facility's stream (the probe never asks again after the first check).
TEST(NetworkProviderInANamespace, FollowsALinkUpAndDownThroughTheHostsFacility) {
    const test::NamespaceRun run = test::runInPrivateNetworkNamespace(test::networkProviderProbe());
    // A host that does not allow the private namespace skips the test with the reason and does not
    // fail it.
    if (run.skipped) GTEST_SKIP() << *run.skipped;
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // The whole output is compared, so an extra or repeated update fails the test as surely as a
    // missing one.
    EXPECT_EQ(run.output, QStringLiteral("NetworkProvider: connectivity updated: none, connected: false | isConnected=false\n"
                                         "NetworkProvider: connectivity updated: ethernet, connected: true | isConnected=true\n"
                                         "NetworkProvider: connectivity updated: none, connected: false | isConnected=false\n"));
}

}  // namespace
}  // namespace lumvale
