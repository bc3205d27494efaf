#pragma once
// The device detail page's controller against the control plane over TLS, with the
// real network store on a temporary folder, the fake clock as the process clock (so
// the stand-in's reply delays, its code expiries and the request limits run on it),
// the host's connectivity controller over a scripted platform report, and recording
// stand-ins for what the page hands on: the device list below it, the page's
// closing, and the share sheet (with the real guard, consumption store and clipboard).
#include "app/common/clipboard_text_reader.h"
#include "app/common/clipboard_text_writer.h"
#include "app/controller/device_connectivity_controller.h"
#include "app/pages/connection/clipboard_access_code/clipboard_access_code_consumption_store.h"
#include "app/pages/connection/clipboard_access_code/clipboard_access_code_share_guard.h"
#include "app/pages/device/device_detail/device_detail_logic.h"
#include "app/storage/backends/encrypted_file_backend.h"
#include "app/storage/backends/preferences_backend.h"
#include "app/storage/backends/preferences_file.h"
#include "app/storage/stores/network_store.h"
#include "app/utils/safe_share_util.h"
#include "base/async/fake_clock.h"
#include "engine/plugins/share_plugin.h"
#include "tests/app/network/servers/network/service_fixture.h"

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace device_detail_test {

using namespace lumvale;
using base::Json;
using namespace std::chrono_literals;
using control_plane_test::kUserToken;

// What happened around a share, in order: "clipboard read", "consumed <fingerprint>",
// "share <subject>".
struct ShareEvents {
    std::vector<std::string> events;
};

// The clipboard as the share guard reads it.
struct RecordingClipboardReader : ClipboardTextReader {
    explicit RecordingClipboardReader(ShareEvents& log) : log(log) {}
    base::Future<QString> readText() override {
        log.events.push_back("clipboard read");
        return base::Future<QString>::value(text);
    }
    ShareEvents& log;
    QString text;
};

// The application's consumption store, with each mark recorded.
struct RecordingConsumptionStore : ClipboardAccessCodeConsumptionStore {
    RecordingConsumptionStore(ShareEvents& log, SettingsStore& settings) : log(log), real(settings) {}
    base::Future<bool> isConsumed(QString fingerprint) override { return real.isConsumed(std::move(fingerprint)); }
    base::Future<void> markConsumed(QString fingerprint) override {
        log.events.push_back("consumed " + fingerprint.toStdString());
        return real.markConsumed(std::move(fingerprint));
    }
    ShareEvents& log;
    AppStorageClipboardAccessCodeConsumptionStore real;
};

// A share sheet that opens, or fails as the platform's refusal when `refuse` is set.
struct RecordingSharePlugin : engine::SharePlugin {
    explicit RecordingSharePlugin(ShareEvents& log) : log(log) {}
    base::Future<void> shareText(std::string text, std::string subject) override {
        log.events.push_back("share " + subject);
        texts.push_back(std::move(text));
        if (refuse) return base::Future<void>::error(std::make_exception_ptr(engine::SharePlatformError("refused")));
        return base::completed();
    }
    ShareEvents& log;
    std::vector<std::string> texts;
    bool refuse = false;
};

// The device list below the page.
struct RecordingDeviceList : DeviceListMutationPort {
    base::Future<void> applyDetailMutation(std::string mac, std::optional<std::string> name, bool unbound) override {
        mutations.push_back(mac + " " + name.value_or("-") + (unbound ? " unbound" : ""));
        return base::completed();
    }
    std::vector<std::string> mutations;
};

// As the control plane writes a MAC: twelve digits without separators.
inline constexpr const char* kMac = "AABBCC001122";
inline constexpr const char* kInfoPath = "/inc/m-lumvale/device/v1/simpleInfo";
inline constexpr const char* kClientsPath = "/inc/m-lumvale/device/v1/secondary/list";
inline constexpr const char* kCodesPath = "/inc/m-lumvale/device/v1/access/dynamic-code/list";
inline constexpr const char* kExpiredPath = "/inc/m-lumvale/device/v1/dynamic-code/expired/list";
inline constexpr const char* kRenamePath = "/inc/m-lumvale/device/v1/rename";
inline constexpr const char* kUnbindPath = "/inc/m-lumvale/device/v1/unbind";
inline constexpr const char* kClientRenamePath = "/inc/m-lumvale/device/v1/client/rename";
inline constexpr const char* kClientRemovePath = "/inc/m-lumvale/device/v1/client/remove";
inline constexpr const char* kGeneratePath = "/inc/m-lumvale/device/v1/access/dynamic-code/generate";
inline constexpr const char* kAliasPath = "/inc/m-lumvale/device/v1/access/dynamic-code/clientAlias";
inline constexpr const char* kDeletePath = "/inc/m-lumvale/device/v1/access/dynamic-code";
inline constexpr const char* kClearPath = "/inc/m-lumvale/device/v1/dynamic-code/expired";

inline DeviceRecord hallDevice() {
    DeviceRecord device{.mac = kMac, .name = "Hall", .model = "G1"};
    device.deviceId = "d-1";
    device.firmwareVersion = "v2.4";
    device.clients = Json::array({
        {{"secondaryId", "c2"}, {"secondaryType", "pad"}, {"name", "Tablet"}, {"connectStatus", "000"}},
        {{"secondaryId", "c1"},
         {"secondaryType", "pc"},
         {"name", "Laptop"},
         {"latestAccessTime", 1700000000000},
         {"connectStatus", "001"}},
    });
    device.dynamicCodes = Json::array({{{"accessCode", "PENDINGA"}, {"clientAlias", "Kid"}, {"defaultExpirationMinutes", 30}}});
    device.expiredCodes = Json::array({{{"accessCode", "EXPIREDA"}, {"clientAlias", "Old"}}});
    return device;
}

class DeviceDetailFixture : public service_test::ServiceFixture {
protected:
    DeviceDetailFixture() {
        standin.plane().addAccount({.id = "u-7", .username = "ann", .devices = {hallDevice()}});
        standin.plane().acceptUserToken(kUserToken, "ann");
        signInUser();
        test::await(storage->auth().saveUserInfo(User::fromJson(Json{{"id", "u-7"}, {"username", "ann"}})));
        test::await(networkStore.load());
        connectivityController.onInit();
        clock.flush();
        connectivityController.onRouteChanged(std::string(DeviceDetailLogic::routeName));
        // Made once a user is stored: the controller takes the account when it is made.
        logic = newLogic();
    }
    ~DeviceDetailFixture() override {
        logic.reset();
        connectivityController.onClose();
        base::setClock(previousClock);
    }

    // The page of `route` (by default the device with only its MAC), sharing through
    // `sheet` (by default the recording one).
    std::unique_ptr<DeviceDetailLogic> newLogic(std::optional<DeviceModelManual> route = std::nullopt,
                                                SafeShareUtil* sheet = nullptr) {
        DeviceModelManual device;
        device.mac = kMac;
        DeviceDetailServices services{clock,
                                      &storage->auth(),
                                      &networkStore,
                                      *logicToasts,
                                      *logicTexts,
                                      &connectivityController,
                                      [this]() -> DeviceListMutationPort* { return listOpen ? &deviceList : nullptr; },
                                      [this](const std::string& result) {
                                          closedWith.push_back(result);
                                          if (onClosed) onClosed(result);
                                      },
                                      &clipboard,
                                      DeviceAccessCodeShareDependencies{sheet ? *sheet : share, consumed, guard}};
        auto made = std::make_unique<DeviceDetailLogic>(services, DeviceDetailRequests::over(app.device),
                                                        route.value_or(device));
        for (auto signal : {&DeviceDetailLogic::deviceInfoChanged, &DeviceDetailLogic::clientListChanged,
                            &DeviceDetailLogic::pendingAccessCodesChanged,
                            &DeviceDetailLogic::expiredAccessCodeNoticesChanged}) {
            QObject::connect(made.get(), signal, [this] { ++listChanges; });
        }
        return made;
    }
    void loaded() { ASSERT_TRUE(test::runUntilComplete(logic->loadInitialData())); }
    std::int64_t nowMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch()).count();
    }
    std::optional<Json> stored() { return test::await(networkStore.readDeviceDetailCache("u-7", kMac)); }
    // The device's simple info, answered after `delay` on the fake clock.
    void delayInfo(base::Duration delay, Json info = nullptr) {
        if (info.is_null()) {
            info = {{"deviceId", "d-1"}, {"deviceMac", kMac}, {"deviceName", "Hall"},
                    {"onlineStatus", 1}, {"deviceModel", "G1"}, {"deviceVersion", "v2.4"}};
        }
        standin.script(kInfoPath, ScriptedReply{.info = std::move(info), .delay = delay});
    }
    bool waitForRequests(const char* path, int count) {
        return test::runUntil([&] { return requestCount(path) == count; });
    }
    bool failuresToasted() const {
        return std::any_of(toasts.events.begin(), toasts.events.end(),
                           [](const std::string& e) { return e.starts_with("failure:"); });
    }

    base::FakeClock clock;
    base::Clock* previousClock = base::setClock(&clock);
    QTemporaryDir root;
    NetworkStore networkStore{
        std::make_shared<PreferencesBackend>(std::make_shared<PreferencesFile>(root.filePath("preferences.json"))), "dev",
        std::make_shared<EncryptedFileBackend>(root.filePath("sensitive"), StorageCrypto{}, QByteArray(32, '\x21'))};
    PhysicalNetworkStatus physical;
    DeviceConnectivityController connectivityController{connectivityFacility, physical, clock};
    ShareEvents shareEvents;
    RecordingClipboardReader clipboardReader{shareEvents};
    ClipboardAccessCodeShareGuard guard{clipboardReader, clock};
    RecordingConsumptionStore consumed{shareEvents, storage->settings()};
    RecordingSharePlugin sharePlugin{shareEvents};
    SafeShareUtil share{&sharePlugin};
    // The offscreen platform's clipboard.
    SystemClipboardTextWriter clipboard;
    RecordingDeviceList deviceList;
    bool listOpen = true;
    // What the controllers made from here toast through and read their texts from.
    AppToastPort* logicToasts = &toasts;
    const TranslationPort* logicTexts = &texts;
    std::vector<std::string> closedWith;
    // Also told of each closing, after it is recorded.
    std::function<void(const std::string&)> onClosed;
    std::unique_ptr<DeviceDetailLogic> logic;
    int listChanges = 0;
};


}  // namespace device_detail_test
