#pragma once
// What the side drawer shares beyond one drawer: the drawer controller shown now, the
// revision of the device totals that the device pages report, and the entry points
// through which the device pages and the account deletion keep the drawer's total and
// the signed-in user current, with or without a drawer on screen.
#include "app/network/servers/network/cloud/cloud_service.h"
#include "app/network/servers/network/device/device_service.h"
#include "base/async/clock.h"
#include "base/async/future.h"
#include "base/async/lifetime.h"

#include <QPointer>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace lumvale {

class AppStorage;
class SideSlideLogic;
class UpdateManager;
class UserController;

// The drawer's outward requests. An empty one takes its default, which calls the real
// service; tests replace single ones.
struct SideSlideOperations {
    std::function<base::Future<CloudService::Response>()> getUserInfo;
    std::function<base::Future<DeviceService::Response>()> getBingdDevieceCount;
    // Whether the update manifest offers a newer build; fails when the check does.
    std::function<base::Future<bool>()> updateStatusChecker;
};

// Thread rule: UI thread only. The owner makes one and it outlives every drawer; its
// services outlive it. Not guaranteed: work it scheduled that comes due after it is gone
// does nothing.
class SideSlideRegistry {
public:
    static constexpr base::Duration kRefreshDelay{360};

    // Null pointers: that object is not registered (no storage, no user controller), and
    // the steps that use it are skipped.
    struct Services {
        UserController* users = nullptr;
        AppStorage* storage = nullptr;
        CloudService* cloud = nullptr;
        DeviceService* device = nullptr;
        UpdateManager* updates = nullptr;
        base::Clock& clock;
    };

    // The optional hooks of the deletion refresh, for callers that decide themselves.
    struct DeleteAccountRefreshHooks {
        // Whether a drawer controller counts as registered; none: ask the registry.
        std::function<std::optional<bool>()> isLogicRegistered;
        // The controller to refresh; null: the registered one.
        std::function<SideSlideLogic*()> findLogic;
        // The refresh without a drawer; empty: the default one.
        std::function<base::Future<void>()> fallbackRefresh;
    };

    explicit SideSlideRegistry(Services services, SideSlideOperations operations = {});
    SideSlideRegistry(const SideSlideRegistry&) = delete;
    SideSlideRegistry& operator=(const SideSlideRegistry&) = delete;

    // The drawer controller on screen now; null when no drawer shows.
    SideSlideLogic* registered() const;
    void setRegistered(SideSlideLogic* logic);
    // Forgets `logic` when it is the registered one.
    void clearRegistered(const SideSlideLogic* logic);

    // When a drawer is registered, waits for its device count; otherwise nothing.
    base::Future<void> refreshDevicesTotalIfRegistered();
    // A total the device pages know: later count replies that were asked before it are
    // dropped; shown by the registered drawer, else stored for the next one.
    void syncKnownDevicesTotal(std::int64_t total);
    // Returns at once; 360 ms later reloads the signed-in user through the registered
    // drawer, or without one.
    void scheduleDeleteAccountOkUserInfoRefresh(DeleteAccountRefreshHooks hooks = {});

    // For the drawer controllers.
    int devicesTotalRevision() const { return _devicesTotalRevision; }
    const SideSlideOperations& operations() const { return _operations; }
    const Services& services() const { return _services; }
    base::LifetimeWatch watch() const { return _lifetime.watch(); }
    // The stored user token, or "" when there is none or no storage.
    std::string _defaultTokenReader() const;
    // Stores `total` as the bound-device total when it differs from the stored one (not waited for).
    void storeDevicesTotal(std::optional<std::int64_t> total) const;
    // Shows the user record of a successful account reply when the user controller is
    // there; a record that cannot be read changes nothing and is logged.
    void updateUserFrom(const CloudService::Response& reply) const;

private:
    base::Future<void> _refreshAfterDeleteAccount(DeleteAccountRefreshHooks hooks);
    base::Future<void> _refreshUserInfoWithoutDrawerLogic();

    Services _services;
    SideSlideOperations _operations;
    QPointer<SideSlideLogic> _registered;
    int _devicesTotalRevision = 0;
    base::Lifetime _lifetime;
};

// The error of an account reply when the user token is no longer valid.
inline constexpr std::int64_t kUserTokenInvalidCode = -1002;

}  // namespace lumvale
