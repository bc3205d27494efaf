/*
 * Checks how the device page saves its content and brings it back, using the real network store on
 * files in a temporary folder. One page writes a snapshot, the test may alter it, and a second
 * page restores it, so the two share nothing but the stored data. Snapshots are kept by account
 * and device, each part carries the time it was saved, and both that age and the expiry of the
 * codes are judged on the fake clock. Failures do not reach the caller; they show in the captured
 * log records.
 */
#include "app/pages/device/device_detail/device_detail_logic.h"

#include "app/storage/backends/encrypted_file_backend.h"
#include "app/storage/backends/preferences_backend.h"
#include "app/storage/backends/preferences_file.h"
#include "app/storage/stores/auth_store.h"
#include "app/storage/stores/network_store.h"
#include "app/utils/logan/logan.h"
#include "base/async/fake_clock.h"
#include "tests/app/network/_dio/lumvale/control_plane_fixture.h"
#include "tests/app/storage/storage_fakes.h"
#include "tests/support/run_loop.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <stdexcept>

using namespace lumvale;

namespace {

using base::Json;
using namespace std::chrono_literals;

const QByteArray kKey(32, '\x21');
constexpr std::int64_t kHourMs = 3'600'000;

// The page and the direct store access below use this same MAC, so both meet at the same cache
// entry.
DeviceModelManual routeDevice() {
    DeviceModelManual device;
    device.mac = "aa:bb:cc:00:11:22";
    return device;
}

// `minutes` is the validity the code was made with; no value means it is unknown, whatever its
// expiry.
DeviceAccessCodeModel accessCode(const char* code, std::int64_t expiresAtMs, std::optional<std::int64_t> minutes) {
    return DeviceAccessCodeModel{code, "Phone", expiresAtMs, std::nullopt, minutes, false, false};
}

// The page's data over the real network store on files in a temporary folder, with a
// signed-in user and the fake clock.
class DeviceDetailCacheTest : public testing::Test {
protected:
    // The store is loaded before anything uses it. The user id is saved with spaces around it,
    // while the cache is read under the trimmed "u-7".
    DeviceDetailCacheTest() {
        test::await(networkStore->load());
        test::await(authStore->saveUserInfo(User::fromJson(Json{{"id", " u-7 "}, {"username", "ann"}})));
    }
    // The sink installed below captures this fixture, so the earlier one is put back before the
    // fixture goes.
    ~DeviceDetailCacheTest() override { Logan::setSink(previousSink); }

    std::int64_t nowMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch()).count();
    }
    // No control plane: these tests never load.
    DeviceDetailServices services(const AuthStore* auth) {
        return {clock, auth, networkStore.get(), toasts, texts, nullptr};
    }
    std::unique_ptr<DeviceDetailLogic> newLogic(const AuthStore* auth) {
        return std::make_unique<DeviceDetailLogic>(services(auth), DeviceDetailRequests{}, routeDevice());
    }
    // Reads past the page, straight from the store, to tell what was really written or removed.
    std::optional<Json> stored() { return test::await(networkStore->readDeviceDetailCache("u-7", routeDevice().mac)); }
    void store(Json snapshot) {
        test::await(networkStore->saveDeviceDetailCache("u-7", routeDevice().mac, std::move(snapshot)));
    }
    // The number of files in the folder of the encrypted backend, which shows whether a step added
    // or removed one.
    int sensitiveFiles() const {
        return static_cast<int>(QDir(root.filePath("sensitive")).entryList(QDir::Files).size());
    }
    // A snapshot as the page writes it, saved one hour ago, with everything shown.
    Json freshSnapshot() {
        // This page only produces the snapshot and is gone on return. Nothing is stored until the
        // test calls store().
        DeviceDetailLogic writer(services(authStore.get()), {}, routeDevice());
        writer.detailSavedAtMs = nowMs() - kHourMs;
        writer.clientsSavedAtMs = nowMs() - kHourMs;
        writer.setDeviceInfo(DeviceInfo{"d1", "AA:BB:CC:00:11:22", "Hall", 1, "G1", "v2.0"});
        writer.generatedAccessCodes["GENERATE"] = accessCode("GENERATE", nowMs() + kHourMs, 60);
        // The connected client comes second on purpose, so that a restore has something to sort.
        writer.setClientList({ClientModel{"c2", "Tablet", "pad", std::nullopt, "000"},
                             ClientModel{"c1", "Laptop", "pc", 5, "001"}});
        // One code with 400 ms left, one with 1200 ms, and one that ran out a millisecond ago and
        // must not come back.
        writer.setPendingAccessCodes({accessCode("PENDINGA", nowMs() + 400, std::nullopt),
                                     accessCode("PENDINGB", nowMs() + 1200, 30),
                                     accessCode("PENDINGC", nowMs() - 1, 30)});
        // The second notice has no code, which a restore has to drop.
        writer.setExpiredAccessCodeNotices({DeviceAccessCodeExpiryNotice{"EXPIREDA", "Kid", 0},
                                           DeviceAccessCodeExpiryNotice{"", "none", 0}});
        return writer._currentCacheSnapshot();
    }

    base::FakeClock clock;
    control_plane_test::RecordingToasts toasts;
    control_plane_test::EnglishTexts texts;
    QTemporaryDir root;
    // Needs the temporary folder, so it comes after `root`. Both stores below share this backend.
    std::shared_ptr<EncryptedFileBackend> files =
        std::make_shared<EncryptedFileBackend>(root.filePath("sensitive"), StorageCrypto{}, kKey);
    std::unique_ptr<NetworkStore> networkStore = std::make_unique<NetworkStore>(
        std::make_shared<PreferencesBackend>(std::make_shared<PreferencesFile>(root.filePath("preferences.json"))),
        "dev", files);
    std::unique_ptr<AuthStore> authStore =
        std::make_unique<AuthStore>(std::make_shared<storage_test::MemoryBackend>(), files, "dev");
    std::vector<LoganRecord> records;
    // Installed while the fixture is built, with `records` already declared above it. The previous
    // sink is kept for the destructor.
    Logan::Sink previousSink = Logan::setSink([this](const LoganRecord& r) { records.push_back(r); });
};

