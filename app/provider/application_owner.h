#pragma once
// The one owner of the application's objects. It builds them in order, hands
// each what it uses by constructor and tears them down in reverse order; it
// does no work of its own.
//
// Build order: storage with its bootstrap, then, once storage is open, the
// objects of `ApplicationObjects` in their declaration order: the control-plane
// client, the services and whatever later areas add. Teardown runs the other
// way; the log goes last (`closeLog`), which joins its writer thread.
//
// Adding an object: make it a member of `ApplicationObjects`, declared after the
// objects it uses, and construct it from them in the constructor's initialiser
// list (references or small interfaces, never a global). Declaration order is
// build order, and its reverse is teardown order.
//
// Thread rule: UI thread only. Not guaranteed: a call still running when
// `tearDown` happens must not reach the objects afterwards; the objects' own
// destructors end what they started.
#include "app/network/_dio/lumvale/control_plane_context.h"
#include "app/network/_dio/lumvale/control_plane_tokens.h"
#include "app/network/ox_tolvar.h"
#include "app/network/servers/network/cloud/cloud_service.h"
#include "app/network/servers/network/device/device_service.h"
#include "app/network/servers/network/sdwan/sdwan_guest_session.h"
#include "app/network/servers/network/sdwan/sdwan_service.h"
#include "app/common/langs/current_language.h"
#include "app/common/langs/translation_library.h"
#include "app/network/plugin_network_connectivity.h"
#include "app/provider/headless_shell.h"
#include "app/provider/translation_library_port.h"
#include "app/provider/view_objects.h"
#include "app/storage/lifecycle/app_storage.h"
#include "base/async/future.h"

#include <memory>

namespace engine {
class AppContext;
class ConnectivityPlugin;
}

namespace lumvale {

// What the application builds over its opened storage, in build order.
struct ApplicationObjects {
    ApplicationObjects(AppStorage& storage, ShellPorts shell, NetworkConnectivity* connectivity);

    AppStorage& storage;
    AuthStoreTokens tokens;
    ControlPlaneContext controlPlane;
    // Sends the registration and guest-token calls, which never renew a token themselves.
    OxTolvar bootstrapClient;
    SdwanGuestSession guestSession;
    // Every other control-plane call: a rejected guest token is renewed through the guest session.
    OxTolvar client;
    SdwanService sdwan;
    CloudService cloud;
    DeviceService device;
};

class ApplicationOwner {
public:
    // `connectivity` is the host's facility, or null where the host has none.
    explicit ApplicationOwner(StoragePlatform platform, engine::ConnectivityPlugin* connectivity = nullptr);
    ~ApplicationOwner();
    ApplicationOwner(const ApplicationOwner&) = delete;
    ApplicationOwner& operator=(const ApplicationOwner&) = delete;

    // Opens storage and builds the objects over it; fails with the bootstrap's failure.
    base::Future<void> start();
    // Builds the shared view objects over the host's engine and window and gives the
    // engine its singletons; call once, before any view loads.
    void buildViews(QQmlEngine& engine, QWindow& window);
    // The built objects; null before `start` completes and after `tearDown`.
    ApplicationObjects* objects() const { return _objects.get(); }
    // Ends the objects in reverse build order, then storage. A second call does nothing.
    void tearDown();

    // Every log record written and the log writer's thread joined.
    static base::Future<void> closeLog();

private:
    StoragePlatform _platform;
    CurrentLanguage _language;
    TranslationLibrary _texts{_language};
    TranslationLibraryPort _textPort{_texts};
    HeadlessShell _shell;
    std::unique_ptr<PluginNetworkConnectivity> _connectivity;
    std::shared_ptr<AppStorage> _storage;
    std::unique_ptr<ViewObjects> _views;
    std::unique_ptr<ApplicationObjects> _objects;
    bool _tornDown = false;
};

// The application's life inside the host: builds the owner over the host's
// platform services, starts it, tears it down before the host's engine goes and
// closes the log before the process ends.
void runApplication(engine::AppContext& host);

}  // namespace lumvale
