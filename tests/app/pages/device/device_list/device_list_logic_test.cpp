// The device list's controller against the control plane over TLS, with the real
// network store on a temporary folder, the fake clock as the process clock and the
// host's connectivity controller over a scripted platform report: the per-account
// cache and its age, the single-flight request and its generation, failures with and
// without a list on screen, and the detail page's patches.
#include "app/controller/device_connectivity_controller.h"
#include "app/pages/device/device_list/device_list_logic.h"
#include "app/storage/backends/encrypted_file_backend.h"
#include "app/storage/backends/preferences_backend.h"
#include "app/storage/backends/preferences_file.h"
#include "app/storage/stores/network_store.h"
#include "base/async/dispatcher.h"
#include "base/async/fake_clock.h"
#include "tests/app/network/servers/network/service_fixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace device_list_test {

using namespace lumvale;
using base::Json;
using namespace std::chrono_literals;
using control_plane_test::kUserToken;

constexpr const char* kListPath = "/inc/m-lumvale/device/v1/list";
// In milliseconds, the unit of savedAtMs; the 72 hours of the cache cases are 259,200,000.
constexpr std::int64_t kHourMs = 3'600'000;

// One device for each group, in the order the page is expected to show them. The first keeps the
// record's default group. The second is offline and has no public address, which lets a test see
// the default address filled in.
std::vector<DeviceRecord> threeGroups() {
    DeviceRecord primary{.mac = "AA0000000000", .name = "Hall", .model = "G1"};
    DeviceRecord secondary{.mac = "AA0000000001", .name = "Attic", .model = "G1"};
    secondary.group = "secondary";
    secondary.onlineStatus = 0;
    secondary.publicIp = std::nullopt;
    DeviceRecord router{.mac = "AA0000000002", .name = "Carry-on", .model = "R5"};
    router.group = "normalZu";
    return {primary, secondary, router};
}

// A snapshot as the controller writes it, of one device named `name`.
Json snapshot(Json savedAtMs, Json schemaVersion = 1, const std::string& name = "Cached") {
    // Age and version are passed as Json, not as integers, so that a case can store a value of the
    // wrong type.
    return Json{{"schemaVersion", std::move(schemaVersion)},
                {"savedAtMs", std::move(savedAtMs)},
                {"primaryDeviceList", Json::array({{{"model", "G1"},
                                                    {"mac", "CC0000000000"},
                                                    {"deviceName", name},
                                                    {"networkStatus", 1},
                                                    {"networkId", ""},
                                                    {"deviceType", ""},
                                                    {"publicIp", "10.0.0.1"},
                                                    {"onlineStatus", 1}}})},
                {"secondaryDeviceList", Json::array()},
                {"normalZuDeviceList", Json::array()}};
}

// Signs in one account and wires the list logic to a network store in a temporary folder. It
// leaves `logic` empty, so that each test can first store a snapshot or script a reply and then
// start the page.
class DeviceListLogicTest : public service_test::ServiceFixture {
protected:
    DeviceListLogicTest() {
        standin.plane().addAccount({.id = "u-7", .username = "ann", .devices = threeGroups()});
        standin.plane().acceptUserToken(kUserToken, "ann");
        signInUser();
        // The blanks around the id are deliberate. The helpers below read and write the key u-7,
        // so cache tests pass only if the logic trims the account id.
        test::await(storage->auth().saveUserInfo(User::fromJson(Json{{"id", " u-7 "}, {"username", "ann"}})));
        test::await(networkStore.load());
        connectivityController.onInit();
        clock.flush();
        // The list page must be the current route before a test drops and restores the network,
        // since the reconnect reload is expected on that page.
        connectivityController.onRouteChanged(std::string(DeviceListLogic::routeName));
    }
    ~DeviceListLogicTest() override {
        // The logic goes first: its callbacks write to totalRefreshes and knownTotals, which are
        // declared after it and would otherwise be destroyed before it. It also holds pointers to
        // the store and the connectivity controller.
        logic.reset();
        // The controller does not await its cache writes after a reply; writes of one key
        // run in order, so one more write of the account's key waits for them all and
        // none resumes after the store has gone.
        test::await(networkStore.saveBoundDeviceListCache("u-7", std::nullopt));
        connectivityController.onClose();
        // Members are destroyed after this body, so the process clock has to be put back here;
        // otherwise it would still point at the fake clock once that is gone.
        base::setClock(previousClock);
    }