TEST_F(DeviceDetailCacheTest, SnapshotHasTheEightKeysInOrderAndDropsExpiredGeneratedCodes) {
    auto logic = newLogic(authStore.get());
    EXPECT_EQ(logic->_cacheAccountId(), "u-7");
    logic->generatedAccessCodes["LIVECODE"] = accessCode("LIVECODE", nowMs() + 999, 30);
    // Expires at this very moment, which already counts as expired.
    logic->generatedAccessCodes["DEADCODE"] = accessCode("DEADCODE", nowMs(), 30);
    const Json snapshot = logic->_currentCacheSnapshot();
    std::vector<std::string> keys;
    // Walks the keys in the order the JSON object gives them, so a changed order fails as well as
    // a missing key.
    for (const auto& item : snapshot.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"schemaVersion", "detailSavedAtMs", "clientsSavedAtMs", "deviceInfo",
                                              "generatedAccessCodes", "clientList", "pendingAccessCodes",
                                              "expiredAccessCodeNotices"}));
    EXPECT_EQ(snapshot["schemaVersion"], 1);
    // Parts that were never loaded are written as null instead of being left out.
    EXPECT_TRUE(snapshot["detailSavedAtMs"].is_null());
    EXPECT_TRUE(snapshot["deviceInfo"].is_null());
    ASSERT_EQ(snapshot["generatedAccessCodes"].size(), 1u);
    EXPECT_EQ(snapshot["generatedAccessCodes"][0]["code"], "LIVECODE");
    // Taking a snapshot also removes expired codes from the page's own map, not just from the
    // result.
    EXPECT_EQ(logic->generatedAccessCodes.count("DEADCODE"), 0u);
}

// One restore: the stored snapshot (made from a fresh one by `change`) and what must follow.
struct RestoreCase {
    const char* name;
    // Receives the fresh snapshot and the current time, and alters the one part the case is about.
    std::function<void(Json&, std::int64_t nowMs)> change;
    // What the restore returns: true once the device part is shown without trouble. It also ends
    // the loading state.
    bool shown;
    bool deviceShown;
    // 2 when the stored clients were taken over, 1 when the page kept the client it had before.
    std::size_t clients;
    // False when the snapshot was unusable and has been removed from the store.
    bool fileKept;
    bool invalidLogged;
};

void PrintTo(const RestoreCase& c, std::ostream* out) { *out << c.name; }

class DeviceDetailRestore : public DeviceDetailCacheTest, public testing::WithParamInterface<RestoreCase> {};

