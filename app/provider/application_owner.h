#pragma once
// The one owner of the application's objects. It builds them in order, hands
// each what it uses by constructor and tears them down in reverse order; it
// does no work of its own.
//
// Build order: storage with its bootstrap, then, once storage is open, the
// application controllers (`AppControllers`: language, user, connectivity; the
// user controller is the control-plane client's user port), then the
// objects of `ApplicationObjects` in their declaration order: the known API
// addresses and the bypass resolver, the control-plane client, the services, the
// network provider with the session's store and repository, and whatever later
// areas add. Teardown runs the other way; the log goes last (`closeLog`), which
// joins its writer thread. Start-up does not yet start the provider or refresh the
// addresses: the start-up sequence that does comes with the session coordinator.
// The tunnel runtime follows: its core and facade over the plug-in's channel,
// the LAN ranges, the firewall dump and the local gRPC server; the session
// coordinator over all of them comes last.
//
// Adding an object: make it a member of `ApplicationObjects`, declared after the
// objects it uses, and construct it from them in the constructor's initialiser
// list (references or small interfaces, never a global). Declaration order is
// build order, and its reverse is teardown order.
//
// Thread rule: UI thread only. Not guaranteed: a call still running when
// `tearDown` happens must not reach the objects afterwards; the objects' own
// destructors end what they started.
#include "app/awg/awg_runtime_facade.h"
#include "app/awg/bypass/bypass_resolver.h"
#include "app/awg/bypass/lan_bypass_route_util.h"
#include "app/awg/bypass/maintenance_host_cache.h"
#include "app/awg/p2p/grpc/local_grpc_server.h"
#include "app/awg/p2p/p2p_local_network_collector.h"
#include "app/awg/p2p/p2p_network_interfaces.h"
#include "app/awg/p2p/p2p_worker_threads.h"
#include "app/awg/wireguard_util.h"
#include "app/common/clipboard_text_reader.h"
#include "app/common/clipboard_text_writer.h"
#include "app/controller/device_image_repository.h"
#include "app/controller/network_controller.h"
#include "app/desktop/desktop_exit_coordinator.h"
#include "app/network/_dio/lumvale/control_plane_context.h"
#include "app/network/_dio/lumvale/control_plane_tokens.h"
#include "app/network/control_plane_endpoint_service.h"
#include "app/network/host_resolver.h"
#include "app/network/ox_tolvar.h"
#include "app/network/servers/network/cloud/cloud_service.h"
#include "app/network/servers/network/device/device_service.h"
#include "app/network/servers/network/sdwan/sdwan_guest_session.h"
#include "app/network/servers/network/sdwan/sdwan_service.h"
#include "app/utils/desktop_info_util.h"
#include "app/utils/safe_share_util.h"
#include "app/common/langs/current_language.h"
#include "app/common/langs/translation_library.h"
#include "app/network/physical_network_status.h"
#include "app/network/plugin_network_connectivity.h"
#include "app/network/session/network_repository.h"
#include "app/network/session/network_session_coordinator.h"
#include "app/network/session/network_session_store.h"
#include "app/pages/connection/clipboard_access_code/clipboard_access_code_consumption_store.h"
#include "app/pages/connection/clipboard_access_code/clipboard_access_code_share_guard.h"
#include "app/pages/login/third_party/apple_sign_in_service.h"
#include "app/pages/personal/web_page/url_launcher.h"
#include "app/pages/personal/web_page/web_pages.h"
#include "app/pages/splash/splash/splash_first_frame_gate.h"
#include "app/provider/app_controllers.h"
#include "app/provider/clipboard_invitations.h"
#include "app/provider/connection_tests.h"
#include "app/provider/device_detail_views.h"
#include "app/provider/hub_access_code_views.h"
#include "app/provider/headless_shell.h"
#include "app/provider/network_provider.h"
#include "app/provider/personal_centre.h"
#include "app/provider/hub_page_views.h"
#include "app/provider/product_picture_views.h"
#include "app/provider/sign_up_views.h"
#include "app/provider/translation_library_port.h"
#include "app/provider/view_objects.h"
#include "app/storage/lifecycle/app_storage.h"
#include "app/tool/app_global_data.h"
#include "app/network/_dio/logan/logan_http_recorder.h"
#include "app/tool/windows_path_diagnostics.h"
#include "app/tool/windows_vpn_diagnostics.h"
#include "app/update/update_manager.h"
#include "app/update/update_service.h"
#include "app/utils/log_export/device_connect_info_source.h"
#include "app/utils/log_export/log_exports.h"
#include "app/utils/log_export/qt_folder_picker.h"
#include "base/async/future.h"
#include "tunnel_plugin/tunnel_plugin_channel.h"