    // Builds the logic without onInit, so a test can make the first request itself with flags of
    // its choice. The callbacks capture the fixture and only record that they were called and with
    // what total.
    std::unique_ptr<DeviceListLogic> newLogic(const AuthStore* auth) {
        return std::make_unique<DeviceListLogic>(DeviceListServices{
            .clock = clock,
            .authStore = auth,
            .networkStore = &networkStore,
            .toasts = toasts,
            .texts = texts,
            .connectivity = &connectivityController,
            .fetchDeviceList = DeviceListServices::listOf(app.device),
            .refreshDevicesTotal = [this] {
                ++totalRefreshes;
                return base::completed();
            },
            .syncKnownDevicesTotal = [this](std::int64_t total) { knownTotals.push_back(total); },
        });
    }
    // onInit begins the load, so snapshots and scripted replies have to be in place before this
    // call.
    void start() {
        logic = newLogic(&storage->auth());
        logic->onInit();
    }
    std::int64_t nowMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch()).count();
    }
    // Reads through the store and not through the logic, so it shows what was really written.
    // Empty means that the account has no snapshot.
    std::optional<Json> stored() { return test::await(networkStore.readBoundDeviceListCache("u-7")); }
    void store(const Json& cache) { test::await(networkStore.saveBoundDeviceListCache("u-7", cache)); }
    // The held reply carries three empty groups, so a reply that should have been dropped would
    // clear the list and be noticed. The script stays in force for later requests until it is
    // removed.
    void holdReplies(base::Duration delay) { standin.script(kListPath, ScriptedReply{.info = groupsInfo(), .delay = delay}); }
    Json groupsInfo() const {
        return {{"primaryDeviceList", Json::array()}, {"secondaryDeviceList", Json::array()}, {"normalZuDeviceList", Json::array()}};
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const DeviceModelManual& d : logic->allDevices()) out.push_back(d.deviceName);
        return out;
    }
    // Looks at failure toasts only; a success toast does not count.
    bool toasted() const {
        return std::any_of(toasts.events.begin(), toasts.events.end(),
                           [](const std::string& e) { return e.starts_with("failure:"); });
    }
    // Waits for both flags, because isLoading alone is not enough: with a fresh snapshot on screen
    // it is already down while the request is still held.
    bool settled() { return test::runUntil([&] { return !logic->isRequesting() && !logic->isLoading(); }); }

    base::FakeClock clock;
    // Installs the fake clock while the members are being built. It must stay below `clock` and
    // above the store and the connectivity controller, so that these start with the fake time.
    base::Clock* previousClock = base::setClock(&clock);
    // Declared before the store, so the folder exists when the backends get their paths and is
    // removed only after they are gone.
    QTemporaryDir root;
    NetworkStore networkStore{
        std::make_shared<PreferencesBackend>(std::make_shared<PreferencesFile>(root.filePath("preferences.json"))), "dev",
        std::make_shared<EncryptedFileBackend>(root.filePath("sensitive"), StorageCrypto{}, QByteArray(32, '\x21'))};
    PhysicalNetworkStatus physical;
    DeviceConnectivityController connectivityController{connectivityFacility, physical, clock};
    std::unique_ptr<DeviceListLogic> logic;
    int totalRefreshes = 0;
    std::vector<std::int64_t> knownTotals;
};

