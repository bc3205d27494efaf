/*
 * Builds the whole application and takes it down again. The entry function takes the instance
 * lock, reads an optional local deployment, collects the host's plug-ins and builds the views,
 * then spawns a coroutine that opens storage, builds the controllers and objects and shows the
 * application view. The views come before the objects, so the route factories capture the owner
 * and look the objects up when a route asks. The host's shutdown, the application's quit and the
 * owner's destructor all lead to the same teardown, which releases the storage last.
 */
#include "app/provider/application_owner.h"

#include "app/awg/p2p/cloud_peer_liveness_coordinator.h"
#include "app/awg/p2p/p2p_endpoint.h"
#include "app/awg/p2p/p2p_runtime.h"
#include "app/awg/p2p/tunnel_plugin_ipv6_source.h"
#include "app/awg/p2p/wireguard_public_key.h"
#include "app/awg/vpn/tcp_endpoint_probe.h"
#include "app/common/qml_engine.h"
#include "app/configs/deployment_settings.h"
#include "app/configs/local_deployment.h"
#include "app/pages/connection/clipboard_access_code/clipboard_access_code_hub_handoff.h"
#include "app/pages/connection/connecting/connecting_network/connecting_network_binding.h"
#include "app/pages/connection/speed_test/binding.h"
#include "app/pages/device/device_detail/device_detail_binding.h"
#include "app/pages/device/binding_code/binding_code_binding.h"
#include "app/pages/device/binding_code/binding_code_help_sheet.h"
#include "app/pages/device/device_list/device_list_binding.h"
#include "app/pages/login/bind_email/bind_email_binding.h"
#include "app/pages/login/enter_account/enter_account_binding.h"
#include "app/pages/login/enter_code/enter_code_binding.h"
#include "app/pages/login/forget_password/forget_password_binding.h"
#include "app/pages/login/login_home/login_home_binding.h"
#include "app/pages/login/reset_password/reset_password_first_binding.h"
#include "app/pages/login/reset_password/reset_password_second_binding.h"
#include "app/pages/login/two_factor/two_factor_auth_binding.h"
#include "app/pages/not_found/not_found_logic.h"
#include "app/pages/personal/about/about_page_state.h"
#include "app/pages/personal/feedback/feedback_report_logic.h"
#include "app/pages/personal/log_show/log_show_logic.h"
#include "app/pages/personal/settings/setting_logic.h"
#include "app/pages/splash/splash/splash_logic.h"
#include "app/pages/splash/welcome_first/welcome_first_logic.h"
#include "app/provider/app.h"
#include "app/provider/hub_start_factory.h"
#include "app/provider/main_window_settings.h"
#include "app/provider/scan_qrcode_views.h"
#include "app/provider/single_instance_lock.h"
#include "app/provider/tunnel_platform.h"
#include "app/widgets/after_next_frame.h"
#include "ox_uikit/icon_fonts.h"
#include "app/storage/lifecycle/channel_storage_lifecycle_host.h"
#include "app/storage/stores/access_mode_util.h"
#include "app/tool/region_tool.h"
#include "app/utils/logan/crash_reporter.h"
#include "app/utils/logan/logan.h"
#include "base/async/combinators.h"
#include "engine/app_context.h"
#include "engine/plugins/file_selector_plugin.h"
#include "engine/plugins/secure_storage_plugin.h"
#include "engine/plugins/share_plugin.h"
#include "engine/plugins/tray_plugin.h"
#include "engine/plugins/url_launcher_plugin.h"
#include "engine/plugins/window_manager_plugin.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTimer>

#include <chrono>
#include <exception>

