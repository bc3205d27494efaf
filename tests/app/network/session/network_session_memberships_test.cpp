// The joined list kept in step with the control plane, removing and renaming
// saved networks, the disconnect reason and the payment page, over the
// control-plane stand-in (TLS) and the tunnel plug-in stand-in on the fake clock.
#include "tests/app/network/session/network_session_fixture.h"

#include "app/network/_dio/lumvale/tolvar_model_factory.h"
#include "tests/support/run_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace test {
namespace {

// These paths key both the scripted replies and the request counts. A path that differs from the
// one the app calls would leave its script unused and its count at zero.
constexpr char kListPath[] = "/inc/m-lumvale/p/network/v1/list";
constexpr char kAliasPath[] = "/inc/m-lumvale/p/network/v1/alias";
constexpr char kSimpleInfoPath[] = "/inc/m-lumvale/p/network/v1/simpleInfo";
constexpr char kPayUrlPath[] = "/inc/m-lumvale/v1/user/device/pay/url";

// Base for the tests below: each starts with a guest token held and the fake clock installed as
// the program's clock. The tests set up the cloud's side through addNetwork or a script, drive the
// coordinator, then compare joinedIds() with shownIds(), because a change has to reach both lists.
class NetworkSessionMembershipsTest : public NetworkSessionCoordinatorTest {
protected:
    // setClock hands back the clock it replaces, which is kept so that the destructor can put it
    // back.
    NetworkSessionMembershipsTest() {
        services.holdGuestToken();
        // The control plane's reply delays then run on the fake time too.
        previousClock = base::setClock(&clock);
    }
    // This body runs before the inherited members are destroyed, so the program's clock never
    // points at a fake clock that is gone, and the next test doesn't inherit this one's time.
    ~NetworkSessionMembershipsTest() override { base::setClock(previousClock); }

    // Creates the record on the control plane only; nothing is joined or stored on the device by
    // this call. The access code that the plane's addNetwork returns is dropped, since callers
    // connect by id.
    void addNetwork(const std::string& id) {
        services.standin.plane().addNetwork(NetworkRecord{.networkId = id, .networkName = "Name of " + id});
    }
    // Reads the provider's list in its own order. An entry without an id becomes an empty string
    // instead of being skipped, so it shows up as a mismatch in the comparisons.
    std::vector<std::string> shownIds() const {
        std::vector<std::string> ids;
        for (const auto& info : services.app.networkProvider.localNetworks()) {
            ids.push_back(info.networkId.value_or(""));
        }
        return ids;
    }
    // The session connected on net-7 over a tunnel that then failed for a reason of its own, still up.
    void failWhileTunnelUp() {
        // The failed event carries the id of the attempt that connected, so it counts as that
        // attempt's own failure. The awgConnectFailed reason is what a later check of the
        // disconnect reason must either replace, clear or leave.
        const int attempt = connectSession("net-7");
        coordinator._emitEvent(NetworkSessionEvent{.type = NetworkSessionEventType::failed,
                                                   .attemptId = attempt,
                                                   .failureReason = NetworkFailureReason::awgConnectFailed});
    }