TEST_P(DeviceDetailRestore, ShowsWhatIsFreshAndDropsWhatIsNot) {
    const RestoreCase& c = GetParam();
    Json snapshot = freshSnapshot();
    c.change(snapshot, nowMs());
    store(snapshot);
    auto logic = newLogic(authStore.get());
    // A client the page already shows. It tells a client list left alone, which has size 1, from
    // one emptied by the restore.
    logic->setClientList({ClientModel{"c0", "Kept", "pc", std::nullopt, "000"}});

    EXPECT_EQ(test::await(logic->_restoreDetailCache()), c.shown);
    EXPECT_EQ(logic->isLoading(), !c.shown);
    EXPECT_EQ(logic->deviceInfo().has_value(), c.deviceShown);
    EXPECT_EQ(logic->clientList().size(), c.clients);
    EXPECT_EQ(stored().has_value(), c.fileKept);
    const bool logged = std::any_of(records.begin(), records.end(), [](const LoganRecord& r) {
        return r.tag == "Device" && r.message.starts_with("DeviceDetailLogic: invalid cache: ");
    });
    EXPECT_EQ(logged, c.invalidLogged);
    // Unexpired generated codes with a known validity come back whatever the rest's age.
    if (c.fileKept) { EXPECT_EQ(logic->generatedAccessCodes.count("GENERATE"), 1u); }
}

