/*
 * Runs one splash from its first decision to the next screen. The constructor builds the token and
 * sync helpers, starts the coordinator, decides from stored data, and then starts a background
 * refresh that may revise the decision. Decisions go to the coordinator, whose callback does the
 * navigating. The refresh can outlast this object, so it holds the helpers by shared pointer and
 * checks the lifetime after each wait before touching members.
 */
#include "app/pages/splash/splash/splash_page_state.h"

#include "app/network/servers/network/sdwan/sdwan_guest_session.h"
#include "app/network/servers/network/sdwan/sdwan_service.h"
#include "app/pages/connection/hub/enums.h"
#include "app/routes/app_router.h"
#include "app/storage/lifecycle/app_storage.h"
#include "app/utils/logan/logan.h"
#include "app/utils/logan/logan_error_summary.h"
#include "app/utils/text_util.h"
#include "base/async/combinators.h"

#include <QVariantMap>

namespace lumvale {

namespace {

const std::string kTag = "App";

// Runs `write` without waiting; a failure is logged as "Splash: <what> failed: <error>".
void writeUnawaited(base::Future<void> write, std::string what, std::function<void(std::string_view)> logError) {
    // The callback owns its text and logger, so it still works when the write ends after the
    // splash has gone.
    write.onComplete([what = std::move(what), logError = std::move(logError)](const base::Future<void>& done) {
        if (!done.hasError()) return;
        try {
            // Called for its throw: it raises the stored error so that the handler can describe
            // it.
            done.result();
        } catch (...) {
            if (logError) logError("Splash: " + what + " failed: " + LoganErrorSummary::describe(std::current_exception()));
        }
    });
}

}  // namespace

SplashLog SplashLog::logan() {
    return SplashLog{
        .code = [](std::string_view line) { Logan::code(line, false, kTag); },
        .error = [](std::string_view line) { Logan::error(line, kTag, false); },
    };
}

SplashPageState::SplashPageState(SplashServices services) : _services(std::move(services)) {
    AppStorage& storage = _services.storage;
    SdwanGuestSession& guestSession = _services.guestSession;
    SdwanService& sdwan = _services.sdwan;
    // The helpers' callbacks capture the services' objects and not `this`, so a refresh still
    // running can use them after this state is gone.
    _bootstrapper = std::make_shared<SplashGuestTokenBootstrapper>(
        [&storage] { return storage.auth().guestToken(); },
        [&guestSession](int timeoutMs, HttpCancelToken cancelToken) {
            return guestSession.getNewToken(
                SdwanBootstrapArgs{.cancelToken = cancelToken, .showTimestampError = false, .timeout = timeoutMs});
        },
        [&storage](std::string token) { return storage.auth().saveGuestToken(std::move(token)); },
        [&storage, &guestSession]() -> base::Future<void> {
            // The stored id goes first. If that write fails, the session keeps its id and
            // ensureUntil ends in false. As a coroutine, this lambda reads its captures from the
            // closure, so the bootstrapper must live until it finishes.
            const base::Future<void> dropped = storage.device().saveClientId(std::nullopt);
            co_await dropped;
            guestSession.setClientId("");
        },
        _services.clock);
    _syncer = std::make_shared<SplashJoinedNetworkSyncer>(
        storage.network(),
        [&sdwan](HttpCancelToken cancelToken, int timeoutMs) { return sdwan.getJoinedNetworks(cancelToken, timeoutMs); },
        _services.clock,
        [logError = _services.log.error](std::exception_ptr error) {
            if (logError) {
                logError("Splash: joined network sync failed, using cache: " + LoganErrorSummary::describe(error));
            }
        });

    // The callback carries its own copy of the services and calls a static method, so it needs
    // nothing from this object.
    _startupCoordinator = std::make_unique<SplashStartupCoordinator>(
        [services = _services](SplashLaunchDecision decision) { _navigateFromDecision(services, decision); },
        _services.clock);
    _startupCoordinator->start();
    // Must come before the decision below, which reads the networks loaded here.
    _services.membership.initLocalNetworks();
    // Gives the coordinator a decision before any request is made, so a slow or failed refresh
    // still leaves one to act on.
    _startupCoordinator->updateDecision(_resolveLaunchDecision());
    // Started last because it reads the coordinator's deadline and cancel token; the constructor
    // does not wait for it.
    base::spawn(_syncStartupMembership());
}

SplashPageState::~SplashPageState() { _startupCoordinator->dispose(); }

SplashLaunchDecision SplashPageState::_resolveLaunchDecision() const {
    return resolveLaunchDecision(_services.membership.localNetworks(), _services.storage.network().networkId(),
                                 _services.storage.settings().hasShownLaunchWelcome());
}

base::Future<void> SplashPageState::_syncStartupMembership() {
    // The steps hold the bootstrapper and syncer themselves; this state may go meanwhile.
    const std::shared_ptr<SplashGuestTokenBootstrapper> bootstrapper = _bootstrapper;
    const std::shared_ptr<SplashJoinedNetworkSyncer> syncer = _syncer;
    // One deadline covers both steps: if the token takes 1 s of the 3 s, the sync has at most 2 s.
    const base::Clock::MonotonicTime deadline = _startupCoordinator->deadline();
    const HttpCancelToken cancelToken = _startupCoordinator->cancelToken();
    const base::LifetimeWatch alive = _lifetime.watch();

    const base::Future<bool> ensured = bootstrapper->ensureUntil(deadline, cancelToken);
    // Without a guest token the sync is not tried, and the decision from stored data stands.
    if (!co_await ensured) co_return;
    // `alive` has to be tested first: once this state is gone, its coordinator must not be read. A
    // finished coordinator means it is too late to change the decision.
    if (!alive || _startupCoordinator->finished()) co_return;
    const base::Future<SplashJoinedNetworkSyncResult> synced = syncer->syncUntil(deadline, cancelToken);
    const SplashJoinedNetworkSyncResult result = co_await synced;
    // Checked again because the second wait can outlast this state too. Storage may already hold
    // the new list by then; only the membership and the decision are left alone.
    if (!alive || _startupCoordinator->finished()) co_return;
    NetworkStore& networks = _services.storage.network();
    switch (result) {
        case SplashJoinedNetworkSyncResult::synced:
            // Reads back what the sync has just saved, so the active id is the one it chose.
            _services.membership.applyJoinedMemberships(networks.networkId(), networks.localNetworks());
            _startupCoordinator->updateDecision(SplashLaunchDecision::connectedHub);
            break;
        case SplashJoinedNetworkSyncResult::empty:
            _services.membership.applyJoinedMembership();
            // Replaces the earlier decision even if that was the welcome screen: the welcome flag
            // is not looked at here.
            _startupCoordinator->updateDecision(SplashLaunchDecision::inputCodeHub);
            break;
        case SplashJoinedNetworkSyncResult::fallback:
            // The stored state did not change, so neither does the decision made from it.
            break;
    }
}

void SplashPageState::_navigateFromDecision(const SplashServices& services, SplashLaunchDecision decision) {
    // Everything is read before the splash is replaced: replacing it ends this state.
    const std::vector<NetworkConnectInfoM> networks = services.membership.localNetworks();
    const std::size_t count = networks.size();
    const std::optional<std::string> storedId = services.storage.network().networkId();
    const std::optional<std::string> id = resolveSplashNetworkId(storedId, networkIdsOf(networks));
    AppStorage& storage = services.storage;
    // A copy, because `services` belongs to the coordinator's callback and can go with the splash.
    // After pushReplacement only locals are used.
    const SplashLog log = services.log;

    switch (decision) {
        case SplashLaunchDecision::welcomeFirst: {
            const OldType type = count >= 2 ? OldType::OldAppTwice : OldType::NewApp;
            services.router.pushReplacement(QStringLiteral("/welcomeFirstPage"),
                                            QVariantMap{{QStringLiteral("type"), QVariant::fromValue(type)}});
            // Not waited for, so the next screen may start before the flag is stored; a failure is
            // only logged.
            writeUnawaited(storage.settings().saveHasShownLaunchWelcome(true), "save welcome flag", log.error);
            break;
        }
        case SplashLaunchDecision::connectedHub:
            services.router.pushReplacement(
                QStringLiteral("/homePage"),
                QVariantMap{{QStringLiteral("pageUI"), QVariant::fromValue(PageStatus::connected)}});
            // Writes the id only when it came from the list: a blank stored id with network "b"
            // saves "b", while stored " a " already matches "a" once trimmed and is left. With no
            // usable id nothing is written.
            if (id && text_util::trimmed(storedId.value_or("")) != *id) {
                writeUnawaited(storage.network().saveNetworkId(id), "repair active network id", log.error);
            }
            break;
        case SplashLaunchDecision::inputCodeHub:
            services.router.pushReplacement(
                QStringLiteral("/homePage"),
                QVariantMap{{QStringLiteral("pageUI"), QVariant::fromValue(PageStatus::inputCode)}});
            break;
    }
    if (log.code) {
        log.code("Splash: membership route activeNetwork=" + std::string(id ? "true" : "false") +
                 " localNetworkCount=" + std::to_string(count) +
                 " decision=" + std::string(splashLaunchDecisionName(decision)));
    }
}

}  // namespace lumvale