#include <QString>

#include <functional>
#include <memory>

namespace engine {
class AppContext;
class BinaryMessenger;
class ConnectivityPlugin;
class FileSelectorPlugin;
class SharePlugin;
class TrayPlugin;
class UrlLauncherPlugin;
class WindowManagerPlugin;
}

namespace lumvale {

class App;
class ScanQrcodeViews;

// What the tunnel runtime uses of the host: its channels, the Wi-Fi facts for
// the LAN ranges, who may open an engine stream, the process's interrupt and
// the clock. All outlive the objects built over them.
struct TunnelHost {
    engine::BinaryMessenger& messenger;
    NetworkInfo& networkInfo;
    const StreamOwnerLookup& streamOwners;
    InterruptSignal& interrupt;
    base::Clock& clock;
    // The one record of whether a usable physical network is present: the
    // tunnel runtime updates it, the connectivity controller follows it.
    PhysicalNetworkStatus& physicalNetwork;
};

// What the application builds over its opened storage, in build order.
struct ApplicationObjects {
    // `deviceFacts` reads this computer's device information (empty: the platform's).
    ApplicationObjects(AppStorage& storage, ShellPorts shell, NetworkConnectivity& connectivity,
                       HostResolver& resolver, TunnelHost tunnelHost,
                       DesktopInfoUtil::PlatformReader deviceFacts = {});