// Age alone keeps the file: 73 hours is past the limit of 72, and a time in the future is no
// better. A stale device part holds back the clients too, while stale clients leave the device
// shown. A saved time may be a real number. An unknown schema version removes the file without a
// log, and broken content removes it with one. In ClientWithoutName the device is already on the
// page when the clients fail, so it stays although the restore returns false.
const RestoreCase kRestoreCases[] = {
    {"Fresh", [](Json&, std::int64_t) {}, true, true, 2, true, false},
    {"DevicePart73HoursOld", [](Json& s, std::int64_t now) { s["detailSavedAtMs"] = now - 73 * kHourMs; }, false,
     false, 1, true, false},
    {"DeviceSavedInTheFuture", [](Json& s, std::int64_t now) { s["detailSavedAtMs"] = now + 1; }, false, false, 1,
     true, false},
    {"ClientPartStale", [](Json& s, std::int64_t now) { s["clientsSavedAtMs"] = now - 73 * kHourMs; }, true, true, 1,
     true, false},
    {"SavedTimeAsReal", [](Json& s, std::int64_t now) { s["detailSavedAtMs"] = static_cast<double>(now); }, true,
     true, 2, true, false},
    {"SchemaVersion2", [](Json& s, std::int64_t) { s["schemaVersion"] = 2; }, false, false, 1, false, false},
    {"SchemaVersionAsText", [](Json& s, std::int64_t) { s["schemaVersion"] = "1"; }, false, false, 1, false, false},
    {"ClientWithoutName", [](Json& s, std::int64_t) { s["clientList"][0].erase("name"); }, false, true, 1, false,
     true},
    {"DeviceInfoWithTextStatus", [](Json& s, std::int64_t) { s["deviceInfo"]["onlineStatus"] = "1"; }, false, false,
     1, false, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, DeviceDetailRestore, testing::ValuesIn(kRestoreCases),
                         [](const testing::TestParamInfo<RestoreCase>& i) { return std::string(i.param.name); });

TEST_F(DeviceDetailCacheTest, RestoredContentKeepsOnlyLiveCodesAndSortsClients) {
    store(freshSnapshot());
    auto logic = newLogic(authStore.get());
    ASSERT_TRUE(test::await(logic->_restoreDetailCache()));
    // PENDINGC had already run out, so two of the three stored codes remain.
    ASSERT_EQ(logic->pendingAccessCodes().size(), 2u);
    // Seconds are rounded up: 400 ms gives 1, and 1200 ms gives 2.
    EXPECT_EQ(logic->pendingAccessCodes()[0].remainingSeconds(clock.now()), 1);
    EXPECT_EQ(logic->pendingAccessCodes()[1].remainingSeconds(clock.now()), 2);
    ASSERT_EQ(logic->expiredAccessCodeNotices().size(), 1u);
    EXPECT_EQ(logic->expiredAccessCodeNotices()[0].code, "EXPIREDA");
    ASSERT_EQ(logic->clientList().size(), 2u);
    EXPECT_EQ(logic->clientList()[0].secondaryId, "c1");  // connected first
    // The original saving time is kept. Setting it to the present would make old data look fresh
    // again with each restore.
    EXPECT_EQ(logic->detailSavedAtMs, nowMs() - kHourMs);
}

TEST_F(DeviceDetailCacheTest, FirmwareVersionKeyWithStrayCharactersIsRead) {
    Json snapshot = freshSnapshot();
    // The key has a zero-width space in front and a blank behind, so a plain lookup of
    // firmwareVersion would miss it.
    snapshot["deviceInfo"] = Json::parse("{\"onlineStatus\":1,\"\u200BfirmwareVersion \":\"v2.7\"}");
    store(snapshot);
    auto logic = newLogic(authStore.get());
    ASSERT_TRUE(test::await(logic->_restoreDetailCache()));
    EXPECT_EQ(logic->deviceInfo()->deviceVersion, "v2.7");
}

// Three writes are queued without waiting, and the second one fails. The failure must neither stop
// the third nor reach the callers, and the last state has to be the one on disk.
TEST_F(DeviceDetailCacheTest, QueuedWritesLandInOrderEvenWhenOneFails) {
    auto logic = newLogic(authStore.get());
    int calls = 0;
    // Copied before the member is replaced, so that the wrapper can still call the real writer.
    DeviceDetailLogic::CacheWriter real = logic->_writeDeviceDetailCache;
    logic->_writeDeviceDetailCache = [&](std::optional<Json> snapshot) -> base::Future<void> {
        if (++calls == 2) return base::Future<void>::error(std::make_exception_ptr(std::runtime_error("disk full")));
        return real(std::move(snapshot));
    };
    std::vector<base::Future<void>> writes;
    for (const char* name : {"First", "Second", "Third"}) {
        logic->setDeviceInfo(DeviceInfo{"d1", "AA", name, 1, "G1", "v2.0"});
        logic->detailSavedAtMs = nowMs();
        writes.push_back(logic->_writeCurrentCacheSafely());
    }
    // Waiting for the last is enough: the writes run one after another, so the earlier ones are
    // done by then.
    test::await(writes.back());
    // The failed write completes normally too; its error goes to the log.
    for (const auto& write : writes) EXPECT_FALSE(write.hasError());
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(std::any_of(records.begin(), records.end(), [](const LoganRecord& r) {
        return r.tag == "Device" && r.message.starts_with("DeviceDetailLogic: writing cache failed: disk full\n");
    }));
    // A new page reads back what is on disk, independent of what the first one holds in memory.
    auto next = newLogic(authStore.get());
    ASSERT_TRUE(test::await(next->_restoreDetailCache()));
    EXPECT_EQ(next->deviceInfo()->deviceName, "Third");
}

// A failed read counts as having no cache: the page goes on loading, and the error ends in the
// log.
TEST_F(DeviceDetailCacheTest, ReadFailureIsLoggedAndShowsNothing) {
    auto logic = newLogic(authStore.get());
    logic->_readDeviceDetailCache = [] {
        return base::Future<std::optional<Json>>::error(std::make_exception_ptr(std::runtime_error("locked")));
    };
    EXPECT_FALSE(test::await(logic->_restoreDetailCache()));
    EXPECT_TRUE(logic->isLoading());
    EXPECT_TRUE(std::any_of(records.begin(), records.end(), [](const LoganRecord& r) {
        return r.tag == "Device" && r.message.starts_with("DeviceDetailLogic: reading cache failed: locked\n");
    }));
}

TEST_F(DeviceDetailCacheTest, WithoutAStoredUserNothingIsReadOrWritten) {
    store(freshSnapshot());
    const int before = sensitiveFiles();
    // Has an empty memory backend of its own, so no user is found, although the encrypted files
    // are the same ones.
    AuthStore signedOut(std::make_shared<storage_test::MemoryBackend>(), files, "other");
    auto logic = newLogic(&signedOut);
    EXPECT_FALSE(logic->_cacheAccountId().has_value());
    EXPECT_FALSE(test::await(logic->_restoreDetailCache()));
    // Gives the page content that would be written if there were an account to write it under.
    logic->setDeviceInfo(DeviceInfo{"d1", "AA", "New", 1, "G1", "v2.0"});
    logic->detailSavedAtMs = nowMs();
    test::await(logic->_writeCurrentCacheSafely());
    EXPECT_EQ(sensitiveFiles(), before);
    // The first user's snapshot still names Hall, so the signed-out page did not overwrite it
    // either.
    EXPECT_EQ(stored().value()["deviceInfo"]["deviceName"], "Hall");
}

// The limit itself still counts as fresh and one millisecond more does not. A time in the future
// is refused, even by a single millisecond.
TEST_F(DeviceDetailCacheTest, FreshnessEndsAfter72Hours) {
    auto logic = newLogic(authStore.get());
    const std::int64_t now = nowMs();
    EXPECT_TRUE(logic->_isFresh(now));
    EXPECT_TRUE(logic->_isFresh(now - 72 * kHourMs));
    EXPECT_FALSE(logic->_isFresh(now - 72 * kHourMs - 1));
    EXPECT_FALSE(logic->_isFresh(now + 1));
    // The distance from this value to now does not fit in 64 bits, so the check has to answer
    // without relying on that subtraction.
    EXPECT_FALSE(logic->_isFresh(std::numeric_limits<std::int64_t>::min()));
}

}  // namespace