TEST_F(DeviceListLogicTest, AReplyShowsTheThreeGroupsInOrderAndIsCachedUnderTheTrimmedAccount) {
    start();
    ASSERT_TRUE(settled());
    EXPECT_EQ(names(), (std::vector<std::string>{"Hall", "Attic", "Carry-on"}));
    EXPECT_EQ(logic->normalZuDeviceList().size(), 1u);
    // Carry-on, the one device of the third group, sits at index 2 of the joined list.
    EXPECT_EQ(logic->captionIndex(), 2);
    EXPECT_FALSE(logic->feedbackState());
    // Without an address the device reads the default one; the others keep theirs.
    EXPECT_EQ(logic->allDevices()[1].publicIp, "192.168.1.1");
    EXPECT_EQ(logic->allDevices()[0].publicIp, "198.51.100.20");
    EXPECT_EQ(logic->tooltipTargetKeys().size(), 3);
    // The logic does not wait for its cache write, so the snapshot may appear a little after the
    // flags have settled.
    ASSERT_TRUE(test::runUntil([&] { return stored().has_value(); }));
    const Json cache = *stored();
    EXPECT_EQ(cache["schemaVersion"], 1);
    // Exact equality holds because the fake clock has not moved since the load.
    EXPECT_EQ(cache["savedAtMs"], nowMs());
    std::vector<std::string> keys;
    for (const auto& item : cache.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"schemaVersion", "savedAtMs", "primaryDeviceList", "secondaryDeviceList",
                                              "normalZuDeviceList"}));
    // The filled-in default address is what gets cached, not the missing value of the reply.
    EXPECT_EQ(cache["secondaryDeviceList"][0]["publicIp"], "192.168.1.1");
    EXPECT_EQ(totalRefreshes, 1);

    // The same reply again rebuilds nothing.
    int rebuilds = 0;
    // Connected only after the first load, so the counter sees nothing but the changes caused by
    // the second reply.
    QObject::connect(logic.get(), &DeviceListLogic::allDevicesChanged, [&] { ++rebuilds; });
    QObject::connect(logic.get(), &DeviceListLogic::tooltipTargetKeysChanged, [&] { ++rebuilds; });
    // The first load's single flight lets go on a queued turn after its last step.
    base::drainPosted();
    ASSERT_TRUE(test::runUntilComplete(logic->refreshDeviceList()));
    EXPECT_EQ(requestCount(kListPath), 2) << "the second reply came from a request of its own";
    EXPECT_EQ(rebuilds, 0);
}

// One stored snapshot and what the first frame shows of it.
struct CacheCase {
    const char* name;
    // A function, because the parameters are created before any fixture and its clock exist; the
    // test passes in the current time.
    std::function<Json(std::int64_t nowMs)> cache;
    bool shown;
    // Separate from `shown`, since a snapshot can be neither shown nor deleted, as the case with
    // three empty groups proves.
    bool deleted;
};

class DeviceListCache : public DeviceListLogicTest, public testing::WithParamInterface<CacheCase> {};

TEST_P(DeviceListCache, IsShownOnlyWhenFreshAndDeletedWhenUnusable) {
    const CacheCase& c = GetParam();
    const Json cache = c.cache(nowMs());
    store(cache);
    // Holding the reply keeps the network out of the checks below: what is on screen, and any
    // deletion, can only come from reading the snapshot.
    holdReplies(5s);
    start();
    // The request's arrival serves as the point by which the snapshot has been judged.
    ASSERT_TRUE(test::runUntil([&] { return requestCount(kListPath) == 1; }));
    if (c.shown) {
        EXPECT_EQ(names(), std::vector<std::string>{"Cached"});
        EXPECT_FALSE(logic->isLoading());
    } else {
        EXPECT_TRUE(logic->allDevices().empty());
        EXPECT_TRUE(logic->isLoading()) << "the loading panel shows";
    }
    if (c.deleted) {
        EXPECT_TRUE(test::runUntil([&] { return !stored().has_value(); }));
    } else {
        EXPECT_EQ(stored(), cache);
    }
    // Releases the held reply so that the load ends before the fixture is torn down.
    clock.advance(5s);
    ASSERT_TRUE(settled());
}

INSTANTIATE_TEST_SUITE_P(
    Snapshots, DeviceListCache,
    testing::Values(
        CacheCase{"exactly72h", [](std::int64_t now) { return snapshot(now - 72 * kHourMs); }, true, false},
        CacheCase{"older", [](std::int64_t now) { return snapshot(now - 72 * kHourMs - 1); }, false, true},
        CacheCase{"datedAhead", [](std::int64_t now) { return snapshot(now + 1); }, false, true},
        CacheCase{"schema2", [](std::int64_t now) { return snapshot(now, 2); }, false, true},
        CacheCase{"savedAtText", [](std::int64_t now) { return snapshot(std::to_string(now)); }, false, true},
        CacheCase{"networkStatusText",
                  [](std::int64_t now) {
                      // All else is valid and fresh. One status given as text is enough to reject
                      // the whole snapshot, not just that device.
                      Json cache = snapshot(now);
                      cache["primaryDeviceList"][0]["networkStatus"] = "1";
                      return cache;
                  },
                  false, true},
        CacheCase{"threeEmptyGroups",
                  [](std::int64_t now) {
                      // A readable, fresh snapshot without devices offers nothing to show, so the
                      // loading panel stays, but the snapshot is not treated as broken and remains
                      // stored.
                      Json cache = snapshot(now);
                      cache["primaryDeviceList"] = Json::array();
                      return cache;
                  },
                  false, false}),
    [](const testing::TestParamInfo<CacheCase>& info) { return std::string(info.param.name); });

