/*
 * Puts the device detail controller through its loads and checks what reaches its lists, the
 * feedback panel, the stored cache, the toasts and the log. A load sends four requests; the tests
 * script or hold back replies, act while the load is in flight, and let it end by moving the fake
 * clock. Order matters there: a test waits until the control plane has counted the request before
 * it advances the clock, or the time could pass before the delayed reply is due. Two parameterized
 * suites run the same steps over a table, one for changes made during a load and one for failing
 * requests.
 */
#include "app/pages/device/device_detail/device_detail_binding.h"
#include "base/async/dispatcher.h"
#include "tests/app/pages/device/device_detail/device_detail_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>

using namespace lumvale;

namespace {

using base::Json;
using namespace std::chrono_literals;
using namespace device_detail_test;
using control_plane_test::kUserToken;

class DeviceDetailLoadingTest : public DeviceDetailFixture {};

TEST_F(DeviceDetailLoadingTest, FourRequestsRunTogetherAndAnIdenticalReplyChangesNothing) {
    // Only the device info is held back, so the other three requests arriving before the clock
    // moves shows that they do not wait for its reply.
    delayInfo(1s);
    const base::Future<void> load = logic->loadInitialData();
    EXPECT_TRUE(logic->isLoading());
    EXPECT_TRUE(logic->isRequesting());
    // All four are out while the device info is still held back.
    for (const char* path : {kClientsPath, kCodesPath, kExpiredPath}) ASSERT_TRUE(waitForRequests(path, 1)) << path;
    ASSERT_TRUE(waitForRequests(kInfoPath, 1));
    EXPECT_FALSE(load.isCompleted());
    EXPECT_EQ(standin.requestsTo(kInfoPath)[0].queryValue("deviceMac"), kMac);
    EXPECT_EQ(standin.requestsTo(kClientsPath)[0].queryValue("primaryDeviceMac"), kMac);
    EXPECT_EQ(standin.requestsTo(kCodesPath)[0].queryValue("deviceMac"), kMac);
    // The expired list takes its MAC in a JSON body, where the other three requests carry it in
    // the query.
    EXPECT_EQ(bodyOf(standin.requestsTo(kExpiredPath)[0]), (Json{{"primaryDeviceMac", kMac}}));

    clock.advance(1s);
    ASSERT_TRUE(test::runUntilComplete(load));
    EXPECT_FALSE(logic->isLoading());
    EXPECT_FALSE(logic->isRequesting());
    ASSERT_TRUE(logic->deviceInfo());
    EXPECT_EQ(*logic->deviceInfo(), (DeviceInfo{"d-1", kMac, "Hall", 1, "G1", "v2.4"}));
    // The fixture's device lists the tablet (000) ahead of the laptop (001), so the laptop at
    // index 0 shows that the controller's list is ordered by connection.
    ASSERT_EQ(logic->clientList().size(), 2u);
    EXPECT_EQ(logic->clientList()[0].name, "Laptop");  // connected first
    ASSERT_EQ(logic->pendingAccessCodes().size(), 1u);
    EXPECT_EQ(logic->pendingAccessCodes()[0].clientName, "Kid");
    // PENDINGA has defaultExpirationMinutes 30 and no expiry time in the fixture: 30 * 60 = 1800
    // seconds, still whole although the clock moved on by 1 s during the load.
    EXPECT_EQ(logic->pendingAccessCodes()[0].remainingSeconds(clock.now()), 1800);
    EXPECT_EQ(logic->generatedAccessCodes.count("PENDINGA"), 1u);
    ASSERT_EQ(logic->expiredAccessCodeNotices().size(), 1u);
    EXPECT_EQ(logic->expiredAccessCodeNotices()[0].clientAlias, "Old");
    const std::optional<Json> cache = stored();
    ASSERT_TRUE(cache);
    EXPECT_EQ((*cache)["clientList"].size(), 2u);
    // One change for each of the four signals the fixture counts, as the device info and all three
    // lists went from empty to filled.
    EXPECT_EQ(listChanges, 4);

    // From here the control plane answers from its own record of the device, which has to match
    // the scripted info for the reload to count as identical.
    standin.unscript(kInfoPath);
    const base::Future<void> again = logic->refreshPageData();
    ASSERT_TRUE(test::runUntilComplete(again));
    // The second request proves that the reload did go out, so the unchanged count below comes
    // from comparing the replies and not from skipping the load.
    EXPECT_EQ(requestCount(kInfoPath), 2);
    EXPECT_EQ(listChanges, 4);
}

TEST_F(DeviceDetailLoadingTest, APullDuringALoadJoinsIt) {
    delayInfo(1s);
    const base::Future<void> first = logic->loadInitialData();
    const base::Future<void> pull = logic->refreshPageData();
    ASSERT_TRUE(waitForRequests(kInfoPath, 1));
    clock.advance(1s);
    // Only the pull is awaited; finding the first future completed as well shows that both end
    // with the same load.
    ASSERT_TRUE(test::runUntilComplete(pull));
    EXPECT_TRUE(first.isCompleted());
    for (const char* path : {kInfoPath, kClientsPath, kCodesPath, kExpiredPath}) EXPECT_EQ(requestCount(path), 1);
}

TEST_F(DeviceDetailLoadingTest, AFailedFirstLoadShowsThePanelAndRetryLoadsWithTheSpinner) {
    standin.script(kInfoPath, ScriptedReply{.code = 5003, .msg = "Device service busy"});
    ASSERT_TRUE(test::runUntilComplete(logic->initializeDetailData()));
    // The message sent with the error code becomes the panel's description. A request that throws
    // gets the general text instead, as the failure cases further down show.
    EXPECT_EQ(*logic->feedbackState(), DeviceDetailFeedbackState::loadFailure(texts, "Device service busy"));
    EXPECT_EQ(logic->feedbackState()->title, "device_loadDetailFailedTitle");
    EXPECT_FALSE(logic->isLoading());
    EXPECT_FALSE(failuresToasted());

    standin.unscript(kInfoPath);
    // Not awaited at once, because the spinner must be on and the old panel gone before the reply
    // arrives.
    const base::Future<void> retry = logic->retryLoadData();
    EXPECT_TRUE(logic->isLoading());
    EXPECT_FALSE(logic->feedbackState());
    ASSERT_TRUE(test::runUntilComplete(retry));
    EXPECT_TRUE(logic->deviceInfo());
    EXPECT_FALSE(logic->feedbackState());
    EXPECT_FALSE(logic->isLoading());
}

TEST_F(DeviceDetailLoadingTest, AnEmptyDeviceInfoShowsDeviceUnavailableAndAppliesNothing) {
    // The reply succeeds but holds no fields. The other three requests still get their usual
    // answers, so the empty lists below show that those are dropped too.
    standin.script(kInfoPath, ScriptedReply{.info = Json::object()});
    ASSERT_TRUE(test::runUntilComplete(logic->loadInitialData()));
    EXPECT_EQ(logic->feedbackState(), DeviceDetailFeedbackState::deviceUnavailable(texts));
    EXPECT_EQ(logic->feedbackState()->title, "device_detailUnavailableTitle");
    EXPECT_TRUE(logic->clientList().empty());
    EXPECT_TRUE(logic->pendingAccessCodes().empty());
    EXPECT_TRUE(logic->expiredAccessCodeNotices().empty());
    EXPECT_FALSE(stored());
}

TEST_F(DeviceDetailLoadingTest, AFreshCacheShowsAtOnceAndAFailingReloadStaysQuiet) {
    {
        // A second controller fills the cache in the shared network store and is gone before the
        // test proper. `logic` has loaded nothing itself, so what it shows while the reply is held
        // can only come from that cache.
        auto writer = newLogic();
        ASSERT_TRUE(test::runUntilComplete(writer->loadInitialData()));
    }
    standin.script(kInfoPath, ScriptedReply{.code = 5003, .msg = "Device service busy", .delay = 1s});
    logic->onInit();
    // The writer's load made the first request, so the reload is the second.
    ASSERT_TRUE(waitForRequests(kInfoPath, 2));
    EXPECT_FALSE(logic->isLoading());
    ASSERT_TRUE(logic->deviceInfo());
    EXPECT_EQ(logic->clientList().size(), 2u);
    clock.advance(1s);
    // There is no future of this load at hand, so its end is read from isRequesting.
    ASSERT_TRUE(test::runUntil([&] { return !logic->isRequesting(); }));
    EXPECT_FALSE(logic->feedbackState());
    EXPECT_FALSE(failuresToasted());
    EXPECT_EQ(logic->deviceInfo()->deviceName, "Hall");
}

// A local change confirmed while a load is in flight, and what the load then leaves alone.
struct OverlapCase {
    // Used as the suffix of the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char* name;
    // Runs once the load's device info request has arrived and before its reply is released.
    std::function<void(DeviceDetailLogic&)> change;
    std::function<void(const DeviceDetailLogic&)> check;
};

// GoogleTest finds this by argument type and prints the case's name in place of the struct's raw
// bytes.
void PrintTo(const OverlapCase& c, std::ostream* out) { *out << c.name; }

class DeviceDetailOverlap : public DeviceDetailLoadingTest, public testing::WithParamInterface<OverlapCase> {};

TEST_P(DeviceDetailOverlap, ALoadKeepsWhatChangedMeanwhile) {
    ASSERT_TRUE(test::runUntilComplete(logic->loadInitialData()));
    // The name is still the old "Hall" while the status and version differ from the first load.
    // One reply can thus show both that a rename survives and that the rest is applied.
    Json served = {{"deviceId", "d-1"}, {"deviceMac", kMac}, {"deviceName", "Hall"},
                   {"onlineStatus", 0},  {"deviceModel", "G1"}, {"deviceVersion", "v2.5"}};
    delayInfo(1s, served);
    const base::Future<void> load = logic->refreshPageData();
    ASSERT_TRUE(waitForRequests(kInfoPath, 2));
    GetParam().change(*logic);
    clock.advance(1s);
    ASSERT_TRUE(test::runUntilComplete(load));
    // The device info of the same load is applied in every case.
    EXPECT_EQ(logic->deviceInfo()->deviceVersion, "v2.5");
    EXPECT_EQ(logic->deviceInfo()->onlineStatus, 0);
    GetParam().check(*logic);
}

const OverlapCase kOverlapCases[] = {
    {"DeviceRename",
     [](DeviceDetailLogic& l) {
         DeviceInfo renamed = *l.deviceInfo();
         renamed.deviceName = "Porch";
         l.setDeviceInfo(renamed);
         // Raised by hand, since the case uses the plain setter and sends no rename request.
         ++l._deviceInfoMutationVersion;
     },
     [](const DeviceDetailLogic& l) { EXPECT_EQ(l.deviceInfo()->deviceName, "Porch"); }},
    {"ClientRename",
     [](DeviceDetailLogic& l) {
         // The control plane still calls this client "Laptop", so taking over the reply's list
         // whole would undo the new name.
         std::vector<ClientModel> clients = l.clientList();
         clients[0].name = "Work laptop";
         l.setClientList(clients);
         ++l._clientMutationVersion;
     },
     [](const DeviceDetailLogic& l) { EXPECT_EQ(l.clientList()[0].name, "Work laptop"); }},
    {"CodeBeingGenerated",
     [](DeviceDetailLogic& l) {
         std::vector<DeviceAccessCodeModel> codes = l.pendingAccessCodes();
         // The control plane does not know this code and still lists only PENDINGA, so a list
         // replaced by the reply would shrink back to one entry.
         codes.push_back({"NEWCODEX", "Client2", l.pendingAccessCodes()[0].expiresAtMs, std::nullopt, 30, false, false});
         l.setPendingAccessCodes(codes);
         // This case raises no version itself; the flag, still set when the load ends, marks the
         // overlap.
         l.setIsGeneratingAccessCode(true);
     },
     [](const DeviceDetailLogic& l) { EXPECT_EQ(l.pendingAccessCodes().size(), 2u); }},
};

// The generator names each run after its case, as in
// Cases/DeviceDetailOverlap.ALoadKeepsWhatChangedMeanwhile/DeviceRename, instead of by index.
INSTANTIATE_TEST_SUITE_P(Cases, DeviceDetailOverlap, testing::ValuesIn(kOverlapCases),
                         [](const testing::TestParamInfo<OverlapCase>& i) { return std::string(i.param.name); });

TEST_F(DeviceDetailLoadingTest, AReplyAfterCloseChangesNothingAndWritesNoCache) {
    delayInfo(1s);
    const base::Future<void> load = logic->loadInitialData();
    ASSERT_TRUE(waitForRequests(kInfoPath, 1));
    logic->onClose();
    // Closing ends the requesting state at once, while the reply is still a second away.
    EXPECT_FALSE(logic->isRequesting());
    clock.advance(1s);
    ASSERT_TRUE(test::runUntilComplete(load));
    EXPECT_FALSE(logic->deviceInfo());
    EXPECT_TRUE(logic->clientList().empty());
    EXPECT_FALSE(logic->feedbackState());
    EXPECT_FALSE(stored());
    EXPECT_FALSE(failuresToasted());

    // A controller that goes with its route while its load waits: the reply finds nothing.
    auto gone = newLogic();
    const base::Future<void> orphan = gone->loadInitialData();
    ASSERT_TRUE(waitForRequests(kInfoPath, 2));
    // Only the future is left now. It still has to complete, without the late reply touching the
    // destroyed controller.
    gone.reset();
    clock.advance(1s);
    ASSERT_TRUE(test::runUntilComplete(orphan));
    EXPECT_FALSE(stored());
}

TEST_F(DeviceDetailLoadingTest, TheNetworkComingBackOnThePageStartsASilentLoad) {
    // The clock is not advanced in this test, so this reply never falls due. `stalled` can
    // complete below only because the change of network gives the old load up.
    delayInfo(5s);
    const base::Future<void> stalled = logic->loadInitialData();
    ASSERT_TRUE(waitForRequests(kInfoPath, 1));
    logic->onInit();  // watches from here (its own first load joins the one in flight)
    physical.update(false);
    ASSERT_TRUE(connectivityController.isOffline());

    // Must come before the network returns: the new load starts with that update, and its request
    // would otherwise meet the 5 s delay too.
    standin.unscript(kInfoPath);
    physical.update(true);
    EXPECT_EQ(logic->reconnectRefreshCount(), 1);
    ASSERT_TRUE(test::runUntilComplete(stalled));
    ASSERT_TRUE(waitForRequests(kInfoPath, 2));
    ASSERT_TRUE(test::runUntil([&] { return logic->deviceInfo().has_value() && !logic->isRequesting(); }));
    EXPECT_FALSE(logic->feedbackState());
    EXPECT_FALSE(failuresToasted());

    // With another page in front nothing happens.
    connectivityController.onRouteChanged(std::string("/deviceListPage"));
    physical.update(false);
    physical.update(true);
    // The same drop and return raised the count from 0 to 1 above; only the route in front differs
    // now.
    EXPECT_EQ(logic->reconnectRefreshCount(), 1);
    EXPECT_FALSE(logic->isRequesting());
}

// One failure of a load and the line it leaves in the log file.
struct FailureCase {
    const char* name;
    // Replaces one request function on the controller; the others keep reaching the control plane.
    std::function<void(DeviceDetailRequests&)> breakRequest;
    // Matched as a prefix of the record. The closing newline pins the end of the error text, so
    // nothing may follow it on the first line.
    const char* logged;
    // Whether the failure also brings up the feedback panel. Only the device info does so here; a
    // failing code list is just logged.
    bool panel;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class DeviceDetailLoadFailure : public DeviceDetailLoadingTest, public testing::WithParamInterface<FailureCase> {};

// Throws from the call itself rather than returning a failed future. The pointer is captured, not
// the text, so `what` must outlive the function, as a string literal does.
DeviceDetailRequests::Fetch throwing(const char* what) {
    return [what](const std::string&, HttpCancelToken) -> base::Future<BaseResponse<Json>> {
        throw std::runtime_error(what);
    };
}

TEST_P(DeviceDetailLoadFailure, IsLoggedUnderDevice) {
    GetParam().breakRequest(logic->requests);
    ASSERT_TRUE(test::runUntilComplete(logic->loadInitialData()));
    // Polled, so the record may arrive after the load has completed. Passing this also guarantees
    // that the search below finds a line to dereference.
    ASSERT_TRUE(test::runUntil([&] { return loggedWith(GetParam().logged) == 1; }));
    const auto line = std::find_if(log.records.begin(), log.records.end(), [&](const LoganRecord& r) {
        return r.message.starts_with(GetParam().logged);
    });
    EXPECT_EQ(line->tag, "Device");
    EXPECT_EQ(line->message.find('\n') != std::string::npos, true);  // followed by the stack
    EXPECT_EQ(logic->feedbackState().has_value(), GetParam().panel);
    // The thrown text goes to the log only; the panel shows the general description.
    if (GetParam().panel) { EXPECT_EQ(logic->feedbackState()->description, "device_loadDetailFailedContent"); }
}

const FailureCase kFailureCases[] = {
    {"PendingList", [](DeviceDetailRequests& r) { r.fetchAccessCodeList = throwing("codes broke"); },
     "DeviceDetailLogic: access-code list failed: codes broke\n", false},
    {"ExpiredList", [](DeviceDetailRequests& r) { r.fetchExpiredAccessCodeList = throwing("expired broke"); },
     "DeviceDetailLogic: expired access-code list failed: expired broke\n", false},
    {"DeviceInfo", [](DeviceDetailRequests& r) { r.fetchDeviceInfo = throwing("info broke"); },
     "DeviceDetailLogic: detail load failed: info broke\n", true},
};

INSTANTIATE_TEST_SUITE_P(Cases, DeviceDetailLoadFailure, testing::ValuesIn(kFailureCases),
                         [](const testing::TestParamInfo<FailureCase>& i) { return std::string(i.param.name); });

TEST_F(DeviceDetailLoadingTest, AClientWithoutANameFailsTheLoad) {
    // A successful reply with an entry that lacks "name". Unlike a failing code list, it fails the
    // whole load: the panel shows and no cache is written.
    standin.script(kClientsPath, ScriptedReply{.info = Json::array({{{"secondaryId", "c1"}, {"secondaryType", "pc"},
                                                                      {"connectStatus", "001"}}})});
    ASSERT_TRUE(test::runUntilComplete(logic->loadInitialData()));
    ASSERT_TRUE(test::runUntil([&] { return loggedWith("DeviceDetailLogic: detail load failed: ") == 1; }));
    EXPECT_EQ(logic->feedbackState(), DeviceDetailFeedbackState::loadFailure(texts, "device_loadDetailFailedContent"));
    EXPECT_FALSE(stored());
}

TEST_F(DeviceDetailLoadingTest, TheBindingMakesAStartedControllerFromTheRouteArgument) {
    DeviceDetailBinding binding({clock, &storage->auth(), &networkStore, toasts, texts, &connectivityController},
                                app.device);
    DeviceModelManual device;
    device.mac = kMac;
    const AppRouter::ControllerFactory make = binding.dependencies();
    // The key is spelled as the binding reads it, and the value must hold a DeviceModelManual.
    std::unique_ptr<QObject> made =
        make(QVariantMap{{QStringLiteral("devieceModel"), QVariant::fromValue(device)}});
    auto* controller = qobject_cast<DeviceDetailLogic*>(made.get());
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->objectName(), "DeviceDetailLogic");
    // Nothing here calls onInit or a load, so the load awaited was started by the factory.
    ASSERT_TRUE(test::runUntil([&] { return controller->deviceInfo().has_value() && !controller->isRequesting(); }));
    // The first load lets go of its single flight on a queued turn after its last step.
    base::drainPosted();
    // A pull once it has loaded is a load of its own; it ends after the first one's steps.
    ASSERT_TRUE(test::runUntilComplete(controller->refreshPageData()));
    // One request from the start and one from the pull; a pull that had joined the first load
    // would leave the count at 1.
    EXPECT_EQ(requestCount(kInfoPath), 2);
    // The key is present but holds a string, which is refused with an exception before a
    // controller is handed out.
    EXPECT_THROW(make(QVariantMap{{QStringLiteral("devieceModel"), QStringLiteral("AA")}}), InvalidRouteArgument);
}

}  // namespace
