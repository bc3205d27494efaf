/*
 * Keeps the drawer's profile, device total and about badge up to date and opens the pages behind
 * its entries. The first showing restores cached values and, with a token, schedules the user and
 * device loads; later showings restore the profile and schedule only the device count. The loads
 * work on the registry and reach the drawer through a guarded pointer, so they can finish after
 * the drawer is gone. After a wait they check that the registry still lives before using it.
 */
#include "app/pages/personal/side_slide/side_slide_logic.h"

#include "app/controller/user_controller.h"
#include "app/routes/app_router.h"
#include "app/storage/lifecycle/app_storage.h"
#include "app/utils/logan/logan.h"
#include "app/utils/logan/logan_error_summary.h"
#include "base/async/combinators.h"

namespace lumvale {

namespace {

const std::string kAppTag = "App";

// The count of a device-count reply: "info" as an integer, absent as 0; none when it is
// something else.
std::optional<std::int64_t> countOf(const DeviceService::Response& reply) {
    // Missing or null data is a valid zero. A string such as "3" or a fraction such as 2.5 gives
    // none, and the caller then keeps the total it has.
    if (!reply.data || reply.data->is_null()) return 0;
    if (!reply.data->is_number_integer()) return std::nullopt;
    return reply.data->get<std::int64_t>();
}

}  // namespace

SideSlideLogic::SideSlideLogic(SideSlideRegistry& registry, AppRouter& router, QObject* parent)
    : QObject(parent), _registry(registry), _router(router) {
    if (UserController* users = _registry.services().users) {
        // Profile and login changes leave through the same signal, so a listener needs only one
        // connection.
        connect(users, &UserController::userChanged, this, &SideSlideLogic::userChanged);
        connect(users, &UserController::loggedInChanged, this, &SideSlideLogic::userChanged);
    }
}

// Covers a drawer destroyed while still shown, when pageHidden() has not unregistered it.
SideSlideLogic::~SideSlideLogic() { _registry.clearRegistered(this); }

bool SideSlideLogic::loggedIn() const {
    const UserController* users = _registry.services().users;
    return users && users->loggedIn();
}

QString SideSlideLogic::displayName() const {
    const UserController* users = _registry.services().users;
    if (!users || !users->user()) return {};
    return QString::fromStdString(users->user()->displayUserName());
}

QString SideSlideLogic::email() const {
    const UserController* users = _registry.services().users;
    if (!users || !users->user()) return {};
    return QString::fromStdString(users->user()->email);
}

// Numbers each showing so that a delayed refresh can tell whether it still belongs to the current
// one. If showing 2 is hidden and showing 3 starts before the delay ends, the refresh of 2 finds 3
// and does nothing, and only that of 3 loads.
void SideSlideLogic::pageShown() {
    ++_showing;
    _pageShown = true;
    if (!_initialised) {
        _initialised = true;
        _registry.setRegistered(this);
        onInit();
        return;
    }
    _registry.setRegistered(this);
    const int showing = _showing;
    // The page flag stops a refresh whose page is now hidden; the number stops one whose page was
    // hidden and shown again.
    scheduleDrawerOpenRefresh([self = QPointer(this), showing] {
        return self && self->_pageShown && self->_showing == showing;
    });
}

void SideSlideLogic::pageHidden() {
    _pageShown = false;
    _registry.clearRegistered(this);
}

// Cached values are put in place before the delayed loads, so the drawer has something to show
// while they are pending. The update check starts regardless of the token.
void SideSlideLogic::onInit() {
    base::spawn(refreshAboutNotification());
    restoreCachedDevicesTotal();
    restoreCachedUserProfile();
    if (_registry._defaultTokenReader().empty()) return;
    // Not cancelled when the page goes: the loads still run and keep what they learn.
    SideSlideRegistry& registry = _registry;
    // The registry is captured by reference and guarded by its watch. The drawer pointer may be
    // null by then, which both loads accept.
    registry.services().clock.runAfter(SideSlideRegistry::kRefreshDelay,
                                       [self = QPointer(this), &registry, alive = registry.watch()] {
                                           if (!alive) return;
                                           base::spawn(fetchUserInfo(self, registry));
                                           base::spawn(fetchDevicesTotal(self, registry));
                                       });
}

base::Future<void> SideSlideLogic::refreshAboutNotification() {
    const QPointer<SideSlideLogic> self(this);
    bool offered = false;
    std::exception_ptr failure;
    try {
        const base::Future<bool> checked = _registry.operations().updateStatusChecker();
        offered = co_await checked;
    } catch (...) {
        failure = std::current_exception();
    }
    // A failed check is logged even if the drawer is gone, and counts as no update, so a badge
    // that was on goes off.
    if (failure) {
        Logan::error("SideSlideLogic refresh about notification failed. " + LoganErrorSummary::build(failure),
                     kAppTag);
        offered = false;
    }
    if (!self) co_return;
    if (_isShowAboutRed != offered) {
        _isShowAboutRed = offered;
        emit isShowAboutRedChanged();
    }
}

void SideSlideLogic::restoreCachedDevicesTotal() {
    const AppStorage* storage = _registry.services().storage;
    if (!storage) return;
    // Without a stored total the current one stays; it is not reset to zero.
    if (const std::optional<std::int64_t>& stored = storage->network().boundDevicesTotal()) setDevicesTotal(*stored);
}

void SideSlideLogic::restoreCachedUserProfile() {
    if (UserController* users = _registry.services().users) users->restoreCachedUserInfo();
}

base::Future<void> SideSlideLogic::getUserInfo() { return fetchUserInfo(QPointer(this), _registry); }

base::Future<void> SideSlideLogic::getDeviecesTotal() { return fetchDevicesTotal(QPointer(this), _registry); }

// Success hands the reply to the registry. An invalid token ends the session in order: stored
// session, user info, stored device total, then the total on the drawer.
base::Future<void> SideSlideLogic::fetchUserInfo(QPointer<SideSlideLogic> self, SideSlideRegistry& registry) {
    Logan::code("SideSlideLogic: getting user info", false, kAppTag);
    const base::LifetimeWatch alive = registry.watch();
    const base::Future<CloudService::Response> requested = registry.operations().getUserInfo();
    const CloudService::Response reply = co_await requested;
    if (!alive) co_return;
    const SideSlideRegistry::Services& services = registry.services();
    if (reply.successed()) {
        registry.updateUserFrom(reply);
        co_return;
    }
    // Other failure codes leave the session alone, so a passing server error does not sign the
    // user out.
    if (reply.code != kUserTokenInvalidCode) co_return;
    if (services.storage) {
        const base::Future<void> cleared = services.storage->clearUserSession();
        co_await cleared;
        if (!alive) co_return;
    }
    if (services.users) {
        const base::Future<void> gone = services.users->clearUserInfo();
        co_await gone;
        if (!alive) co_return;
    }
    // The stored total goes whether or not the drawer is still there.
    registry.storeDevicesTotal(std::nullopt);
    if (self) self->setDevicesTotal(0);
}

base::Future<void> SideSlideLogic::fetchDevicesTotal(QPointer<SideSlideLogic> self, SideSlideRegistry& registry) {
    const base::LifetimeWatch alive = registry.watch();
    // Read before the request starts; read after the wait it would always match. If it moves from
    // 4 to 5 meanwhile, the reply is dropped.
    const int revision = registry.devicesTotalRevision();
    const base::Future<DeviceService::Response> requested = registry.operations().getBingdDevieceCount();
    const DeviceService::Response reply = co_await requested;
    // A total reported while the request ran is newer than this reply.
    if (!alive || !reply.successed() || revision != registry.devicesTotalRevision()) co_return;
    const std::optional<std::int64_t> total = countOf(reply);
    if (!total) {
        Logan::error("SideSlideLogic: the device count is not an integer", kAppTag);
        co_return;
    }
    // With the drawer gone the total is still stored, although there is nothing left to update on
    // screen.
    if (self) {
        self->applyDevicesTotal(*total);
    } else {
        registry.storeDevicesTotal(*total);
    }
}

void SideSlideLogic::applyDevicesTotal(std::int64_t total) {
    setDevicesTotal(total);
    _registry.storeDevicesTotal(total);
}

// The save runs on its own; the shown total drops to 0 without waiting for it.
void SideSlideLogic::clearDevicesTotalCache() {
    if (_registry.services().storage) base::spawn(_registry.services().storage->network().saveBoundDevicesTotal(std::nullopt));
    setDevicesTotal(0);
}

// Restores the cached profile at once and delays only the device count. `mounted` is asked when
// the delay ends, so it must answer for that moment, not for the time of the call.
void SideSlideLogic::scheduleDrawerOpenRefresh(std::function<bool()> mounted) {
    restoreCachedUserProfile();
    SideSlideRegistry& registry = _registry;
    registry.services().clock.runAfter(
        SideSlideRegistry::kRefreshDelay,
        [self = QPointer(this), &registry, alive = registry.watch(), mounted = std::move(mounted)] {
            if (!alive || !self || !mounted()) return;
            base::spawn(fetchDevicesTotal(self, registry));
        });
}

// Emits only on a real change, so applying the same total twice notifies once at most.
void SideSlideLogic::setDevicesTotal(std::int64_t total) {
    if (_devicesTotal == total) return;
    _devicesTotal = total;
    emit devicesTotalChanged();
}

void SideSlideLogic::handleDeviceClick(bool signedIn) { base::spawn(deviceClick(signedIn)); }

// A signed-in user goes straight to the device page. Otherwise the login page opens and, after a
// successful login, only the total is refreshed; this call opens no device page afterwards.
base::Future<void> SideSlideLogic::deviceClick(bool signedIn) {
    if (signedIn) {
        _openDeviceTarget();
        co_return;
    }
    const QPointer<SideSlideLogic> self(this);
    const base::Future<QVariant> closed = _router.push(QStringLiteral("/loginPage"));
    const QVariant result = co_await closed;
    if (!self) co_return;
    // Only a real bool true counts as a login. Closing the page without a result gives an invalid
    // QVariant, and toBool() alone would also accept a number such as 1.
    const bool signedInNow = result.metaType() == QMetaType::fromType<bool>() && result.toBool();
    if (!signedInNow || _registry._defaultTokenReader().empty()) co_return;
    const base::Future<void> counted = getDeviecesTotal();
    co_await counted;
}

// A total of 0, which is also the value after the session is cleared, leads to the binding page; 1
// or more leads to the device list.
void SideSlideLogic::_openDeviceTarget() {
    (void)_router.push(_devicesTotal < 1 ? QStringLiteral("/bindingCodePage") : QStringLiteral("/deviceListPage"));
}

void SideSlideLogic::openAccountsPage() { (void)_router.push(QStringLiteral("/accountsPage")); }

void SideSlideLogic::handleAdvancedSettingsTap() { (void)_router.push(QStringLiteral("/advancedSettingsPage")); }

void SideSlideLogic::handleAboutTap() {
    // The badge goes off before the page opens; a later refreshAboutNotification() can turn it on
    // again.
    if (_isShowAboutRed) {
        _isShowAboutRed = false;
        emit isShowAboutRedChanged();
    }
    (void)_router.push(QStringLiteral("/aboutPage"));
}

QString SideSlideLogic::getFirstLetterUpperCase(const QString& text) {
    if (text.isEmpty()) return {};
    // A whole character: a surrogate pair is not split.
    const qsizetype length = text.size() > 1 && text.at(0).isHighSurrogate() && text.at(1).isLowSurrogate() ? 2 : 1;
    // Upper-casing can lengthen the text: "ßa" gives "SS", so callers must not rely on a single
    // character.
    return text.left(length).toUpper();
}

}  // namespace lumvale