    // Null only until the constructor body has run.
    base::Clock* previousClock = nullptr;
};

// ---- Joined memberships ----

TEST_F(NetworkSessionMembershipsTest, AnEmptyListEmptiesBothListsAndCleansTheCurrentNetworkLocally) {
    // The network is connected first and then loses its membership on the plane, so the empty list
    // arrives while the device still has a tunnel, an active network and a stored id to clear.
    addNetwork("net-7");
    ASSERT_EQ(settle(coordinator.connectSavedNetwork("net-7")).phase, NetworkSessionPhase::connected);
    services.standin.plane().removeMembership("net-7");
    // Taken after connecting, so that a stop made on the way to the connection can't satisfy the
    // check below.
    const int stopsBefore = callsOf("stop");

    // The reply must hold a list that is present and empty, which is different from a reply
    // without data. That empty list alone has to stop the tunnel, return the session to idle and
    // clear the stored network.
    const auto reply = settle(coordinator.loadJoinedMemberships());
    ASSERT_TRUE(reply.successed());
    ASSERT_TRUE(reply.data);
    EXPECT_TRUE(reply.data->empty());
    EXPECT_EQ(joinedIds(), std::vector<std::string>{});
    EXPECT_EQ(shownIds(), std::vector<std::string>{});
    EXPECT_GT(callsOf("stop"), stopsBefore);
    EXPECT_EQ(coordinator.state().phase(), NetworkSessionPhase::idle);
    EXPECT_EQ(coordinator.state().activeNetworkId(), "");
    EXPECT_EQ(services.storage->network().networkId(), std::nullopt);
    EXPECT_EQ(services.requestCount(kRemovePath), 0) << "the cloud already dropped it";
}

// One list reply and what must remain of it. The ids are expected in the stored list, the shown
// list and the answer alike; the names are checked on the answer.
struct ListCase {
    const char* name;
    base::Json list;
    std::vector<std::string> storedIds;
    std::vector<std::string> storedNames;
};

// Runs each row against a device that has already joined net-1.
class JoinedListTest : public NetworkSessionMembershipsTest, public testing::WithParamInterface<ListCase> {};

// Joining net-1 beforehand makes a kept list distinguishable from an emptied one: if nothing
// usable arrives, net-1 has to be there still.
TEST_P(JoinedListTest, StoresAndAnswersTheUsableEntries) {
    joinNetworks({"net-1"}, "net-1");
    services.standin.script(kListPath, ScriptedReply{.info = GetParam().list});
    const auto reply = settle(coordinator.loadJoinedMemberships());
    ASSERT_TRUE(reply.successed());
    EXPECT_EQ(joinedIds(), GetParam().storedIds);
    EXPECT_EQ(shownIds(), GetParam().storedIds);
    std::vector<std::string> answered;
    std::vector<std::string> names;
    // Missing ids and names become empty strings, so that both vectors keep one element per entry
    // and stay comparable by position.
    for (const auto& info : *reply.data) {
        answered.push_back(info.networkId.value_or(""));
        names.push_back(info.networkName.value_or(""));
    }
    EXPECT_EQ(answered, GetParam().storedIds) << "the answer is the list as shown";
    EXPECT_EQ(names, GetParam().storedNames);
}

// Entries whose id is missing, blank or null are unusable, and a list made up only of those leaves
// net-1 in place, unlike a truly empty list, which clears everything. In the second row " net-2 "
// is trimmed to net-2, so the next entry is a duplicate and the first one wins: the names are
// First and Third, without Second.
INSTANTIATE_TEST_SUITE_P(
    Rows, JoinedListTest,
    testing::Values(
        ListCase{"noEntryHasAnId",
                 base::Json::array({{{"networkName", "Unnamed"}}, {{"networkId", "   "}}, {{"networkId", nullptr}}}),
                 {"net-1"}, {"Name of net-1"}},
        ListCase{"theSameIdTwiceOnceWithBlanks",
                 base::Json::array({{{"networkId", " net-2 "}, {"networkName", "First"}},
                                    {{"networkId", "net-2"}, {"networkName", "Second"}},
                                    {{"networkId", "net-3"}, {"networkName", "Third"}}}),
                 {"net-2", "net-3"}, {"First", "Third"}}),
    [](const testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

// A list requested under net-7 must not be written once the session has moved to net-8. The load
// itself still answers successfully; only the storing is dropped.
TEST_F(NetworkSessionMembershipsTest, ALoadThatEndsAfterAChangeOfNetworkStoresNothing) {
    addNetwork("net-7");
    addNetwork("net-8");
    ASSERT_EQ(settle(coordinator.connectSavedNetwork("net-7")).phase, NetworkSessionPhase::connected);
    // Within the list's 3 s limits.
    services.standin.script(kListPath, ScriptedReply{.info = base::Json::array({{{"networkId", "net-9"}}}),
                                                     .delay = 2s});
    // Waiting for the request to reach the plane makes sure the load began under net-7. Without it
    // the switch could come first and there would be nothing outdated to discard.
    const auto loading = coordinator.loadJoinedMemberships();
    ASSERT_TRUE(runUntil([&] { return services.requestCount(kListPath) == 1; }));

    ASSERT_EQ(settle(coordinator.connectSavedNetwork("net-8")).phase, NetworkSessionPhase::connected);
    // Taken after the switch and before the held reply is released, so any difference later can
    // come only from that reply. net-9 occurs nowhere but in the reply.
    const std::vector<std::string> storedBefore = joinedIds();
    clock.advance(2s);
    const auto reply = settle(loading);
    ASSERT_TRUE(reply.successed());
    EXPECT_EQ(joinedIds(), storedBefore);
    EXPECT_EQ(shownIds(), storedBefore);
    EXPECT_EQ(std::count(storedBefore.begin(), storedBefore.end(), "net-9"), 0);
}

// Covers the three ways a refresh is served: from the last result within 120 s, by joining a
// refresh that is still running, or by a new request. Forcing skips the first but not the second.
TEST_F(NetworkSessionMembershipsTest, ARefreshIsReusedFor120SecondsAndSharedWhileItRuns) {
    EXPECT_TRUE(settle(coordinator.refreshJoinedMemberships()));
    ASSERT_EQ(services.requestCount(kListPath), 1);

    clock.advance(119s);
    EXPECT_TRUE(settle(coordinator.refreshJoinedMemberships()));
    EXPECT_EQ(services.requestCount(kListPath), 1) << "the last result, without a request";

    // The 2 s delay holds the forced refresh open, so that the second forced call finds it
    // running.
    services.standin.script(kListPath, ScriptedReply{.info = base::Json::array(), .delay = 2s});
    const auto forced = coordinator.refreshJoinedMemberships(/*force=*/true);
    ASSERT_TRUE(runUntil([&] { return services.requestCount(kListPath) == 2; }));
    const auto alsoForced = coordinator.refreshJoinedMemberships(/*force=*/true);
    EXPECT_FALSE(alsoForced.isCompleted());
    clock.advance(2s);
    EXPECT_TRUE(settle(forced));
    EXPECT_TRUE(settle(alsoForced));
    EXPECT_EQ(services.requestCount(kListPath), 2) << "the running refresh was shared";

    // The reuse counts from the forced refresh's start.
    services.standin.unscript(kListPath);
    // The delayed reply took 2 s and these 119 s follow, which makes 121 s since the forced
    // refresh began but only 119 s since it ended. The third request therefore shows that the
    // start is what counts.
    clock.advance(119s);
    EXPECT_TRUE(settle(coordinator.refreshJoinedMemberships()));
    EXPECT_EQ(services.requestCount(kListPath), 3);
}

// ---- Saved networks ----

enum class Before { tunnelUp, failedTunnelDown, idle };

// A starting situation, the removal asked for and its outcome. An answer of false with 0 requests
// means the app refused by itself; false with 1 request means the cloud did.
struct RemovalRow {
    const char* name;
    Before before;
    const char* networkId;
    std::optional<std::int64_t> cloudCode;  // the removal's scripted refusal
    bool answer;
    int removalRequests;
    std::vector<std::string> joinedAfter;
};

class SavedNetworkRemovalTest : public NetworkSessionMembershipsTest,
                                public testing::WithParamInterface<RemovalRow> {};

// Both lists must agree afterwards, whether the removal went through or not.
TEST_P(SavedNetworkRemovalTest, RemovesOnlyWhatMayGo) {
    const RemovalRow& row = GetParam();
    joinNetworks({"net-7", "net-8"}, "net-7");
    // The idle rows take neither branch and begin with the joined networks alone.
    if (row.before == Before::tunnelUp) connectSession("net-7");
    if (row.before == Before::failedTunnelDown) {
        // The attempt is begun and failed without a tunnel ever being started, which leaves net-7
        // active in a failed session with nothing running on it.
        const int attempt = coordinator._beginAttempt("test_connect", NetworkSessionPhase::fetchingConfig,
                                                      NetworkConnectSource::savedNetwork, "net-7");
        coordinator._emitEvent(NetworkSessionEvent{.type = NetworkSessionEventType::failed,
                                                   .attemptId = attempt,
                                                   .failureReason = NetworkFailureReason::awgConnectFailed});
    }
    if (row.cloudCode) services.standin.script(kRemovePath, ScriptedReply{.code = *row.cloudCode});

    EXPECT_EQ(settle(coordinator.removeSavedNetwork(row.networkId)), row.answer);
    EXPECT_EQ(services.requestCount(kRemovePath), row.removalRequests);
    EXPECT_EQ(joinedIds(), row.joinedAfter);
    EXPECT_EQ(shownIds(), row.joinedAfter);
}

// The active network is protected only while its tunnel is up; after a failure with the tunnel
// down it can go. " net-8 " is trimmed before it is matched. A refusal with 50003134 counts as
// removed and drops the entry, while 50003042 answers false and leaves both networks listed.
INSTANTIATE_TEST_SUITE_P(
    Rows, SavedNetworkRemovalTest,
    testing::Values(
        RemovalRow{"activeWhileTheTunnelIsUp", Before::tunnelUp, "net-7", std::nullopt, false, 0, {"net-7", "net-8"}},
        RemovalRow{"activeAfterAFailureWithTheTunnelDown", Before::failedTunnelDown, "net-7", std::nullopt, true, 1,
                    {"net-8"}},
        RemovalRow{"anotherWhileTheTunnelIsUp", Before::tunnelUp, " net-8 ", std::nullopt, true, 1, {"net-7"}},
        RemovalRow{"oneTheCloudNoLongerKnows", Before::idle, "net-8", 50003134, true, 1, {"net-7"}},
        RemovalRow{"oneTheCloudRefuses", Before::idle, "net-8", 50003042, false, 1, {"net-7", "net-8"}}),
    [](const testing::TestParamInfo<RemovalRow>& info) { return std::string(info.param.name); });

// Removing the active network has to clear the stored id, the session's active id and the settings
// kept under that id.
TEST_F(NetworkSessionMembershipsTest, TheFullRemovalOfTheActiveNetworkClearsIt) {
    joinNetworks({"net-7", "net-8"}, "net-7");
    // Saved as something other than fullAccess on purpose: the last check reads fullAccess, which
    // would prove nothing if no different value had been stored.
    await(services.storage->network().saveAccessMode("internetOnly", "net-7"));
    EXPECT_TRUE(settle(coordinator.removeSavedNetwork("net-7")));
    EXPECT_EQ(services.storage->network().networkId(), std::nullopt);
    EXPECT_EQ(coordinator.state().activeNetworkId(), "");
    EXPECT_EQ(AccessModeUtil::currentFor(services.storage->network(), std::string("net-7")), AccessMode::fullAccess)
        << "the network's own settings went with it";
}

// The id and the new name are both trimmed before the request, as the body shows. An accepted name
// must reach the stored list, the provider and the stored current network.
TEST_F(NetworkSessionMembershipsTest, ARenameStoresTheShownListAndTheActiveName) {
    addNetwork("net-7");
    joinNetworks({"net-7", "net-8"}, "net-7");
    EXPECT_TRUE(settle(coordinator.renameSavedNetwork(" net-7 ", "  Home ")));
    ASSERT_EQ(services.requestCount(kAliasPath), 1);
    EXPECT_EQ(ControlPlane::bodyOf(services.standin.requestsTo(kAliasPath)[0]),
              (base::Json{{"networkId", "net-7"}, {"networkAlias", "Home"}}));
    EXPECT_EQ(services.storage->network().localNetworks().front().networkName, "Home");
    EXPECT_EQ(services.app.networkProvider.networkName(), "Home");
    EXPECT_EQ(services.storage->network().networkName(), "Home");

    // A refused rename must leave the old name, so net-8 is still "Name of net-8".
    services.standin.script(kAliasPath, ScriptedReply{.code = 50003042});
    EXPECT_FALSE(settle(coordinator.renameSavedNetwork("net-8", "Office")));
    EXPECT_EQ(services.storage->network().localNetworks().back().networkName, "Name of net-8");
}

// How a person comes back to a network after powering off.
struct ReconnectRow {
    const char* name;
    // Receives the access code even when the way back needs only the saved id, so that both rows
    // fit one signature.
    std::function<base::Future<NetworkSessionResult>(Coordinator&, const std::string& code)> reconnect;
};

class RenamedNetworkReconnectTest : public NetworkSessionMembershipsTest,
                                    public testing::WithParamInterface<ReconnectRow> {};

// The record was created under another name, so a reconnect that fell back to that name would fail
// the checks.
TEST_P(RenamedNetworkReconnectTest, KeepsTheNewNameInTheListAndOnTheCurrentNetwork) {
    const std::string code =
        services.standin.plane().addNetwork(NetworkRecord{.networkId = "net-7", .networkName = "Lumvale demo network"});
    ASSERT_EQ(settle(coordinator.connectByAccessCode(code)).phase, NetworkSessionPhase::connected);
    ASSERT_TRUE(settle(coordinator.renameSavedNetwork("net-7", "Home net renamed")));
    settle(coordinator.disconnectCurrent());

    ASSERT_EQ(settle(GetParam().reconnect(coordinator, code)).phase, NetworkSessionPhase::connected);
    const NetworkProvider& provider = services.app.networkProvider;
    // Joining again with the same code must reuse the entry for net-7 and not add a second one.
    ASSERT_EQ(provider.localNetworks().size(), 1u);
    EXPECT_EQ(provider.localNetworks().front().networkName, "Home net renamed");
    EXPECT_EQ(provider.networkName(), "Home net renamed");
    EXPECT_EQ(services.storage->network().localNetworks().front().networkName, "Home net renamed");
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RenamedNetworkReconnectTest,
    testing::Values(ReconnectRow{"savedNetwork", [](Coordinator& c, const std::string&) {
                                     return c.connectSavedNetwork("net-7");
                                 }},
                    ReconnectRow{"accessCodeAgain", [](Coordinator& c, const std::string& code) {
                                     return c.connectByAccessCode(code);
                                 }}),
    [](const testing::TestParamInfo<ReconnectRow>& info) { return std::string(info.param.name); });

// ---- Disconnect reason ----

struct ReasonCase {
    const char* name;
    ScriptedReply reply;
    std::optional<NetworkFailureReason> result;
    NetworkSessionPhase phase;
    std::optional<NetworkFailureReason> failure;
};

// With no value the key is left out altogether, which is how the row for an absent status differs
// from the one for zero.
ScriptedReply status(std::optional<int> networkStatus) {
    base::Json info{{"networkId", "net-7"}};
    if (networkStatus) info["networkStatus"] = *networkStatus;
    return ScriptedReply{.info = info};
}

ScriptedReply refusal(std::int64_t code) { return ScriptedReply{.code = code, .msg = "refused"}; }

class DisconnectReasonTest : public NetworkSessionMembershipsTest, public testing::WithParamInterface<ReasonCase> {};

// Each row starts failed with awgConnectFailed and the tunnel still up, so an unchanged state is
// recognisable by that reason.
TEST_P(DisconnectReasonTest, ActsOnTheCloudsAnswer) {
    const ReasonCase& row = GetParam();
    failWhileTunnelUp();
    services.standin.script(kSimpleInfoPath, row.reply);
    EXPECT_EQ(settle(coordinator.refreshDisconnectReason()), row.result);
    EXPECT_EQ(coordinator.state().phase(), row.phase);
    EXPECT_EQ(coordinator.state().failureReason(), row.failure);
}

constexpr auto kRemoved = NetworkFailureReason::removedOrStopped;

// Status 1 returns the session to connected and clears the failure, as the tunnel is up. Status 2
// stops it, 3 and 4 suspend it, and the other values tried, a missing status and a reply without
// info all mean removed. Five refusal codes mean removed too; another code, such as 50000001,
// answers nothing and leaves the failure as it was.
INSTANTIATE_TEST_SUITE_P(
    Rows, DisconnectReasonTest,
    testing::Values(
        ReasonCase{"normalWithTheTunnelUp", status(1), std::nullopt, NetworkSessionPhase::connected, std::nullopt},
        ReasonCase{"stopped", status(2), NetworkFailureReason::serverStopped, NetworkSessionPhase::stopped,
                   NetworkFailureReason::serverStopped},
        ReasonCase{"outOfData3", status(3), NetworkFailureReason::outOfData, NetworkSessionPhase::suspended,
                   NetworkFailureReason::outOfData},
        ReasonCase{"outOfData4", status(4), NetworkFailureReason::outOfData, NetworkSessionPhase::suspended,
                   NetworkFailureReason::outOfData},
        ReasonCase{"zero", status(0), kRemoved, NetworkSessionPhase::removed, kRemoved},
        ReasonCase{"negative", status(-1), kRemoved, NetworkSessionPhase::removed, kRemoved},
        ReasonCase{"five", status(5), kRemoved, NetworkSessionPhase::removed, kRemoved},
        ReasonCase{"six", status(6), kRemoved, NetworkSessionPhase::removed, kRemoved},
        ReasonCase{"absent", status(std::nullopt), kRemoved, NetworkSessionPhase::removed, kRemoved},
        ReasonCase{"noInfo", ScriptedReply{}, kRemoved, NetworkSessionPhase::removed, kRemoved},
        ReasonCase{"code50003042", refusal(50003042), kRemoved, NetworkSessionPhase::removed, kRemoved},
        ReasonCase{"code50003107", refusal(50003107), kRemoved, NetworkSessionPhase::removed, kRemoved},
        ReasonCase{"code50003134", refusal(50003134), kRemoved, NetworkSessionPhase::removed, kRemoved},
        ReasonCase{"code50003145", refusal(50003145), kRemoved, NetworkSessionPhase::removed, kRemoved},
        ReasonCase{"code50003182", refusal(50003182), kRemoved, NetworkSessionPhase::removed, kRemoved},
        ReasonCase{"otherRefusal", refusal(50000001), std::nullopt, NetworkSessionPhase::failed,
                   NetworkFailureReason::awgConnectFailed}),
    [](const testing::TestParamInfo<ReasonCase>& info) { return std::string(info.param.name); });

TEST_F(NetworkSessionMembershipsTest, TheNetworkStatusOfTheRecordsIsWhatTheSessionReads) {
    addNetwork("net-7");
    failWhileTunnelUp();
    services.standin.plane().setNetworkStatus("net-7", 4);
    EXPECT_EQ(settle(coordinator.refreshDisconnectReason()), NetworkFailureReason::outOfData);
    EXPECT_EQ(coordinator.state().phase(), NetworkSessionPhase::suspended);
    EXPECT_EQ(lastDiagnosticReason(), "disconnect_reason_out_of_data");
}

// The held reply carries status 3, which would suspend the session if it were applied. Since a new
// attempt began in between, it must answer nothing.
TEST_F(NetworkSessionMembershipsTest, AReasonThatArrivesAfterANewAttemptBeganChangesNothing) {
    failWhileTunnelUp();
    services.standin.script(kSimpleInfoPath, ScriptedReply{.info = {{"networkStatus", 3}}, .delay = 1s});
    const auto asking = coordinator.refreshDisconnectReason();
    ASSERT_TRUE(runUntil([&] { return services.requestCount(kSimpleInfoPath) == 1; }));
    coordinator._beginAttempt("test_connect", NetworkSessionPhase::fetchingConfig, NetworkConnectSource::savedNetwork,
                              "net-7");
    // The whole state is copied after the new attempt began, so the comparison covers its attempt
    // id, phase and diagnostics as well.
    const NetworkSessionState before = coordinator.state();
    clock.advance(1s);
    EXPECT_EQ(settle(asking), std::nullopt);
    EXPECT_EQ(coordinator.state(), before);
}

// ---- Payment page ----

struct PayUrlCase {
    const char* name;
    std::optional<ScriptedReply> reply;  // none: the records' own answer
    std::optional<std::string> address;
    bool fails;
};

class PayUrlTest : public NetworkSessionMembershipsTest, public testing::WithParamInterface<PayUrlCase> {};

TEST_P(PayUrlTest, AnswersTheAddressAsGiven) {
    addNetwork("net-7");
    joinNetworks({"net-7"}, "net-7");
    if (GetParam().reply) services.standin.script(kPayUrlPath, *GetParam().reply);
    const auto asking = coordinator.getPayUrl();
    // Waits for completion only. The error, if there is one, comes out of result(), where
    // EXPECT_THROW can catch it.
    ASSERT_TRUE(runUntil([&] { return asking.isCompleted(); }));
    if (GetParam().fails) {
        EXPECT_THROW(asking.result(), TolvarFormatError);
        return;
    }
    EXPECT_EQ(asking.result(), GetParam().address);
    ASSERT_EQ(services.requestCount(kPayUrlPath), 1);
    // getPayUrl takes no id, so the query must name the current network, net-7.
    EXPECT_EQ(services.standin.requestsTo(kPayUrlPath)[0].queryValue("networkId"), "net-7");
}

// A refusal and a reply without payUrl both give no address, but a payUrl of the wrong type, here
// the number 42, is a format error and not a missing value.
INSTANTIATE_TEST_SUITE_P(
    Rows, PayUrlTest,
    testing::Values(PayUrlCase{"theRecordsAddress", std::nullopt, "https://localhost/pay?networkId=net-7", false},
                    PayUrlCase{"aRefusal", refusal(50003042), std::nullopt, false},
                    PayUrlCase{"noPayUrl", ScriptedReply{.info = {{"networkId", "net-7"}}}, std::nullopt, false},
                    PayUrlCase{"aPayUrlThatIsNotText", ScriptedReply{.info = {{"payUrl", 42}}}, std::nullopt, true}),
    [](const testing::TestParamInfo<PayUrlCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace test