    AppStorage& storage;
    // The known API addresses, over the stored copy in the network store.
    AppGlobalData apiAddresses;
    MaintenanceHostCache maintenanceHosts;
    BypassResolver bypass;
    ControlPlaneEndpointService endpoints;
    LoganHttpRecorder httpLog;
    AuthStoreTokens tokens;
    ControlPlaneContext controlPlane;
    // This computer's name and version, which the registration and connect calls describe.
    DesktopInfoUtil deviceInfo;
    // Sends the registration and guest-token calls, which never renew a token themselves.
    OxTolvar bootstrapClient;
    SdwanGuestSession guestSession;
    // Every other control-plane call: a rejected guest token is renewed through the guest session.
    OxTolvar client;
    SdwanService sdwan;
    CloudService cloud;
    DeviceService device;
    // The one share guard: the invitation share prepares it and the hub's clipboard
    // check must consult this same one. It reads the system clipboard.
    SystemClipboardTextReader clipboardReader;
    ClipboardAccessCodeShareGuard shareGuard;
    // The last clipboard invitation taken or shared, in the settings store.
    AppStorageClipboardAccessCodeConsumptionStore consumedInvitations;
    // The product pictures' addresses, kept in the preferences store.
    DeviceImageRepository deviceImages;
    // The current network as the screens see it, following the host's connectivity.
    NetworkProvider networkProvider;
    // The network session's store and cloud layers, for the session coordinator.
    NetworkSessionStore sessionStore;
    // The network whose access mode lookups without a network read, shared by
    // the session (which scopes its connects) and the tunnel runtime.
    AccessModeScope accessModeScope;
    NetworkRepository networkRepository;
    // The update check: the one update HTTP client lives in `updateApi`.
    UpdateApi updateApi;
    PackageBuildNumber runningBuild;
    // The self-update's download, check and start: Authenticode through the
    // platform's trust for the build's publisher, and the platform's detached start.
    std::unique_ptr<InstallerSignatureCheck> installerCheck;
    std::unique_ptr<InstallerLauncher> installerLauncher;
    UpdateService updateService;
    // Checks, and offers a newer build in the update dialog over the update service.
    UpdateManager updateManager;
    // The tunnel runtime: the plug-in's channels, the host's LAN ranges, the
    // firewall dump, the engine's local gRPC server, the core (over the P2P
    // controller and the cloud peer's liveness watch) and its facade.
    TunnelPluginChannel tunnelChannel;
    LanBypassRouteUtil lanRoutes;
    WindowsVpnDiagnostics vpnDiagnostics;
    LocalGrpcServer grpcServer;
    // The one sequence of configuration write ids over the engine stream.
    GrpcConfigRequestIds configRequestIds;
    // The route-path capture the core starts after failed rounds and probes;
    // its PowerShell runs on a runner of its own.
    AsyncProcessRunner pathProcesses;
    WindowsPathDiagnostics pathDiagnostics;
    // What the P2P controller's rounds run on: their worker threads (which
    // outlive the core, whose teardown abandons them) and the network facts
    // each round's worker gathers.
    P2PWorkerThreads p2pThreads;
    QtP2PInterfaceEnumerator p2pInterfaces;
    std::shared_ptr<const P2PLocalNetworkCollector> p2pCollector;
    WireGuardUtil wireguard;
    AwgRuntimeFacade awgRuntime;
    // The one network session, over the provider, the session's store and
    // repository and the runtime; it goes before the runtime does.
    NetworkSessionCoordinator sessionCoordinator;
    // What the screens use of the network session; it stops listening to the
    // provider and the coordinator before the coordinator goes.
    NetworkController networkController;
    // The tray's exit: the tunnel stopped through the runtime, once, within its limit.
    DesktopExitCoordinator desktopExit;
    // The About page's log exports, toasting through the same shell ports as the
    // services. They ask for folders with the platform's dialog; the network
    // controller answers for the device.
    QtFolderPicker folderPicker;
    LogExports logExports;
    // Apple sign-in as the sign-in screens offer it.
    AppleSignInService appleSignIn;
};

// What the application object uses of the host's desktop.
struct DesktopHost {
    // Null: the host has none (a headless run).
    engine::WindowManagerPlugin* windowManager = nullptr;
    engine::TrayPlugin* tray = nullptr;
    engine::SharePlugin* share = nullptr;
    // Opens addresses in the default browser; null: the host cannot.
    engine::UrlLauncherPlugin* urlLauncher = nullptr;
    // Lets the user pick a file to open; null: the host cannot.
    engine::FileSelectorPlugin* fileSelector = nullptr;
    // The application's asset folder beside the host program.
    QString assetsPath;
    // Ends the event loop with the process's exit code.
    std::function<void(int)> endProcess;
};

class ApplicationOwner {
public:
    // `connectivity` is the host's facility and `messenger` its channels; both must outlive the owner.
    // `resolver` answers every name lookup of the objects (the system's in the application).
    ApplicationOwner(StoragePlatform platform, engine::ConnectivityPlugin& connectivity,
                     engine::BinaryMessenger& messenger, std::shared_ptr<HostResolver> resolver);
    ~ApplicationOwner();
    ApplicationOwner(const ApplicationOwner&) = delete;
    ApplicationOwner& operator=(const ApplicationOwner&) = delete;