TEST_F(DeviceListLogicTest, ThreeEmptyGroupsShowTheEmptyPanelAndDeleteTheCache) {
    store(snapshot(nowMs()));
    // This reply is valid and not held. It has to replace the cached device with the empty panel,
    // which is not an error, and remove the snapshot so that the next start does not show the
    // device again.
    standin.script(kListPath, ScriptedReply{.info = groupsInfo()});
    start();
    ASSERT_TRUE(test::runUntil([&] { return logic->feedbackState().has_value(); }));
    EXPECT_EQ(logic->feedbackState()->type, DeviceListFeedbackType::empty);
    EXPECT_EQ(logic->feedbackState()->title, "device_myDevices");
    EXPECT_EQ(logic->feedbackState()->actionText, "device_addShort");
    EXPECT_TRUE(logic->allDevices().empty());
    EXPECT_TRUE(test::runUntil([&] { return !stored().has_value(); }));
}

TEST_F(DeviceListLogicTest, WithoutAStoredAccountNothingIsReadOrWritten) {
    store(snapshot(nowMs()));
    // The snapshot above belongs to u-7. Removing the user info afterwards leaves the logic
    // without an account, so it has no key to read or write under, yet the list itself still loads
    // from the reply.
    test::await(storage->auth().saveUserInfo(std::nullopt));
    logic = newLogic(&storage->auth());
    logic->onInit();
    ASSERT_TRUE(settled());
    EXPECT_FALSE(logic->_cacheAccountId());
    EXPECT_EQ(names(), (std::vector<std::string>{"Hall", "Attic", "Carry-on"}));
    clock.flush();
    EXPECT_EQ(stored(), snapshot(nowMs())) << "the other account's snapshot is untouched";
}

TEST_F(DeviceListLogicTest, ASecondCallSharesTheRequestInFlightWhateverItsFlags) {
    logic = newLogic(&storage->auth());
    holdReplies(2s);
    const base::Future<void> first = logic->getDevieceList(false, false, false);
    // The flags are the opposite of the first call's on purpose: they must not cause a request of
    // their own.
    const base::Future<void> second = logic->getDevieceList(true, true, true);
    // The hold starts when the request reaches the stand-in.
    ASSERT_TRUE(test::runUntil([&] { return requestCount(kListPath) == 1; }));
    clock.advance(2s);
    ASSERT_TRUE(test::runUntilComplete(second));
    EXPECT_TRUE(first.isCompleted()) << "both wait for the one request";
    EXPECT_EQ(requestCount(kListPath), 1);
    // Once it ended, the next call starts a new one, answered at once by the account's records.
    standin.unscript(kListPath);
    ASSERT_TRUE(test::runUntilComplete(logic->refreshDeviceList()));
    EXPECT_EQ(requestCount(kListPath), 2);
}

TEST_F(DeviceListLogicTest, AFailureKeepsACachedListWithAToastAndOtherwiseShowsTheErrorPanel) {
    standin.script(kListPath, ScriptedReply{.code = 40000009, .msg = "Busy"});
    start();
    // Both conditions are needed, so that the checks start only when the panel is up and the
    // request has ended.
    ASSERT_TRUE(test::runUntil([&] { return logic->feedbackState().has_value() && !logic->isRequesting(); }));
    EXPECT_EQ(logic->feedbackState()->type, DeviceListFeedbackType::error);
    EXPECT_EQ(logic->feedbackState()->description, "Busy");
    EXPECT_EQ(logic->feedbackState()->actionText, "base_retry");
    // The panel already tells the user, so a toast would say the same thing twice.
    EXPECT_FALSE(toasted());

    // The failing script is still in force. The new logic starts with a snapshot to show and meets
    // the same error, which makes this the second request.
    logic.reset();
    store(snapshot(nowMs()));
    start();
    ASSERT_TRUE(test::runUntil([&] { return requestCount(kListPath) == 2 && !logic->isRequesting(); }));
    EXPECT_EQ(names(), std::vector<std::string>{"Cached"});
    EXPECT_FALSE(logic->feedbackState());
    EXPECT_TRUE(test::runUntil([&] { return toasted(); }));
    EXPECT_EQ(toasts.events.back(), "failure:Busy");
}

