// The hub's access-code flow over the real session and the control-plane stand-in:
// the submission with its guards, online check and result fence, the failure table,
// the control plane's lock and its countdown, codes handed in from outside, the
// add-network flow, and leaving or resuming the network the device is already in.
#include "app/utils/lumvale_code.h"
#include "tests/app/pages/connection/hub/hub_start_fixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <chrono>

namespace test {
namespace {

using namespace std::chrono_literals;
using P = PageStatus;
using C = ChatCodeStatus;
using V = VpnConnectStatus;

using ScriptedReplyOf = standin::ScriptedReply;

// Scripted replies and request counts both use this path, so a test that scripts a refusal and
// then counts requests is looking at the same endpoint.
constexpr char kAccessPath[] = "/inc/m-lumvale/p/dynamic-code/v1/access";

// The cast drops any part below a millisecond. The lock tests use the result to seed a saved lock
// end, in the unit that saveAccessCodeLockUntil takes.
std::int64_t epochMs(base::Clock::WallTime at) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}

class HubAccessCodeTest : public HubStartTest {
protected:
    // Submits `code` and runs until the submission has ended, frames included.
    void submit(const QString& code) {
        // An ASSERT in a helper returns from the helper only. If the submission never ends, the
        // calling test still goes on and checks a hub that is in the middle of its work, so the
        // first failure reported is the one to read.
        const base::Future<void> submitted = hub->chatCode(code);
        ASSERT_TRUE(settleWithFrames([&] { return submitted.isCompleted(); }));
        submitted.result();
    }
    // Keeps the order and any duplicates, so comparing with an exact list also proves that no
    // further failure toast was shown. Success toasts are left out.
    std::vector<std::string> failureToasts() const {
        std::vector<std::string> shown;
        for (const std::string& event : toasts.events) {
            if (event.starts_with("failure:")) shown.push_back(event);
        }
        return shown;
    }
};

// ---- Submission ----

TEST_F(HubAccessCodeTest, NormalisesATypedCodeAndSubmitsIt) {
    openHub(P::inputCode);
    // Both spaces and the hyphen go and the letters are raised, which leaves the eight characters
    // ABCD23X4. No network was added for this code, so the request does go out and comes back
    // refused.
    submit(QStringLiteral("ab cd-2 3x4"));
    EXPECT_EQ(network.submittedCodes, std::vector<std::string>{"ABCD23X4"});
    EXPECT_EQ(services.requestCount(kAccessPath), 1);
    EXPECT_EQ(hub->chatStatus(), C::failed) << "the stand-in knows no such code";
}

TEST_F(HubAccessCodeTest, TheControlPlanesCodesWithDigitsNormaliseToThemselvesAndConnect) {
    std::string withDigit;
    // The test does not choose the codes, so it adds up to 20 networks until one code holds a
    // digit from 2 to 9. Each code made on the way must also pass the normaliser unchanged.
    for (int i = 0; i < 20 && withDigit.empty(); ++i) {
        const std::string code = addNetwork("net-" + std::to_string(i));
        EXPECT_EQ(normalizeLumvaleAccessCode(QString::fromStdString(code)).toStdString(), code);
        if (code.find_first_of("23456789") != std::string::npos) withDigit = code;
    }
    // This has to stop the test: substr(4) on an empty string throws std::out_of_range.
    ASSERT_FALSE(withDigit.empty());
    openHub(P::inputCode);

    // Rebuilds the code as a person might type it. ABCD23X4, for example, becomes abcd-23x4, and
    // the submission has to turn that back into the original.
    const QString typed = QString::fromStdString(withDigit.substr(0, 4) + "-" + withDigit.substr(4)).toLower();
    submit(typed);
    EXPECT_EQ(network.submittedCodes, std::vector<std::string>{withDigit});
    EXPECT_EQ(hub->pageStatus(), P::connected);
    EXPECT_EQ(hub->chatStatus(), C::normal);
    EXPECT_EQ(hub->vpnStatus(), V::connected);
    EXPECT_EQ(successToasts(), std::vector<std::string>{"success:connection_connectedToast"});
}

TEST_F(HubAccessCodeTest, ASevenCharacterCodeChangesNothing) {
    openHub(P::inputCode);
    // The spy is made after the hub has opened, so the signals of opening are not counted and zero
    // means the submission itself changed nothing.
    QSignalSpy changed(hub.get(), &HubStartController::uiStateChanged);
    // Eight characters are typed, but seven remain without the hyphen. The length guard comes
    // before the online check, which is why not even a connectivity refresh is expected.
    submit(QStringLiteral("abc-1234"));
    EXPECT_TRUE(network.submittedCodes.empty());
    EXPECT_EQ(network.count("refreshConnectivity"), 0);
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(HubAccessCodeTest, ASecondSubmissionWhileOneWaitsIsDropped) {
    const std::string first = addNetwork("net-A");
    const std::string second = addNetwork("net-B");
    openHub(P::inputCode);
    // Holding the operation keeps the first submission in the verifying state for as long as the
    // test needs to send a second one.
    network.heldOperations = {"connectByAccessCode"};

    const base::Future<void> waiting = hub->chatCode(QString::fromStdString(first));
    ASSERT_TRUE(settleUntil([&] { return network.count("connectByAccessCode") == 1; }));
    EXPECT_EQ(hub->chatStatus(), C::verifying);
    const base::Future<void> dropped = hub->chatCode(QString::fromStdString(second));
    // The second submission ends while the first is still held, so it returns early and does not
    // wait its turn.
    ASSERT_TRUE(settleUntil([&] { return dropped.isCompleted(); }));
    EXPECT_EQ(network.submittedCodes, std::vector<std::string>{first});

    network.releaseOperations();
    ASSERT_TRUE(settleWithFrames([&] { return waiting.isCompleted(); }));
    // Checked again after the release, because a second code that had been queued instead of
    // dropped would be submitted only now.
    EXPECT_EQ(network.submittedCodes, std::vector<std::string>{first});
    EXPECT_EQ(coordinator.state().activeNetworkId(), "net-A");
}

struct ProbeCase {
    const char* name;
    bool onlineAgain;  // at the second probe
    // Empty when the submission is expected to go through. The test then checks for the connected
    // page instead of an error beside the input.
    std::optional<C> chat;
    int accessRequests;
};

class HubAccessCodeProbes : public HubAccessCodeTest, public testing::WithParamInterface<ProbeCase> {};

TEST_P(HubAccessCodeProbes, AskTwiceThreeHundredMillisecondsApart) {
    const std::string code = addNetwork("net-A");
    openHub(P::inputCode);
    // This answer also has to serve the second probe in the row that stays offline, since that row
    // sets no other.
    services.connectivity.results = {ConnectivityResult::none};

    const base::Future<void> submitted = hub->chatCode(QString::fromStdString(code));
    // The clock may move only after the first probe has been made, because the recheck delay is
    // measured from there.
    ASSERT_TRUE(settleUntil([&] { return network.count("refreshConnectivity") == 1; }));
    // Stops one millisecond short of the delay to show that the second probe does not come early.
    // The answer can then be changed between the two probes, and the last millisecond sets off the
    // second one.
    clock.advance(HubStartController::kAccessCodeOnlineRecheckDelay - 1ms);
    EXPECT_EQ(network.count("refreshConnectivity"), 1);
    if (GetParam().onlineAgain) services.connectivity.results = {ConnectivityResult::wifi};
    clock.advance(1ms);
    ASSERT_TRUE(settleWithFrames([&] { return submitted.isCompleted(); }));

    EXPECT_EQ(network.count("refreshConnectivity"), 2);
    // Being offline twice must stop the code before it reaches the control plane, so that row
    // expects no request at all.
    EXPECT_EQ(services.requestCount(kAccessPath), GetParam().accessRequests);
    if (GetParam().chat) {
        EXPECT_EQ(hub->chatStatus(), *GetParam().chat);
        EXPECT_EQ(hub->pageStatus(), P::inputCode);
        EXPECT_EQ(hub->vpnStatus(), V::disconnected);
    } else {
        EXPECT_EQ(hub->pageStatus(), P::connected);
    }
}

// GoogleTest accepts only letters, digits and underscores in a parameterised test name, so the
// case names are written as single words.
INSTANTIATE_TEST_SUITE_P(Table, HubAccessCodeProbes,
                         testing::Values(ProbeCase{"OfflineTwiceBlocksTheCode", false, C::networkError, 0},
                                         ProbeCase{"OnlineAtTheSecondProbeSubmits", true, std::nullopt, 1}),
                         [](const testing::TestParamInfo<ProbeCase>& info) { return std::string(info.param.name); });

TEST_F(HubAccessCodeTest, AStaleOrOlderAttemptsResultIsDropped) {
    openHub(P::inputCode);
    // Each submission takes the next answer. The first makes attempt 5 the applied one. The second
    // carries attempt 3 and loses on its number. The third carries attempt 9, which is newer than
    // 5, so only its stale flag can drop it.
    network.answers = {
        NetworkSessionResult{.phase = NetworkSessionPhase::failed,
                             .failureReason = NetworkFailureReason::invalidCode,
                             .attemptId = 5},
        // Older than the one applied: it would show the connected page.
        NetworkSessionResult{.phase = NetworkSessionPhase::failed,
                             .failureReason = NetworkFailureReason::awgConnectFailed,
                             .networkId = "net-Z",
                             .attemptId = 3},
        NetworkSessionResult{.phase = NetworkSessionPhase::connected, .networkId = "net-Z", .attemptId = 9, .stale = true},
    };
    submit(QStringLiteral("ABCD2345"));
    // The two dropped submissions start from this failed status, so the normal status expected
    // after them shows that a new submission clears the old error.
    ASSERT_EQ(hub->chatStatus(), C::failed);

    for (int dropped = 0; dropped < 2; ++dropped) {
        submit(QStringLiteral("ABCD2345"));
        EXPECT_EQ(hub->pageStatus(), P::inputCode);
        EXPECT_EQ(hub->chatStatus(), C::normal) << "the dropped submission leaves the input usable";
        // The answer for attempt 3 names net-Z and a tunnel failure, the kind of result that
        // otherwise leaves a network to retry. Dropping it must leave no trace of that.
        EXPECT_FALSE(hub->_retryNetworkId);
    }
    // All three codes reached the session. The fence discards results, not submissions.
    EXPECT_EQ(network.submittedCodes.size(), 3u);
}

// ---- The failure table ----

enum class Refusal {
    clockOff,
    serverLock,
    deviceOffline,
    serviceUnreachable,
    alreadyInAnotherNetwork,
    refusedCode,
    deviceLimit,
    tooManyRequests,
    tunnelFailedAfterTheCode,
};

// The refusal selects how the failure is set up, and the other fields are what the hub must show
// afterwards. The VPN status has no field because each row ends disconnected.
struct FailureCase {
    const char* name;
    Refusal refusal;
    C chat;
    P page;
    // The complete list of failure toasts in order. An empty list is a check too: the failure may
    // show only beside the input.
    std::vector<std::string> toasts;
};

class HubAccessCodeFailures : public HubAccessCodeTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(HubAccessCodeFailures, ShowTheirRowOfTheTable) {
    const FailureCase& row = GetParam();
    const std::string code = addNetwork("net-A");
    openHub(P::inputCode);
    // Seven rows script the control plane's reply, so the session's own mapping from reply to
    // failure is under test as well. The offline row replaces the session's answer, and the tunnel
    // row lets the code succeed and fails the platform plugin instead.
    switch (row.refusal) {
        case Refusal::clockOff:
            services.standin.script(kAccessPath, ScriptedReply{.code = 50000007, .msg = "timestamp"});
            break;
        case Refusal::serverLock:
            // The lock comes from lockTime, counted in seconds: 120 appears as 2:00 below.
            services.standin.script(kAccessPath, ScriptedReply{.info = {{"verifyResult", false}, {"lockTime", 120}}});
            break;
        case Refusal::deviceOffline:
            // The stand-in cannot take the host's network away; the session's answer is given instead.
            network.answers = {NetworkSessionResult{.phase = NetworkSessionPhase::failed,
                                                    .failureReason = NetworkFailureReason::deviceOffline,
                                                    .message = "no network"}};
            break;
        case Refusal::serviceUnreachable:
            // The body is not JSON, so there is no reply code or message to read. The row expects
            // the service to be reported as unavailable, without a toast.
            services.standin.script(kAccessPath, ScriptedReply{.rawBody = QByteArray("<html>")});
            break;
        case Refusal::alreadyInAnotherNetwork:
            // Only adding a network reports it: a connect takes the joined network instead.
            hub->beginAddNetwork();
            services.standin.script(kAccessPath, ScriptedReply{.code = 50003225, .msg = "joined elsewhere"});
            break;
        case Refusal::refusedCode:
            services.standin.script(kAccessPath, ScriptedReply{.code = 50003001, .msg = "refused"});
            break;
        case Refusal::deviceLimit:
            // The code itself is accepted here and the limit is reported beside it. A positive
            // verifyResult alone must therefore not lead to a connection.
            services.standin.script(
                kAccessPath,
                ScriptedReply{.info = {{"verifyResult", true}, {"deviceLimitExceeded", true}, {"networkId", "net-A"}}});
            break;
        case Refusal::tooManyRequests:
            // This ends as an ordinary failure with the server's message in a toast. Only a reply
            // with a lock time, as in the ServerLock row, starts the countdown.
            services.standin.script(kAccessPath, ScriptedReply{.code = 429, .msg = "slow down"});
            break;
        case Refusal::tunnelFailedAfterTheCode:
            // The access request runs against the real code of net-A and succeeds. The failure
            // comes later, when the plugin is asked to start the tunnel, so the hub is already on
            // the connected page with the input back to normal.
            plugin.scriptReply("start", ScriptedReplyOf::platformError("vpn_config_invalid", "refused"));
            break;
    }

    submit(QString::fromStdString(code));
    // The end of the submission does not cover the coordinator's disconnect notice, so the test
    // waits for that too before it reads the final state and the toasts.
    ASSERT_TRUE(drain([&] { return !coordinator._cloudDisconnectNotice.running(); }));

    EXPECT_EQ(hub->chatStatus(), row.chat);
    EXPECT_EQ(hub->pageStatus(), row.page);
    EXPECT_EQ(hub->vpnStatus(), V::disconnected);
    EXPECT_EQ(failureToasts(), row.toasts);
    if (row.refusal == Refusal::serverLock) {
        EXPECT_EQ(hub->formattedTime(), QStringLiteral("2:00"));
    }
    if (row.refusal == Refusal::tunnelFailedAfterTheCode) {
        // The network is known once its code is accepted, so the hub keeps its id for a retry.
        EXPECT_EQ(hub->_retryNetworkId, "net-A");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, HubAccessCodeFailures,
    testing::Values(FailureCase{"ClockOff", Refusal::clockOff, C::invalidTimestamp, P::inputCode, {}},
                    FailureCase{"ServerLock", Refusal::serverLock, C::rateLimited, P::inputCode, {}},
                    FailureCase{"DeviceOffline", Refusal::deviceOffline, C::networkError, P::inputCode, {}},
                    FailureCase{"ServiceUnreachable", Refusal::serviceUnreachable, C::serviceUnavailable, P::inputCode, {}},
                    FailureCase{"AlreadyInAnotherNetwork", Refusal::alreadyInAnotherNetwork, C::alreadyInNetwork,
                                P::inputCode, {}},
                    FailureCase{"RefusedCode", Refusal::refusedCode, C::failed, P::inputCode, {"failure:refused"}},
                    FailureCase{"DeviceLimit", Refusal::deviceLimit, C::deviceLimitExceeded, P::inputCode, {}},
                    FailureCase{"TooManyRequests", Refusal::tooManyRequests, C::failed, P::inputCode,
                                {"failure:slow down"}},
                    FailureCase{"TunnelFailedAfterTheCode", Refusal::tunnelFailedAfterTheCode, C::normal, P::connected,
                                {"failure:PlatformException(vpn_config_invalid, refused)"}}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// ---- The control plane's lock ----

TEST_F(HubAccessCodeTest, AServerLockCountsDownOnTheClockSurvivesARestartAndEnds) {
    const std::string code = addNetwork("net-A");
    openHub(P::inputCode);
    services.standin.script(kAccessPath, ScriptedReply{.info = {{"verifyResult", false}, {"lockTime", 120}}});
    submit(QString::fromStdString(code));
    ASSERT_EQ(hub->chatStatus(), C::rateLimited);
    EXPECT_EQ(hub->formattedTime(), QStringLiteral("2:00"));
    clock.advance(1s);
    EXPECT_EQ(hub->formattedTime(), QStringLiteral("1:59"));
    // 120 seconds less the 11 that have passed leaves 109, shown as 1:49.
    clock.advance(10s);
    EXPECT_EQ(hub->formattedTime(), QStringLiteral("1:49"));

    // Every write while locked keeps the lock shown, and nothing is submitted.
    hub->setUiState({.chatStatus = C::normal});
    EXPECT_EQ(hub->chatStatus(), C::rateLimited);
    submit(QString::fromStdString(code));
    // Still the one request that brought the lock. The second submission was stopped inside the
    // hub.
    EXPECT_EQ(services.requestCount(kAccessPath), 1);

    SecurityStateStore& security = services.storage->security();
    // The lock is written to the store asynchronously. The hub may be destroyed only once the
    // write has landed, or the next hub would find no lock to restore.
    ASSERT_TRUE(runUntil([&] { return security.accessCodeLockUntil().has_value(); }));
    hub.reset();
    // These 20 seconds pass with no hub alive to count them. The new hub has to work from the
    // stored end time: 120 - 1 - 10 - 20 = 89 seconds, shown as 1:29.
    clock.advance(20s);
    openHub(P::inputCode);
    EXPECT_EQ(hub->chatStatus(), C::rateLimited);
    EXPECT_EQ(hub->formattedTime(), QStringLiteral("1:29"));

    // 89 - 88 leaves the last second, and the next step of the clock ends the lock.
    clock.advance(88s);
    EXPECT_EQ(hub->formattedTime(), QStringLiteral("0:01"));
    clock.advance(1s);
    EXPECT_EQ(hub->chatStatus(), C::normal);
    EXPECT_EQ(hub->countdownSeconds(), HubStartController::kCountdownIdleSeconds);
    EXPECT_FALSE(hub->isAccessCodeLocked());
    // Clearing the stored lock is asynchronous as well, so it is waited for. A lock left in the
    // store would be read again at the next start.
    EXPECT_TRUE(runUntil([&] { return !security.accessCodeLockUntil().has_value(); }));
}

TEST_F(HubAccessCodeTest, ALockWithAFifthOfASecondLeftShowsOneSecondOnceAndEnds) {
    await(services.storage->security().saveAccessCodeLockUntil(epochMs(clock.now() + 200ms)));
    // Built by hand instead of through openHub, because the listener must be connected before
    // initializeState reads the saved lock. Otherwise the first value shown would be missed.
    hub = std::make_unique<Hub>(hubServices(), effects);
    std::vector<QString> shown;
    QObject::connect(hub.get(), &HubStartController::countdownSecondsChanged,
                     [&] { shown.push_back(hub->formattedTime()); });
    hub->initializeState(P::inputCode);
    ASSERT_EQ(hub->chatStatus(), C::rateLimited);

    clock.advance(1s);
    // The 200 ms that remain are rounded up to one second, so a running lock never appears as
    // 0:00. The value must also come only once, although restoring the lock and ticking could both
    // report it.
    EXPECT_EQ(std::ranges::count(shown, QStringLiteral("0:01")), 1);
    // Once the lock is over the countdown returns to its idle value, which formats as 5:00.
    EXPECT_EQ(shown.back(), QStringLiteral("5:00"));
    EXPECT_EQ(hub->chatStatus(), C::normal);
    // Five more seconds show that the countdown has stopped and does not start over.
    clock.advance(5s);
    EXPECT_EQ(std::ranges::count(shown, QStringLiteral("0:01")), 1);
}

// ---- Codes from outside ----

TEST_F(HubAccessCodeTest, TheNewestQueuedCodeSurvivesTheOlderOnesConsumption) {
    openHub(P::inputCode);
    // Only six characters remain without the hyphen, so the code is refused.
    EXPECT_FALSE(hub->queueIncomingAccessCode(QStringLiteral("abc-123")));
    EXPECT_TRUE(hub->queueIncomingAccessCode(QStringLiteral("abcd-2345")));
    EXPECT_TRUE(hub->queueIncomingAccessCode(QStringLiteral("wxyz 6789")));
    // The refused code used up no id: abcd-2345 got 1 and wxyz 6789 got 2. Only the newest code is
    // kept.
    EXPECT_EQ(hub->incomingAccessCode(), (HubIncomingAccessCode{2, "WXYZ6789"}));

    // Consuming goes by id. Whoever is done with code 1 must not remove code 2, which arrived in
    // the meantime.
    hub->consumeIncomingAccessCode(1);
    EXPECT_EQ(hub->incomingAccessCode(), (HubIncomingAccessCode{2, "WXYZ6789"}));
    hub->consumeIncomingAccessCode(2);
    EXPECT_FALSE(hub->incomingAccessCode());
}

TEST_F(HubAccessCodeTest, NoCodeIsQueuedWhileTheLockRuns) {
    // The lock has to be in the store before the hub opens, since that is when it is read.
    await(services.storage->security().saveAccessCodeLockUntil(epochMs(clock.now() + 60s)));
    openHub(P::inputCode);
    // The code is well formed, so the running lock is the only reason to refuse it.
    EXPECT_FALSE(hub->queueIncomingAccessCode(QStringLiteral("ABCD2345")));
    EXPECT_FALSE(hub->incomingAccessCode());
}

// ---- The add-network flow ----

class HubAddNetworkTest : public HubAccessCodeTest {
protected:
    // The hub on the connected page of a running connection on net-A.
    void openConnected() {
        // The session must be connected before the hub opens, so that the hub starts from a
        // running connection and does not make one itself.
        joinNetworks({"net-A"}, "net-A");
        connectSession("net-A");
        openHub();
        ASSERT_EQ(hub->pageStatus(), P::connected);
        ASSERT_EQ(hub->vpnStatus(), V::connected);
    }
};

TEST_F(HubAddNetworkTest, ADeviceLimitKeepsTheConnectedPageAndCancelRestoresTheStatus) {
    const std::string code = addNetwork("net-B");
    openConnected();
    hub->beginAddNetwork(/*keepConnectedPage=*/true);
    EXPECT_TRUE(hub->isAddingNetwork());
    services.standin.script(
        kAccessPath,
        ScriptedReply{.info = {{"verifyResult", true}, {"deviceLimitExceeded", true}, {"networkId", "net-B"}}});

    submit(QString::fromStdString(code));
    // While a network is being added, the same chatCode call goes to the session's add operation
    // instead of its connect operation.
    EXPECT_EQ(network.count("addNetworkByAccessCode"), 1);
    EXPECT_EQ(hub->pageStatus(), P::connected);
    EXPECT_EQ(hub->vpnStatus(), V::connected);
    EXPECT_EQ(hub->chatStatus(), C::deviceLimitExceeded);

    // The status is set wrong on purpose. The connected status after the cancel can then only come
    // from the cancel itself, not from a value nobody touched.
    hub->setUiState({.vpnStatus = V::connecting});
    hub->cancelAddNetwork();
    EXPECT_FALSE(hub->isAddingNetwork());
    EXPECT_EQ(hub->pageStatus(), P::connected);
    EXPECT_EQ(hub->chatStatus(), C::normal);
    EXPECT_EQ(hub->vpnStatus(), V::connected);
}

TEST_F(HubAddNetworkTest, AnAddedNetworkEndsTheFlowWithItsToast) {
    const std::string code = addNetwork("net-B");
    openConnected();
    hub->beginAddNetwork(/*keepConnectedPage=*/true);
    // The submit helper hands its code straight to the hub, so the typed text is filled in
    // separately to show that success clears it.
    hub->setTypedAccessCode(QString::fromStdString(code));

    submit(QString::fromStdString(code));
    EXPECT_FALSE(hub->isAddingNetwork());
    EXPECT_TRUE(hub->typedAccessCode().isEmpty());
    EXPECT_EQ(hub->pageStatus(), P::connected);
    EXPECT_EQ(hub->vpnStatus(), V::connected);
    EXPECT_EQ(coordinator.state().activeNetworkId(), "net-A") << "the running connection stays";
    EXPECT_EQ(successToasts(), std::vector<std::string>{"success:connection_networkAdded"});
}

// ---- The network the device is already in ----

TEST_F(HubAccessCodeTest, LeaveAfterConfirmingThenResumeEachReachTheControllerOnce) {
    addNetwork("net-A");
    joinNetworks({"net-A"}, "net-A");
    openHub(P::inputCode);
    // The id and the status are set by hand, in place of a reply that reports the device as
    // already joined.
    hub->_existingNetworkId = "net-A";
    hub->setUiState({.chatStatus = C::alreadyInNetwork});

    hub->confirmLeaveExistingNetwork();
    // Confirming the leave only opens a dialog at first. The network is cleared after the dialog's
    // own confirmation.
    ASSERT_TRUE(settleUntil([&] { return dialogs.top() != nullptr; }));
    auto* alert = qobject_cast<AlertDialogModel*>(dialogs.top()->controller());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), QStringLiteral("connection_leaveNetworkConfirmTitle"));
    EXPECT_EQ(alert->contentText(), QStringLiteral("connection_leaveNetworkConfirmContent"));
    EXPECT_EQ(alert->confirmText(), QStringLiteral("base_confirm"));
    EXPECT_TRUE(alert->showCancel());
    alert->confirm();
    // Waits for both the session call and the forgotten id, so that the checks below see a
    // finished leave and not one halfway through.
    ASSERT_TRUE(settleUntil([&] { return network.count("clearCurrentNetwork") == 1 && !hub->_existingNetworkId; }));
    EXPECT_EQ(hub->pageStatus(), P::inputCode);
    EXPECT_EQ(hub->chatStatus(), C::normal);
    EXPECT_EQ(hub->vpnStatus(), V::disconnected);

    // Leaving has dropped the id, and resuming needs one.
    hub->_existingNetworkId = "net-A";
    const base::Future<void> resumed = hub->resumeExistingNetwork();
    // The page changes within the call itself, before the returned future completes.
    EXPECT_EQ(hub->pageStatus(), P::connecting);
    ASSERT_TRUE(settleWithFrames([&] { return resumed.isCompleted(); }));
    // Resuming goes through the saved network and needs no access code. The clear count below
    // stays at one, so it does not leave the network again.
    EXPECT_EQ(network.savedConnects, std::vector<std::string>{"net-A"});
    EXPECT_EQ(network.count("clearCurrentNetwork"), 1);
    EXPECT_EQ(hub->pageStatus(), P::connected);
    EXPECT_EQ(hub->vpnStatus(), V::connected);
}

TEST_F(HubAccessCodeTest, WithoutAKnownNetworkLeaveAndResumeOnlyTellTheUser) {
    openHub(P::inputCode);
    hub->confirmLeaveExistingNetwork();
    runUntilComplete(hub->leaveExistingNetwork());
    runUntilComplete(hub->resumeExistingNetwork());
    // One toast for each of the three calls, including the confirmation, which must not open its
    // dialog when there is no network to leave.
    EXPECT_EQ(failureToasts(), std::vector<std::string>(3, "failure:connection_alreadyInNetworkUnknown"));
    EXPECT_EQ(dialogs.top(), nullptr);
    EXPECT_EQ(network.count("clearCurrentNetwork") + network.count("connectSavedNetwork"), 0);
}

}  // namespace
}  // namespace test