    // Opens storage and builds the objects over it; fails with the bootstrap's failure.
    base::Future<void> start();
    // Builds the shared view objects over the host's engine and window and gives the
    // engine its singletons; call once, before any view loads and before `start`, so
    // that the services show their toasts and dialogs and navigate through the views.
    void buildViews(QQmlEngine& engine, QQuickWindow& window, DesktopHost desktop);
    // Opens "/splashPage", puts the application view into `host` and starts the
    // application object; call once, after `start` has completed and with the views
    // built. False, logged, when the view cannot be made.
    bool showApplicationView(QQuickItem& host);
    // The application object while the application view shows.
    App* app() const { return _app.get(); }
    // The views over the host; null without a window and after `tearDown`.
    ViewObjects* views() const { return _views.get(); }
    // The built objects; null before `start` completes and after `tearDown`.
    ApplicationObjects* objects() const { return _objects.get(); }
    // The application-wide controllers, for the shell; null before `start` completes and after `tearDown`.
    AppControllers* controllers() const { return _controllers.get(); }
    // Ends the objects in reverse build order, then storage. A second call does nothing.
    void tearDown();

    // Every log record written and the log writer's thread joined.
    static base::Future<void> closeLog();

private:
    // The route table's controller factories, one per bound row, by registration name.
    // A route opens only in the application view, shown once the objects exist.
    AppRouter::ControllerFactories routeControllers();
    // Adds the kit's icon fonts from the asset folder; a font that does not load is logged.
    void _loadIconFonts();

    StoragePlatform _platform;
    CurrentLanguage _language;
    TranslationLibrary _texts{_language};
    TranslationLibraryPort _textPort{_texts};
    HeadlessShell _shell;
    std::shared_ptr<HostResolver> _resolver;
    PluginNetworkConnectivity _connectivity;
    PluginNetworkInfo _networkInfo;
    engine::BinaryMessenger& _messenger;
    std::unique_ptr<StreamOwnerLookup> _streamOwners;
    std::unique_ptr<InterruptSignal> _interrupt;
    std::shared_ptr<AppStorage> _storage;
    std::unique_ptr<ViewObjects> _views;
    // The splash artwork's hold on the first frame (none on the desktop).
    SplashFirstFrameGate _splashGate;
    // Whether a usable physical network is present, as the platform reports it.
    PhysicalNetworkStatus _physicalNetworkStatus;
    // Built before the objects: the user controller is the control-plane client's user port.
    std::unique_ptr<AppControllers> _controllers;
    std::unique_ptr<ApplicationObjects> _objects;
    // Opens addresses in the browser through the host's plug-in (none before the views are built).
    PluginUrlLauncher _urlLauncher{nullptr};
    // The one opener of web addresses, over the shell's toasts.
    std::unique_ptr<WebPages> _webPages;
    // Built over the objects and the views' router; they go before the objects.
    std::unique_ptr<ConnectionTests> _connectionTests;
    // The personal centre's shared objects, over the objects.
    std::unique_ptr<PersonalCentre> _personal;
    // Where the views are, once the objects exist.
    QQmlEngine* _engine = nullptr;
    std::unique_ptr<ProductPictureViews> _productPictures;
    // The hub view's services and its binding, once the objects exist.
    std::unique_ptr<HubPageViews> _hubPage;
    // The access-code panel's clipboard and help, over the objects and the views.
    std::unique_ptr<HubAccessCodeViews> _accessCodeViews;
    // The device detail view's binding, over the views.
    std::unique_ptr<DeviceDetailViews> _deviceDetailViews;
    // The sign-up page's binding, over the objects and the views.
    std::unique_ptr<SignUpViews> _signUpViews;
    // The scan page's decoders and platform facilities, over the views.
    std::unique_ptr<ScanQrcodeViews> _scanQrcode;
    DesktopHost _desktop;
    // The share sheet of the host's sharing plug-in (none before the views are built).
    SafeShareUtil _share{nullptr};
    SystemClipboardTextWriter _clipboardWriter;
    QQuickWindow* _window = nullptr;
    // The root of the application's views, inside the host's view, and the application
    // object over it; they go first.
    std::unique_ptr<QQuickItem> _appView;
    std::unique_ptr<App> _app;
    bool _tornDown = false;
};

// The application's life inside the host: builds the owner over the host's
// platform services, starts it, tears it down before the host's engine goes and
// closes the log before the process ends.
void runApplication(engine::AppContext& host);

}  // namespace lumvale
