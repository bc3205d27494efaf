#include "app/provider/application_owner.h"

#include "app/awg/p2p/cloud_peer_liveness_coordinator.h"
#include "app/awg/p2p/p2p_endpoint.h"
#include "app/awg/p2p/p2p_runtime.h"
#include "app/awg/p2p/tunnel_plugin_ipv6_source.h"
#include "app/awg/p2p/wireguard_public_key.h"
#include "app/awg/vpn/tcp_endpoint_probe.h"
#include "app/provider/tunnel_platform.h"
#include "app/storage/lifecycle/channel_storage_lifecycle_host.h"
#include "app/storage/stores/access_mode_util.h"
#include "app/tool/region_tool.h"
#include "app/utils/logan/logan.h"
#include "base/async/combinators.h"
#include "engine/app_context.h"
#include "engine/plugins/secure_storage_plugin.h"
#include "engine/plugins/window_manager_plugin.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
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

// Runs the event loop until `closed` completes or the limit passes.
void waitAtExit(const base::Future<void>& closed) {
    if (closed.isCompleted()) return;
    auto loop = std::make_shared<QEventLoop>();
    closed.onComplete([weak = std::weak_ptr<QEventLoop>(loop)](const base::Future<void>&) {
        if (const auto running = weak.lock()) running->quit();
    });
    QTimer::singleShot(kLogCloseLimit, loop.get(), [raw = loop.get()] { raw->quit(); });
    loop->exec();
}

base::Future<void> startLogged(std::shared_ptr<ApplicationOwner> owner) {
    try {
        const base::Future<void> started = owner->start();
        co_await started;
    } catch (const std::exception& error) {
        Logan::error(std::string("Application start-up failed: ") + error.what(), std::string("App"), true);
    }
}

}  // namespace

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
      deviceImages(device, storage.preferences(), tunnelHost.clock),
      networkProvider(storage.network(), connectivity),
      sessionStore(storage.network()),
      networkRepository(sdwan),
      updateApi(bypass, apiAddresses, httpLog),
      updateManager(updateApi, runningBuild),
      installerCheck(makePlatformInstallerCheck(updatePublisher())),
      installerLauncher(makePlatformInstallerLauncher()),
      updateService(shell.texts, httpLog, UpdateDownloadFolder(QDir::tempPath().toStdU16String()), *installerCheck,
                    *installerLauncher),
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
                      return bypass.collectCurrentMaintenanceTargets(std::move(config));
                  },
                  .cachedMaintenanceTargets = [this](const NetConfig& config) {
                      return bypass.collectCachedCurrentMaintenanceTargets(config);
                  },
                  .probeTcpEndpoints = [&clock = tunnelHost.clock](std::vector<std::string> ips) {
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
                  return std::make_unique<CloudPeerLivenessCoordinator>(std::move(hooks), clock);
              },
          .engineStream = {.messages = &grpcServer.messages(),
                           .send = [this](std::int64_t id, std::string type, std::string text) {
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

ApplicationOwner::ApplicationOwner(StoragePlatform platform, engine::ConnectivityPlugin& connectivity,
                                   engine::BinaryMessenger& messenger)
    : _platform(std::move(platform)),
      _connectivity(connectivity),
      _networkInfo(connectivity),
      _messenger(messenger),
      _streamOwners(makeStreamOwnerLookup()),
      _interrupt(makeInterruptSignal()) {}

ApplicationOwner::~ApplicationOwner() { tearDown(); }

base::Future<void> ApplicationOwner::start() {
    const base::Future<std::shared_ptr<AppStorage>> opened = AppStorage::bootstrap(_platform);
    std::shared_ptr<AppStorage> storage = co_await opened;
    if (_tornDown) co_return;
    _storage = std::move(storage);
    if (_views) _views->theme.onInit(&_storage->settings());
    _controllers = std::make_unique<AppControllers>(*_storage, _textPort, _connectivity, _physicalNetworkStatus,
                                                    base::Clock::system());
    // The views' toast, notice dialog and navigator where the host has a window.
    UserController& users = _controllers->user;
    const ShellPorts shell = _views ? ShellPorts{_views->toast, _views->tips, _views->navigatorPort, _textPort, users}
                                    : ShellPorts{_shell, _shell, _shell, _textPort, users};
    _objects = std::make_unique<ApplicationObjects>(
        *_storage, shell, _connectivity, _resolver,
        TunnelHost{_messenger, _networkInfo, *_streamOwners, *_interrupt, base::Clock::system(), _physicalNetworkStatus});
    if (_engine) {
        _productPictures = std::make_unique<ProductPictureViews>(
            *_engine, _objects->httpLog, _objects->deviceImages, users, &_storage->auth(),
            QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/product_pictures"));
    }
}

void ApplicationOwner::buildViews(QQmlEngine& engine, QWindow& window, engine::WindowManagerPlugin* windowPlugin) {
    _views = std::make_unique<ViewObjects>(engine, window, _texts, _language, base::clock(), windowPlugin);
    _engine = &engine;
}

void ApplicationOwner::tearDown() {
    _tornDown = true;
    _productPictures.reset();
    _objects.reset();
    _controllers.reset();
    _views.reset();
    _storage.reset();
}

base::Future<void> ApplicationOwner::closeLog() { return Logan::dispose(); }

void runApplication(engine::AppContext& host) {
    StoragePlatform platform;
    platform.host = std::make_shared<ChannelStorageLifecycleHost>(host.messenger());
    // The plug-in belongs to the host; the owner is torn down before the host lets it go.
    platform.secureStorage =
        std::shared_ptr<SecureStorageDriver>(std::shared_ptr<void>(), host.plugin<engine::SecureStoragePlugin>());
    if (!platform.secureStorage) {
        Logan::error("Application start-up failed: the host has no secure storage", std::string("App"), true);
        return;
    }
    engine::ConnectivityPlugin* connectivity = host.plugin<engine::ConnectivityPlugin>();
    if (!connectivity) {
        Logan::error("Application start-up failed: the host has no connectivity facility", std::string("App"), true);
        return;
    }
    auto owner = std::make_shared<ApplicationOwner>(std::move(platform), *connectivity, host.messenger());
    if (QQuickWindow* window = host.view().window()) {
        owner->buildViews(host.qmlEngine(), *window, host.plugin<engine::WindowManagerPlugin>());
    } else {
        Logan::error("The host's view has no window: the shared view objects are not built", std::string("App"), true);
    }
    base::spawn(startLogged(owner));
    host.setShutdownHandler([owner] { owner->tearDown(); });
    QCoreApplication* application = QCoreApplication::instance();
    QObject::connect(application, &QCoreApplication::aboutToQuit, application, [owner] {
        owner->tearDown();
        waitAtExit(ApplicationOwner::closeLog());
    });
}

}  // namespace lumvale
