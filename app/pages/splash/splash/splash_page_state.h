#pragma once
// What the splash screen does while it shows: it arms its 3 s coordinator, loads the
// joined networks, takes the decision the stored state gives, refreshes the guest token
// and the joined networks within the same 3 s, and at the deadline replaces itself by
// the welcome screen or the hub.
#include "app/pages/splash/splash/splash_guest_token_bootstrapper.h"
#include "app/pages/splash/splash/splash_joined_network_syncer.h"
#include "app/pages/splash/splash/splash_membership.h"
#include "app/pages/splash/splash/splash_startup_coordinator.h"
#include "base/async/lifetime.h"

#include <functional>
#include <memory>
#include <string_view>

namespace lumvale {

class AppRouter;
class AppStorage;
class SdwanGuestSession;
class SdwanService;

// The splash's log lines (tag "App", not written to the log file).
struct SplashLog {
    std::function<void(std::string_view)> code;
    std::function<void(std::string_view)> error;

    static SplashLog logan();
};

// What the splash uses; each must outlive the splashes made over it.
struct SplashServices {
    AppStorage& storage;
    SdwanGuestSession& guestSession;
    SdwanService& sdwan;
    SplashMembership& membership;
    AppRouter& router;
    base::Clock& clock;
    SplashLog log = SplashLog::logan();
};

// Thread rule: UI thread. One per splash screen, from its first showing until it goes;
// going finishes the coordinator without navigating. Not guaranteed: the writes started
// at navigation may still be running when the next screen starts.
class SplashPageState {
public:
    explicit SplashPageState(SplashServices services);
    ~SplashPageState();
    SplashPageState(const SplashPageState&) = delete;
    SplashPageState& operator=(const SplashPageState&) = delete;

    const SplashStartupCoordinator& coordinator() const { return *_startupCoordinator; }

private:
    SplashLaunchDecision _resolveLaunchDecision() const;
    base::Future<void> _syncStartupMembership();
    // Static: navigating replaces the splash, which ends this state.
    static void _navigateFromDecision(const SplashServices& services, SplashLaunchDecision decision);

    SplashServices _services;
    std::shared_ptr<SplashGuestTokenBootstrapper> _bootstrapper;
    std::shared_ptr<SplashJoinedNetworkSyncer> _syncer;
    std::unique_ptr<SplashStartupCoordinator> _startupCoordinator;
    base::Lifetime _lifetime;
};

}  // namespace lumvale