TEST_F(DeviceListLogicTest, AReplyAfterADetailPatchOrAReconnectReloadIsDropped) {
    store(snapshot(nowMs()));
    holdReplies(5s);
    start();
    ASSERT_TRUE(test::runUntil([&] { return requestCount(kListPath) == 1; }));
    ASSERT_TRUE(test::runUntilComplete(logic->applyDetailMutation("CC0000000000", std::string("Renamed"), false)));
    EXPECT_EQ(names(), std::vector<std::string>{"Renamed"});
    EXPECT_FALSE(logic->isRequesting());
    EXPECT_EQ((*stored())["primaryDeviceList"][0]["deviceName"], "Renamed") << "the patch's write is awaited";
    // Lets the held reply out. Its groups are empty, so applying it would wipe the renamed device.
    clock.advance(5s);
    clock.flush();
    ASSERT_TRUE(test::runUntil([&] { return requestCount(kListPath) == 1; }));
    EXPECT_EQ(names(), std::vector<std::string>{"Renamed"}) << "the earlier reply is dropped";

    // The network comes back: the reload cancels the request in flight and owns the flags.
    const base::Future<void> stale = logic->refreshDeviceList();
    ASSERT_TRUE(test::runUntil([&] { return requestCount(kListPath) == 2; }));
    physical.update(false);
    // Removed while the network is down, so the reload is answered at once with the account's
    // three devices. The stale request keeps its hold, as the clock is not advanced again.
    standin.unscript(kListPath);
    physical.update(true);
    EXPECT_EQ(logic->reconnectRefreshCount(), 1);
    // The caller's future must complete although its reply never came; otherwise whoever awaits
    // the refresh would hang.
    ASSERT_TRUE(test::runUntilComplete(stale));
    ASSERT_TRUE(test::runUntil([&] { return names().size() == 3 && !logic->isRequesting(); }));
    EXPECT_FALSE(toasted());
}

TEST_F(DeviceListLogicTest, ANumericFieldAsTextMakesTheReplyUnreadableAndTheListStays) {
    logic = newLogic(&storage->auth());
    // The list is shown by a request awaited to its end: the request in flight is only
    // forgotten a turn after its flags went down, and a call before that would share it.
    ASSERT_TRUE(test::runUntilComplete(logic->refreshDeviceList()));
    ASSERT_EQ(names(), (std::vector<std::string>{"Hall", "Attic", "Carry-on"}));
    Json info = groupsInfo();
    // The same wrong type as in the cache cases, this time in a live reply.
    info["primaryDeviceList"] = Json::array({{{"mac", "AA0000000009"}, {"networkStatus", "1"}}});
    standin.script(kListPath, ScriptedReply{.info = info});
    const base::Future<void> refresh = logic->refreshDeviceList();
    ASSERT_TRUE(test::runUntilComplete(refresh));
    EXPECT_EQ(requestCount(kListPath), 2);
    // The future completes with the exception, which result() throws again. The caller thus learns
    // of the unreadable reply while the old list stays and the request flag still goes down.
    EXPECT_THROW(refresh.result(), JsonTypeError);
    EXPECT_EQ(names(), (std::vector<std::string>{"Hall", "Attic", "Carry-on"}));
    EXPECT_FALSE(logic->isRequesting());
}

TEST_F(DeviceListLogicTest, UnbindingTheLastDeviceShowsTheEmptyPanelTellsTheDrawerAndDeletesTheCache) {
    store(snapshot(nowMs()));
    holdReplies(5s);
    start();
    ASSERT_TRUE(test::runUntil([&] { return requestCount(kListPath) == 1; }));
    // Called through the interface, so the test depends only on what the mutation port offers.
    DeviceListMutationPort& port = *logic;
    ASSERT_TRUE(test::runUntilComplete(port.applyDetailMutation("CC0000000000", std::nullopt, true)));
    EXPECT_TRUE(logic->allDevices().empty());
    ASSERT_TRUE(logic->feedbackState());
    EXPECT_EQ(logic->feedbackState()->type, DeviceListFeedbackType::empty);
    EXPECT_EQ(knownTotals, std::vector<std::int64_t>{0});
    // Checked without polling: the deletion has to be finished when the patch's future completes.
    EXPECT_FALSE(stored());
    // Lets the held reply run out before teardown.
    clock.advance(5s);
    clock.flush();
}

}  // namespace device_list_test