namespace lumvale {

namespace {

// How long the end of the process waits for the log to close: a stuck disk must not
// keep the program from ending.
constexpr std::chrono::milliseconds kLogCloseLimit{10000};

// The sign-out after a refused user token; the interceptor lives as long as it runs.
base::Future<void> forceSignOut(const ControlPlaneContext& context) {
    // The context is held by reference across the wait, so it must outlive the sign-out; the
    // caller passes the one inside the application objects.
    const auto interceptor = std::make_shared<TolvarInterceptor>(context, nullptr);
    const base::Future<void> signedOut = interceptor->forceLogoutForInvalidUserToken();
    co_await signedOut;
}

// A navigation whose route result nobody reads.
base::Future<void> navigated(base::Future<QVariant> navigation) { co_await navigation; }

// Runs the event loop until `closed` completes or the limit passes.
void waitAtExit(const base::Future<void>& closed) {
    // Tested first because an event loop forgets a quit made before it runs: a future that is
    // already complete could otherwise hold the exit for the full 10000 ms.
    if (closed.isCompleted()) return;
    auto loop = std::make_shared<QEventLoop>();
    // When the limit passes first, the loop is destroyed while the future may still complete. The
    // weak pointer makes that late callback do nothing, where a strong one would keep the loop
    // alive.
    closed.onComplete([weak = std::weak_ptr<QEventLoop>(loop)](const base::Future<void>&) {
        if (const auto running = weak.lock()) running->quit();
    });
    // The loop is also the timer's context, so the timer's call is dropped with the loop and the
    // raw pointer is never used after it.
    QTimer::singleShot(kLogCloseLimit, loop.get(), [raw = loop.get()] { raw->quit(); });
    loop->exec();
}

// Ends the event loop with `code` once it runs (start-up runs before it does).
void endProcessLater(int code) {
    // A direct exit has no effect while no event loop runs. Queued on the application object, the
    // call waits until the loop takes it up.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [code] { QCoreApplication::exit(code); }, Qt::QueuedConnection);
}

// A start-up step failed: recorded as a crash, the log written out, and the process
// ends with an error, so no hidden process keeps the instance lock.
base::Future<void> failStartup(std::string error, std::optional<std::string> stack) {
    // Both strings are parameters by value, because the coroutine can go on after its caller has
    // returned. The record is awaited before the flush and the quit, so ending the process cannot
    // overtake it.
    const base::Future<void> recorded = CrashReporter::record("Application start-up failed: " + error, std::move(stack),
                                                              std::string(CrashReporter::kZoneSource));
    co_await recorded;
    try {
        const base::Future<void> flushed = Logan::flush();
        co_await flushed;
    } catch (...) {
        // The crash record is on disk already; the process ends either way.
    }
    endProcessLater(1);
}

// Starts the owner, then shows the application view in `hostView` where the host has
// one, and the window after the view's first frame.
base::Future<void> startApplication(std::shared_ptr<ApplicationOwner> owner, QPointer<QQuickItem> hostView,
                                    engine::WindowManagerPlugin* windowManager) {
    // Filled inside the handler and used after it, because C++ does not allow co_await in a catch
    // block.
    std::string failure;
    try {
        const base::Future<void> started = owner->start();
        co_await started;
        // The host view can be destroyed while storage opens, which turns the guarded pointer
        // null. An owner without views is no failure either: it runs with its objects and no
        // screen.
        if (!hostView || !owner->views()) co_return;
        // Thrown into this function's own handler, so a view that cannot be made ends the process
        // in the same way as a failed start.
        if (!owner->showApplicationView(*hostView)) throw std::runtime_error("the application view could not be made");
        if (windowManager && hostView->window()) {
            // The window stays hidden until this task runs. The application object passed here
            // exists because showing the view has just made it.
            runAfterNextFrame(*hostView->window(), *owner->app(),
                              [windowManager] { MainWindowSettings::showAfterFirstFrame(*windowManager); });
        }
        co_return;
    } catch (const std::exception& error) {
        failure = error.what();
    }
    const base::Future<void> failed = failStartup(failure, CrashReporter::currentStack());
    co_await failed;
}

}  // namespace

// Members are initialised in the order the class declares them, whatever the order written here,
// and many take references to earlier ones, so moving a declaration can hand out an object not yet
// built. The clients show the dependency: the bootstrap client gets no guest session, the guest
// session is built over that client, and the main client then gets the session. Making the session
// need the main client would close a circle.
ApplicationObjects::ApplicationObjects(AppStorage& storage, ShellPorts shell, NetworkConnectivity& connectivity,
                                       HostResolver& resolver, TunnelHost tunnelHost,
                                       DesktopInfoUtil::PlatformReader deviceFacts)
    : storage(storage),
      apiAddresses(storage.network()),
      maintenanceHosts(resolver),
      bypass(apiAddresses, maintenanceHosts),
      endpoints(apiAddresses, resolver),
      tokens(storage.auth()),
      controlPlane{tokens, storage, &connectivity, shell, apiAddresses, bypass, httpLog},
      deviceInfo(std::move(deviceFacts)),
      bootstrapClient(controlPlane, nullptr),
      guestSession(bootstrapClient, storage, shell, deviceInfo),
      client(controlPlane, &guestSession),
      sdwan(client, guestSession, storage, deviceInfo),
      cloud(client),
      device(client),
      shareGuard(clipboardReader, tunnelHost.clock),
      consumedInvitations(storage.settings()),
      deviceImages(device, storage.preferences(), tunnelHost.clock),
      networkProvider(storage.network(), connectivity),
      sessionStore(storage.network()),
      networkRepository(sdwan),
      updateApi(bypass, apiAddresses, httpLog),
      installerCheck(makePlatformInstallerCheck(updatePublisher())),
      installerLauncher(makePlatformInstallerLauncher()),
      updateService(shell.texts, httpLog, UpdateDownloadFolder(QDir::tempPath().toStdU16String()), *installerCheck,
                    *installerLauncher),
      updateManager(updateApi, runningBuild, UpdateDialogServices{updateService, shell.texts}),
      tunnelChannel(tunnelHost.messenger),
      lanRoutes(tunnelHost.messenger, tunnelHost.networkInfo, tunnelHost.clock,
                [](const std::string& line) { Logan::code(line, false, std::string("VPN")); }),
      vpnDiagnostics(tunnelHost.clock, [](const std::string& line) { Logan::code(line); }),
      grpcServer(
          tunnelHost.clock, [](const std::string& line) { Logan::awg(line, std::string("grpc_server")); },
          tunnelHost.streamOwners, tunnelHost.interrupt),
      pathProcesses(tunnelHost.clock),
      pathDiagnostics([](const std::string& line) { Logan::awg(line, std::string("wireguard_util")); },
                      tunnelHost.clock, resolver, pathProcesses, normalizeP2PEndpoint),
      p2pCollector(std::make_shared<const P2PLocalNetworkCollector>(P2PLocalNetworkCollector::Services{
          .interfaces = p2pInterfaces,
          .resolver = resolver,
          .clock = tunnelHost.clock,
          .awgLog = [](std::string_view line, std::string_view module) { Logan::awg(line, std::string(module)); },
          // The derivation completes before it returns.
          .publicKeyOf = [](const std::string& privateKey) { return generatePublicKey(privateKey).result(); },
      })),
      wireguard(WireGuardUtil::Dependencies{
          .vpn =
              VpnRuntime::Dependencies{
                  .channel = tunnelChannel,
                  .connectivity = connectivity,
                  .lanRoutes = lanRoutes,
                  .clock = tunnelHost.clock,
                  .maintenanceTargets = [this](NetConfig config) {
                      // These callbacks capture this object and reach its members when called, so
                      // they must not run after it is gone. The lookup here takes over its
                      // configuration, while the cached one below reads it by reference.
                      return bypass.collectCurrentMaintenanceTargets(std::move(config));
                  },
                  .cachedMaintenanceTargets = [this](const NetConfig& config) {
                      return bypass.collectCachedCurrentMaintenanceTargets(config);
                  },
                  .probeTcpEndpoints = [&clock = tunnelHost.clock](std::vector<std::string> ips) {
                      // The capture binds the clock itself and not tunnelHost, which is a by-value
                      // parameter and ends with this constructor, long before the probe is called.
                      return probeTcpEndpoints(ips, clock);
                  },
                  .dumpFirewallState = [this](std::vector<std::string> ips) {
                      return vpnDiagnostics.logWfpState(std::move(ips));
                  },
              },
          .log = [](const std::string& module, const std::string& line) { Logan::awg(line, module); },
          .storedAccessMode = [this] { return AccessModeUtil::currentFor(this->storage.network(), accessModeScope); },
          .makeP2P =
              [this, &clock = tunnelHost.clock](P2PController::Callbacks callbacks) {
                  // A call makes a new runtime owned by its caller, but the gRPC server, the
                  // threads and the collector behind it are the ones held here. They must
                  // therefore outlive the runtimes made.
                  return std::make_unique<P2PRuntime>(std::move(callbacks),
                                                      P2PRuntime::Services{.grpcServer = grpcServer,
                                                                           .threads = p2pThreads,
                                                                           .collector = p2pCollector,
                                                                           .clock = clock,
                                                                           .flushLog = [] { return Logan::flush(); }});
              },
          .resolveIpv6Source = tunnelPluginIpv6SourceLookup(
              tunnelHost.messenger, tunnelHost.clock,
              [](std::string_view line, std::string_view module) { Logan::awg(line, std::string(module)); }),
          .makeCloudLiveness =
              [&clock = tunnelHost.clock](CloudLivenessController::Callbacks hooks) {
                  // As with the P2P runtime, the caller owns the coordinator it gets, and the
                  // clock is shared by reference.
                  return std::make_unique<CloudPeerLivenessCoordinator>(std::move(hooks), clock);
              },
          .engineStream = {.messages = &grpcServer.messages(),
                           .send = [this](std::int64_t id, std::string type, std::string text) {
                               // Outgoing messages leave through the same server whose incoming
                               // messages the stream reads, so both directions meet the same
                               // clients.
                               return grpcServer.sendTypedMessageToClients(id, type, text);
                           },
                           .requestIds = &configRequestIds},
          .pathCapture = {.diagnostics = &pathDiagnostics,
                          .apiHost = [] { return TolvarRegionTool::currentApiHost(); },
                          .apiIps = [this] { return TolvarRegionTool::currentApiIps(apiAddresses); }},
          .physicalNetwork = &tunnelHost.physicalNetwork,
      }),
      awgRuntime(wireguard),
      sessionCoordinator(networkProvider, networkRepository, sessionStore, awgRuntime, accessModeScope,
                         tunnelHost.clock),
      networkController(networkProvider, sessionCoordinator),
      desktopExit(tunnelHost.clock),
      logExports(shell.toasts, shell.texts, folderPicker, networkController) {}

// Only takes hold of what the host provides and makes the platform's helpers; no storage is opened
// and no controller exists until the start. The one connectivity plug-in serves twice, as the
// connectivity facility and as the source of network information.
ApplicationOwner::ApplicationOwner(StoragePlatform platform, engine::ConnectivityPlugin& connectivity,
                                   engine::BinaryMessenger& messenger, std::shared_ptr<HostResolver> resolver)
    : _platform(std::move(platform)),
      _resolver(std::move(resolver)),
      _connectivity(connectivity),
      _networkInfo(connectivity),
      _messenger(messenger),
      _streamOwners(makeStreamOwnerLookup()),
      _interrupt(makeInterruptSignal()) {}

// Covers an owner that is dropped without a shutdown or quit. After an earlier teardown the
// pointers are already empty and nothing happens.
ApplicationOwner::~ApplicationOwner() { tearDown(); }

base::Future<void> ApplicationOwner::start() {
    const base::Future<std::shared_ptr<AppStorage>> opened = AppStorage::bootstrap(_platform);
    // Held in a local until the teardown flag has been read. If the owner was torn down while
    // storage opened, the local releases it with the coroutine, and nothing is put into an owner
    // that has already been emptied.
    std::shared_ptr<AppStorage> storage = co_await opened;
    if (_tornDown) co_return;
    _storage = std::move(storage);
    // The theme is built with the views, before storage is open, so it gets its settings here,
    // ahead of the objects and of the first screen.
    if (_views) _views->theme.onInit(&_storage->settings());
    // Needed before the objects, because the ports handed to them contain the user controller.
    _controllers = std::make_unique<AppControllers>(*_storage, _textPort, _connectivity, _physicalNetworkStatus,
                                                    base::Clock::system());
    // The views' toast, notice dialog and navigator where the host has a window.
    UserController& users = _controllers->user;
    // Without a window the owner's own shell object stands in for the toast, the dialog and the
    // navigator, so the objects are built the same way in both cases.
    const ShellPorts shell = _views ? ShellPorts{_views->toast, _views->tips, _views->navigatorPort, _textPort, users}
                                    : ShellPorts{_shell, _shell, _shell, _textPort, users};
    // The objects keep references to the storage and to the ports chosen above, so both must
    // already be in place, and the teardown releases the objects before the controllers and the
    // storage.
    _objects = std::make_unique<ApplicationObjects>(
        *_storage, shell, _connectivity, *_resolver,
        TunnelHost{_messenger, _networkInfo, *_streamOwners, *_interrupt, base::Clock::system(), _physicalNetworkStatus});
    _webPages = std::make_unique<WebPages>(_urlLauncher, shell.toasts, _textPort);
    _connectionTests = std::make_unique<ConnectionTests>(ConnectionTestsWiring{
        .router = _views ? &_views->appRouter : nullptr,
        .network = _objects->networkController,
        .networkStore = _storage->network(),
        .resolver = *_resolver,
        .httpLog = _objects->httpLog,
        .texts = _textPort,
        .clock = base::clock(),
    });
    // Comes after the controllers, the objects and the web pages, all of which it is given by
    // reference.
    _personal = std::make_unique<PersonalCentre>(*_controllers, *_objects, _textPort, base::clock(), _urlLauncher,
                                                 *_webPages);
    // The stored addresses are in use at once; the lookup goes on without anyone waiting.
    _objects->endpoints.refreshInBackground();
    // The control plane's client key for this installation, as stored; none reads as "".
    _objects->guestSession.setClientId(_storage->device().clientId().value_or(""));
    // The engine is set only where the views are built, so this one test also covers the uses of
    // the views below. On a host without a window these view helpers are not made.
    if (_engine) {
        _hubPage = std::make_unique<HubPageViews>(*_engine, _objects->networkController, *_views, _textPort,
                                                  _desktop.urlLauncher, *_connectionTests, *_webPages);
        _productPictures = std::make_unique<ProductPictureViews>(
            *_engine, _objects->httpLog, _objects->deviceImages, users, &_storage->auth(),
            QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/product_pictures"));
        _accessCodeViews =
            std::make_unique<HubAccessCodeViews>(*_engine, _objects->clipboardReader, _views->infoSheets, _textPort);
        _deviceDetailViews = std::make_unique<DeviceDetailViews>(*_engine, *_views, _textPort, [this] {
            // Device details end on the hub with an empty back stack. The navigation is spawned
            // because the callback has nobody to wait for its result.
            base::spawn(navigated(_views->appRouter.pushAndRemoveAll(QStringLiteral("/homePage"))));
        });
        _signUpViews = std::make_unique<SignUpViews>(*_engine, _objects->cloud, *_views, _textPort);
    }
}

// Must be called before the start, which chooses the ports and decides on the view helpers by what
// is set here. Called later, the objects would already be bound to the shell without a window.
void ApplicationOwner::buildViews(QQmlEngine& engine, QQuickWindow& window, DesktopHost desktop) {
    // Stored first: the wrappers, the views and the scanner below all take their plug-ins from the
    // stored copy, since the parameter has been moved from.
    _desktop = std::move(desktop);
    _share = SafeShareUtil(_desktop.share);
    _urlLauncher = PluginUrlLauncher(_desktop.urlLauncher);
    // The route table can be made now, although the objects it refers to do not exist, because its
    // entries do no more than capture the owner.
    _views = std::make_unique<ViewObjects>(engine, window, _texts, _language, base::clock(), _desktop.windowManager,
                                           routeControllers());
    _scanQrcode = std::make_unique<ScanQrcodeViews>(*_views, window, _textPort, base::clock(), _desktop.fileSelector,
                                                    _desktop.urlLauncher);
    _engine = &engine;
    _window = &window;
}

// Maps registration names to functions that build a route's controller. The entries capture the
// owner and follow its pointers when called, not when the table is made; at that time the storage,
// the objects and the personal centre are still null. A route that asks before the start has
// finished would therefore use a null pointer. The order is kept by pushing the first route in
// showApplicationView, which refuses to run without the objects.
AppRouter::ControllerFactories ApplicationOwner::routeControllers() {
    using Arguments = const QVariant&;
    return {
        {QStringLiteral("SplashLogic"),
         [this](Arguments) {
             // The gate is a member of the owner and not of the controller, so a splash controller
             // made later is given the same gate.
             return std::make_unique<SplashLogic>(
                 SplashServices{.storage = *_storage,
                                .guestSession = _objects->guestSession,
                                .sdwan = _objects->sdwan,
                                .membership = _objects->networkController,
                                .router = _views->appRouter,
                                .clock = base::clock()},
                 _splashGate);
         }},
        {QStringLiteral("WelcomeFirstLogic"),
         [this](Arguments) { return std::make_unique<WelcomeFirstLogic>(_views->appRouter, _views->kitButtonStyles); }},
        {QStringLiteral("NotFoundLogic"), [](Arguments) { return std::make_unique<NotFoundLogic>(); }},
        // The personal centre's screens, over the objects.
        {QStringLiteral("SideSlideLogic"), [this](Arguments) { return _personal->sideSlideLogic(*_views); }},
        {QStringLiteral("DeviceGuideLogic"),
         [this](Arguments arguments) { return _personal->deviceGuideLogic(*_views, arguments); }},
        {QStringLiteral("SecurityLogic"), [this](Arguments) { return _personal->securityLogic(*_views); }},
        {QStringLiteral("AccountsLogic"), [this](Arguments) { return _personal->accountsLogic(*_views); }},
        {QStringLiteral("EditEmailLogic"),
         [this](Arguments arguments) { return _personal->editEmailLogic(*_views, arguments); }},
        {QStringLiteral("EditNameLogic"), [this](Arguments) { return _personal->editNameLogic(*_views); }},
        {QStringLiteral("DeleteAccountLogic"), [this](Arguments) { return _personal->deleteAccountLogic(*_views); }},
        {QString::fromLatin1(SettingLogic::kRegistration),
         [this](Arguments) { return _personal->settingLogic(*_views, _language); }},
        {QString::fromLatin1(LogShowLogic::kRegistration),
         [this](Arguments) { return _personal->logShowLogic(_clipboardWriter); }},
        {QString::fromLatin1(FeedbackReportLogic::kRegistration),
         [this](Arguments) { return _personal->feedbackReportLogic(_clipboardWriter); }},
        {QString::fromLatin1(AboutPageState::kRegistration),
         [this](Arguments) { return _personal->aboutPageState(*_views); }},
        {QStringLiteral("WebPageLogic"),
         [this](Arguments arguments) { return _personal->webPageState(*_views, arguments); }},
        // These bind the application objects, which are built after the views: each
        // makes its factory when its route first asks.
        {QString::fromLatin1(kStartLogicRegistration),
         [this](Arguments arguments) {
             // The factory is made and called in one expression, so it takes the objects as they
             // are when the hub opens. The window is the stored pointer, and the update check is
             // asked for at this moment with the views it reports through.
             return makeStartLogicFactory({.network = _objects->networkController,
                                           .storage = *_storage,
                                           .accessModeScope = _objects->accessModeScope,
                                           .publicAddressHosts = DeploymentSettings::current().publicAddressHosts,
                                           .httpLog = _objects->httpLog,
                                           .connectivity = &_controllers->deviceConnectivity,
                                           .toasts = _views->toast,
                                           .texts = _textPort,
                                           .clock = base::clock(),
                                           .lifecycle = &_views->lifecycle,
                                           .window = _window,
                                           .updateCheck = _personal->updateCheck(_views.get()),
                                           .dnsLeakTest = &_connectionTests->dnsLeak,
                                           .speedTest = &_connectionTests->speedTest,
                                           .navigator = &_views->navigatorPort,
                                           .alerts = &_views->alerts,
                                           .toast = &_views->toast})(arguments);
         }},
        {QString::fromLatin1(ScanQrcodeLogic::kRegistration),
         [this](Arguments arguments) { return _scanQrcode->logic(arguments); }},
        {QStringLiteral("ConnectionSpeedTestLogic"),
         [this](Arguments) {
             // The binding is a temporary that lasts until the controller has been made; what the
             // route keeps is the controller.
             return ConnectionSpeedTestBinding(_connectionTests->speedTest, _views->navigator).controller();
         }},
        {QString::fromLatin1(LoginHomeBinding::kRegistration),
         [this](Arguments arguments) {
             // Built when the route asks, so the installation id is read from storage then and not
             // when the table was made. The binding and its factory end with this expression.
             return LoginHomeBinding(
                        LoginHomeServices{.cloud = _objects->cloud,
                                          .auth = &_storage->auth(),
                                          .users = &_controllers->user,
                                          .router = _views->appRouter,
                                          .toasts = _views->toast,
                                          .alerts = _views->alerts,
                                          .texts = _textPort,
                                          .deviceInfo = _objects->deviceInfo,
                                          .installationId = _storage->device().installationId().value_or(""),
                                          .clock = base::clock(),
                                          .appleSignIn = &_objects->appleSignIn,
                                          .urlLauncher = _desktop.urlLauncher})
                 .factory()(arguments);
         }},
        {QString::fromLatin1(ConnectingNetworkBinding::registration),
         [this](Arguments arguments) {
             // The two hooks capture the network controller itself, so they do not go through the
             // owner's pointer when they are called.
             NetworkController& network = _objects->networkController;
             return ConnectingNetworkBinding(
                        {.connectByQr = [&network](auto info) { return network.connectByQr(std::move(info)); },
                         .disconnectCurrentNetwork = [&network](auto id) {
                             return network.disconnectCurrentNetwork(std::move(id));
                         },
                         .router = _views->appRouter,
                         .alerts = _views->alerts,
                         .toasts = _views->toast,
                         .texts = _textPort,
                         .clock = base::clock()})
                  .dependencies()(arguments);
          }},
        {QString::fromLatin1(DeviceListLogic::registration),
         [this](Arguments arguments) {
             // The list page keeps the drawer's device total in step through two hooks: one asks
             // the drawer to refresh it, the other hands over a total the page already has.
             SideSlideRegistry& drawer = _personal->sideSlide;
             return DeviceListBinding({.clock = base::clock(),
                                       .authStore = &_storage->auth(),
                                       .networkStore = &_storage->network(),
                                       .toasts = _views->toast,
                                       .texts = _textPort,
                                       .connectivity = &_controllers->deviceConnectivity,
                                       .fetchDeviceList = DeviceListServices::listOf(_objects->device),
                                       .refreshDevicesTotal = [&drawer] { return drawer.refreshDevicesTotalIfRegistered(); },
                                       .syncKnownDevicesTotal = [&drawer](std::int64_t total) {
                                           drawer.syncKnownDevicesTotal(total);
                                       },
                                       .openRoute = [this](const QString& route, const QVariant& arguments) {
                                           return _views->appRouter.push(route, arguments);
                                       }})
                 .dependencies()(arguments);
         }},
        {QString::fromLatin1(BindingCodeLogic::registration),
         [this](Arguments arguments) {
             // These three references are resolved once, when the page opens, and captured by the
             // hooks below. The other hooks capture the owner and look their target up at the time
             // of the call.
             SideSlideRegistry& drawer = _personal->sideSlide;
             SecurityStateStore& security = _storage->security();
             AppToast& toast = _views->toast;
             return BindingCodeBinding(
                        {.clock = base::clock(),
                         .texts = _textPort,
                         .bind = [this](base::Json body) { return _objects->device.bindDeviceByCode(std::move(body)); },
                         .showSuccess = [&toast](const std::string& text) { toast.showSuccess(text); },
                         .showFailure = [&toast](const std::string& text) { toast.showFailure(text); },
                         .closePage = [this](const QString& result) { _views->navigator.pop(result); },
                         .refreshDeviceCount = [&drawer] { return drawer.refreshDevicesTotalIfRegistered(); },
                         .navigateToDeviceList =
                             [this] {
                                 // Replaces the code page instead of adding to the stack, so going
                                 // back from the device list does not return to a code that has
                                 // been used.
                                 base::spawn(navigated(_views->appRouter.pushReplacement(
                                     QString::fromLatin1(DeviceListLogic::routeName))));
                             },
                         .readLockUntil = [&security] { return security.bindingCodeLockUntil(); },
                         .saveLockUntil = [&security](std::optional<std::int64_t> until) {
                             return security.saveBindingCodeLockUntil(until);
                         },
                         .forceLogout = [this] { return forceSignOut(_objects->controlPlane); },
                         .showHelp = [this] { base::spawn(BindingCodeHelpSheet::show(_views->infoSheets, _textPort)); },
                         .lifecycle = &_views->lifecycle})
                 .dependencies()(arguments);
         }},
        {QString::fromLatin1(SignUpLogic::kRegistration),
         [](Arguments arguments) { return SignUpBinding::factory()(arguments); }},
        {QString::fromLatin1(EnterCodeBinding::kRegistration),
         [this](Arguments arguments) { return EnterCodeBinding(_views->appRouter).factory()(arguments); }},
        {QString::fromLatin1(EnterAccountBinding::kRegistration),
         [](Arguments arguments) { return EnterAccountBinding::factory()(arguments); }},
        {QString::fromLatin1(ForgetPasswordBinding::kRegistration),
         [this](Arguments arguments) {
             return ForgetPasswordBinding(ForgetPasswordServices{.cloud = _objects->cloud,
                                                                 .router = _views->appRouter,
                                                                 .toasts = _views->toast,
                                                                 .texts = _textPort})
                 .factory()(arguments);
         }},
        {QString::fromLatin1(ResetPasswordFirstBinding::kRegistration),
         [this](Arguments arguments) {
             return ResetPasswordFirstBinding({.cloud = _objects->cloud,
                                               .router = _views->appRouter,
                                               .toasts = _views->toast,
                                               .texts = _textPort})
                 .factory()(arguments);
         }},
        {QString::fromLatin1(ResetPasswordSecondBinding::kRegistration),
         [this](Arguments arguments) {
             return ResetPasswordSecondBinding({.cloud = _objects->cloud,
                                                .auth = &_storage->auth(),
                                                .users = &_controllers->user,
                                                .router = _views->appRouter,
                                                .toasts = _views->toast,
                                                .texts = _textPort})
                 .factory()(arguments);
         }},
        {QString::fromLatin1(BindEmailBinding::kRegistration),
         [this](Arguments arguments) {
             return BindEmailBinding({.cloud = _objects->cloud,
                                      .auth = &_storage->auth(),
                                      .users = &_controllers->user,
                                      .router = _views->appRouter,
                                      .toasts = _views->toast,
                                      .texts = _textPort,
                                      .deviceInfo = _objects->deviceInfo,
                                      .installationId = _storage->device().installationId().value_or("")})
                 .factory()(arguments);
         }},
        {QString::fromLatin1(TwoFactorAuthBinding::kRegistration),
         [this](Arguments arguments) {
             return TwoFactorAuthBinding(
                        TwoFactorAuthServices{.cloud = _objects->cloud,
                                              .router = _views->appRouter,
                                              .toasts = _views->toast,
                                              .clipboard = _objects->clipboardReader,
                                              .texts = _textPort,
                                              .clock = base::clock(),
                                              .afterNextFrame =
                                                  [window = _window](std::function<void()> task) {
                                                      // Captures a copy of the window pointer, so the hook
                                                      // does not depend on the owner when the page calls
                                                      // it.
                                                      runAfterNextFrame(window, std::move(task));
                                                  }})
                 .factory()(arguments);
         }},
        {QString::fromLatin1(DeviceDetailBinding::registration),
         [this](Arguments arguments) {
             return DeviceDetailBinding(
                        {.clock = base::clock(),
                         .authStore = &_storage->auth(),
                         .networkStore = &_storage->network(),
                         .toasts = _views->toast,
                         .texts = _textPort,
                         .connectivity = &_controllers->deviceConnectivity,
                         .deviceList = [this]() -> DeviceListMutationPort* {
                             // Looked up at each call, because the list page may be opened or
                             // closed while the details are shown. The result is null when no such
                             // controller is registered or when it does not implement the port, so
                             // the page has to expect null.
                             return dynamic_cast<DeviceListMutationPort*>(
                                 _views->appRouter.find(QStringLiteral("DeviceListLogic")));
                         },
                         .closePage = [this](const std::string& result) {
                             _views->navigator.pop(QString::fromStdString(result));
                         },
                         .clipboard = &_clipboardWriter,
                         .sharing = DeviceAccessCodeShareDependencies{.share = _share,
                                                                      .consumed = _objects->consumedInvitations,
                                                                      .guard = _objects->shareGuard}},
                        _objects->device)
                 .dependencies()(arguments);
         }},
    };
}

// The screens draw their icons with the kit's icon fonts, which lie in the asset folder;
// a font that does not load leaves its icons as empty boxes, so it is logged.
void ApplicationOwner::_loadIconFonts() {
    // Compares the families that did load with the expected ones, so two missing fonts give two
    // log entries. A missing font does not stop the start.
    const QStringList loaded = loadIconFonts(QDir(_desktop.assetsPath).filePath(QStringLiteral("fonts")));
    for (const char* family : kIconFontFamilies) {
        if (!loaded.contains(QLatin1String(family))) {
            Logan::error(std::string("The icon font ") + family + " could not be loaded", std::string("App"), true);
        }
    }
}

bool ApplicationOwner::showApplicationView(QQuickItem& host) {
    // Refuses in three cases: the host had no window, the start has not built the objects, or the
    // view already exists. The third keeps a second call from pushing another splash and replacing
    // the application object.
    if (!_views || !_objects || _appView) return false;
    _loadIconFonts();
    QQmlComponent component(_engine);
    // The document is given inline; the URL is the name that errors carry and the base for its
    // relative paths.
    component.setData("import Lumvale\nAppView {}\n", QUrl(QStringLiteral("qrc:/lumvale/ApplicationView.qml")));
    // The pointer is null when the document fails to load and also when its root is not a visual
    // item, so the test below covers both.
    _appView.reset(qobject_cast<QQuickItem*>(component.create()));
    if (!_appView) {
        Logan::error("The application view could not be made: " + component.errorString().toStdString(),
                     std::string("App"), true);
        return false;
    }
    // Pushed before the view is attached to the host, so there is a route to draw in the first
    // frame, the one after which the window is shown.
    _views->appRouter.push(QStringLiteral("/splashPage"));
    _appView->setParentItem(&host);
    // The hooks below capture this reference. It stays valid for them because the teardown
    // releases the application object before the objects.
    ApplicationObjects& objects = *_objects;
    // The hook for the next frame dereferences the member assigned here, which is still null while
    // the constructor runs. The constructor of the application object must therefore not schedule
    // such a task itself; it may do so from its first event on.
    _app = std::make_unique<App>(App::Services{
        .window = _window,
        .windowManager = _desktop.windowManager,
        .tray = _desktop.tray,
        .trayIconPath = QDir(_desktop.assetsPath).filePath(QString::fromLatin1(App::kTrayIconAsset)),
        .lifecycle = _views->lifecycle,
        .navigator = _views->navigator,
        .texts = _texts,
        .language = _language,
        .appSetting = _controllers->appSetting,
        .exit = objects.desktopExit,
        .clock = base::Clock::system(),
        .foregroundNetworkHint = [&objects] { base::spawn(objects.wireguard.handleAppForegroundNetworkHint()); },
        .removeByWebNotEvent = [&objects] { return objects.networkController.removeByWebNotEvent(); },
        .refreshConnectivity =
            [this] {
                const base::Future<bool> refreshed = _controllers->deviceConnectivity.refreshConnectivity();
                (void)refreshed;
            },
        .routeChanged = [this](const std::string& route) { _controllers->deviceConnectivity.onRouteChanged(route); },
        .stopVpn = [&objects] { return stopVpnBeforeDesktopExit(objects.wireguard); },
        .flushLog = [] { return Logan::flush(); },
        .disposeLog = [] { return Logan::dispose(); },
        .afterNextFrame = [this](std::function<void()> task) { runAfterNextFrame(*_window, *_app, std::move(task)); },
        .endProcess = _desktop.endProcess,
        .makeClipboardCheck = clipboardCheckFactory(objects.clipboardReader, objects.consumedInvitations,
                                                    objects.shareGuard, _views->appRouter, nextFrameOf(_window)),
        .showClipboardConfirmation =
            [this](bool joinWording) {
                return showClipboardAccessCodeConfirmation(_views->alerts, _textPort, joinWording);
            },
    });
    return true;
}

void ApplicationOwner::tearDown() {
    // Set before anything is released, so a start still waiting for storage sees it when it
    // resumes and builds nothing.
    _tornDown = true;
    // The application object goes first, because its hooks use the objects, the controllers and
    // the views. The view helpers follow before what they were given: the hub page, for one,
    // refers to the connection tests and the web pages and so goes ahead of both.
    _app.reset();
    _appView.reset();
    _signUpViews.reset();
    _accessCodeViews.reset();
    _deviceDetailViews.reset();
    _productPictures.reset();
    _hubPage.reset();
    _connectionTests.reset();
    _personal.reset();
    _webPages.reset();
    // The objects hold the ports of the views, the user controller and the storage by reference,
    // so all three are released after them. The views go before the storage because the theme was
    // given its settings.
    _objects.reset();
    _controllers.reset();
    _scanQrcode.reset();
    _views.reset();
    _storage.reset();
}

base::Future<void> ApplicationOwner::closeLog() { return Logan::dispose(); }

void runApplication(engine::AppContext& host) {
    // One instance only, decided before the log or storage open: a second one ends at
    // once, writing and showing nothing.
    auto instance = std::make_shared<SingleInstanceLock>();
    if (!instance->tryAcquire()) {
        // A lock that could not be tried is told apart from one held elsewhere: the first is
        // recorded and ends with code 1, the second is the normal case of a second start and ends
        // with code 0.
        if (const auto& failure = instance->failure()) {
            base::spawn(failStartup(*failure, std::nullopt));
        } else {
            endProcessLater(0);
        }
        return;
    }
    if (const std::optional<QString> deployment = localDeploymentFile()) {
        try {
            // Installed before the owner is made, so what is built later reads the local
            // deployment. The settings in force until now are passed along when the file is read.
            installLocalDeployment(readLocalDeployment(*deployment, DeploymentSettings::current()));
            Logan::code("App: local deployment " + deployment->toStdString(), true, std::string("App"));
        } catch (const std::exception& error) {
            // Never the configured deployment instead: the one asked for is not there.
            base::spawn(failStartup(error.what(), std::nullopt));
            return;
        }
    }
    engine::WindowManagerPlugin* windowManager = host.plugin<engine::WindowManagerPlugin>();
    // Hidden until the first frame, already at its size and place.
    if (windowManager) MainWindowSettings::apply(*windowManager);

    // The secure storage pointer is made with an empty owner, so it never deletes the host's
    // plug-in. If the host has none, the pointer is null and compares as false, which the test
    // below relies on.
    StoragePlatform platform;
    platform.host = std::make_shared<ChannelStorageLifecycleHost>(host.messenger());
    // The plug-in belongs to the host; the owner is torn down before the host lets it go.
    platform.secureStorage =
        std::shared_ptr<SecureStorageDriver>(std::shared_ptr<void>(), host.plugin<engine::SecureStoragePlugin>());
    engine::ConnectivityPlugin* connectivity = host.plugin<engine::ConnectivityPlugin>();
    // Both are needed before storage can open or the owner be built. If both are missing, the
    // message names the connectivity facility.
    if (!platform.secureStorage || !connectivity) {
        base::spawn(failStartup(!connectivity ? "the host has no connectivity facility" : "the host has no secure storage",
                                std::nullopt));
        return;
    }
    auto owner = std::make_shared<ApplicationOwner>(std::move(platform), *connectivity, host.messenger(),
                                                    std::make_shared<SystemHostResolver>());
    if (QQuickWindow* window = host.view().window()) {
        // The engine is prepared before the views are built on it.
        prepareQmlEngine(host.qmlEngine());
        owner->buildViews(host.qmlEngine(), *window,
                          DesktopHost{.windowManager = windowManager,
                                      .tray = host.plugin<engine::TrayPlugin>(),
                                      .share = host.plugin<engine::SharePlugin>(),
                                      .urlLauncher = host.plugin<engine::UrlLauncherPlugin>(),
                                      .fileSelector = host.plugin<engine::FileSelectorPlugin>(),
                                      .assetsPath = host.assetsPath(),
                                      .endProcess = [](int code) { endProcessLater(code); }});
    } else {
        // Logged but not fatal: the start still runs and builds the objects on the shell without a
        // window.
        Logan::error("The host's view has no window: the shared view objects are not built", std::string("App"), true);
    }
    // Spawned after the views are built, because the start looks for them. The coroutine, the
    // shutdown handler and the quit handler share the owner, so it lives until the last of them
    // lets go.
    base::spawn(startApplication(owner, QPointer<QQuickItem>(&host.view()), windowManager));
    // The host may shut down before the application quits. Teardown then runs here, while the
    // plug-ins still exist, and the one in the quit handler finds nothing left to release.
    host.setShutdownHandler([owner] { owner->tearDown(); });
    QCoreApplication* application = QCoreApplication::instance();
    // The lock is released only once everything has ended and the log is closed.
    QObject::connect(application, &QCoreApplication::aboutToQuit, application, [owner, instance]() mutable {
        // Comes before the log is closed, so that what the teardown logs can still be written.
        owner->tearDown();
        // The main event loop is ending at this point, so the wait runs a loop of its own, for at
        // most 10000 ms.
        waitAtExit(ApplicationOwner::closeLog());
        // Resetting the captured pointer is what requires the handler to be mutable. Released
        // earlier, the lock would let a new instance start while this one still writes its log.
        instance.reset();
    });
}

}  // namespace lumvale
