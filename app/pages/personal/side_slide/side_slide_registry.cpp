/*
 * Routes news about the signed-in user and the bound-device total to the registered drawer
 * controller, or to storage and the user controller when there is none. The controller is held
 * weakly, so a destroyed one reads as null. The constructor fills each request function left
 * empty, so they can be called unchecked. Work that resumes after a delay or a wait asks a
 * lifetime watch whether the registry still exists before it touches a member.
 */
#include "app/pages/personal/side_slide/side_slide_registry.h"

#include "app/controller/user_controller.h"
#include "app/network/_models/user.h"
#include "app/pages/personal/side_slide/side_slide_logic.h"
#include "app/storage/lifecycle/app_storage.h"
#include "app/update/update_manager.h"
#include "app/utils/logan/logan.h"
#include "base/async/combinators.h"

namespace lumvale {

namespace {

const std::string kRegistryLogTag = "App";

}  // namespace

// The default functions capture only their service pointer, not `this`. Without a service the two
// requests give a default Response, and the update check answers false.
SideSlideRegistry::SideSlideRegistry(Services services, SideSlideOperations operations)
    : _services(services), _operations(std::move(operations)) {
    if (!_operations.getUserInfo) {
        _operations.getUserInfo = [cloud = _services.cloud]() -> base::Future<CloudService::Response> {
            if (!cloud) return base::Future<CloudService::Response>::value(CloudService::Response{});
            return cloud->getUserInfo();
        };
    }
    if (!_operations.getBingdDevieceCount) {
        _operations.getBingdDevieceCount = [device = _services.device]() -> base::Future<DeviceService::Response> {
            if (!device) return base::Future<DeviceService::Response>::value(DeviceService::Response{});
            return device->getBingdDevieceCount();
        };
    }
    if (!_operations.updateStatusChecker) {
        _operations.updateStatusChecker = [updates = _services.updates]() -> base::Future<bool> {
            if (!updates) co_return false;
            const base::Future<std::optional<HistoryVersion>> available = updates->getAvailableUpdate();
            const std::optional<HistoryVersion> entry = co_await available;
            co_return entry.has_value();
        };
    }
}

SideSlideLogic* SideSlideRegistry::registered() const { return _registered.data(); }

void SideSlideRegistry::setRegistered(SideSlideLogic* logic) { _registered = logic; }

// The comparison keeps a newer drawer registered when an older one leaves late: A shows, B
// registers, then A clears, and B stays.
void SideSlideRegistry::clearRegistered(const SideSlideLogic* logic) {
    if (_registered.data() == logic) _registered = nullptr;
}

std::string SideSlideRegistry::_defaultTokenReader() const {
    if (!_services.storage) return "";
    return _services.storage->auth().userToken().value_or("");
}

// Optionals are compared whole: a stored 3 and a new 3 write nothing, while no stored value and a
// new 0 differ and are written.
void SideSlideRegistry::storeDevicesTotal(std::optional<std::int64_t> total) const {
    if (!_services.storage) return;
    NetworkStore& store = _services.storage->network();
    if (store.boundDevicesTotal() == total) return;
    base::spawn(store.saveBoundDevicesTotal(total));
}

void SideSlideRegistry::updateUserFrom(const CloudService::Response& reply) const {
    if (!_services.users || !reply.data) return;
    try {
        // The record is read before the user controller is called, so a parse error leaves the
        // current user as it was.
        _services.users->updateUserInfo(User::fromJson(*reply.data));
    } catch (const std::exception& error) {
        Logan::error(std::string("SideSlideLogic: unreadable user record. ") + error.what(), kRegistryLogTag);
    }
}

base::Future<void> SideSlideRegistry::refreshDevicesTotalIfRegistered() {
    if (SideSlideLogic* logic = registered()) {
        const base::Future<void> counted = logic->getDeviecesTotal();
        co_await counted;
    }
}

void SideSlideRegistry::syncKnownDevicesTotal(std::int64_t total) {
    // Raised with or without a drawer, so a count request that noted the revision earlier can tell
    // that its reply is outdated.
    ++_devicesTotalRevision;
    if (SideSlideLogic* logic = registered()) {
        logic->applyDevicesTotal(total);
    } else if (_services.storage) {
        base::spawn(_services.storage->network().saveBoundDevicesTotal(total));
    }
}

void SideSlideRegistry::scheduleDeleteAccountOkUserInfoRefresh(DeleteAccountRefreshHooks hooks) {
    _services.clock.runAfter(kRefreshDelay, [alive = watch(), this, hooks = std::move(hooks)] {
        if (alive) base::spawn(_refreshAfterDeleteAccount(hooks));
    });
}

base::Future<void> SideSlideRegistry::_refreshAfterDeleteAccount(DeleteAccountRefreshHooks hooks) {
    std::optional<bool> answer;
    if (hooks.isLogicRegistered) answer = hooks.isLogicRegistered();
    // An absent hook and a hook without an answer both fall back to the registry. An answer of
    // false takes the path without a drawer even while one is registered; true with no controller
    // to be found ends the refresh.
    const bool isRegistered = answer.value_or(registered() != nullptr);
    if (isRegistered) {
        SideSlideLogic* logic = hooks.findLogic ? hooks.findLogic() : nullptr;
        if (!logic) logic = registered();
        if (!logic) co_return;
        const base::Future<void> loaded = logic->getUserInfo();
        co_await loaded;
        co_return;
    }
    const base::Future<void> refreshed =
        hooks.fallbackRefresh ? hooks.fallbackRefresh() : _refreshUserInfoWithoutDrawerLogic();
    co_await refreshed;
}

base::Future<void> SideSlideRegistry::_refreshUserInfoWithoutDrawerLogic() {
    Logan::code("SideSlideLogic: getting user info after delete account OK", false, kRegistryLogTag);
    const base::LifetimeWatch alive = watch();
    const base::Future<CloudService::Response> requested = _operations.getUserInfo();
    const CloudService::Response reply = co_await requested;
    if (!alive) co_return;
    if (reply.successed()) {
        updateUserFrom(reply);
        co_return;
    }
    // Only code -1002 ends the session; another failed reply leaves the stored session and the
    // user untouched.
    if (reply.code != kUserTokenInvalidCode) co_return;
    if (_services.storage) {
        // Both writes start together, and the user controller is cleared only after they have
        // finished.
        std::vector<base::Future<void>> clearing{_services.storage->clearUserSession(),
                                                 _services.storage->network().saveBoundDevicesTotal(std::nullopt)};
        const base::Future<void> cleared = base::waitAll(std::move(clearing));
        co_await cleared;
        if (!alive) co_return;
    }
    if (_services.users) {
        const base::Future<void> gone = _services.users->clearUserInfo();
        co_await gone;
    }
}

}  // namespace lumvale
