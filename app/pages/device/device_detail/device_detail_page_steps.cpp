/*
 * Carries out what a tap on the detail screen asks for. The usual path is to return at once while
 * the controller is busy, open a dialog, and pass the answer to the controller only if the page is
 * still there. A dialog can stay open longer than this object lives, so the coroutines take a
 * lifetime watch before their first co_await and test it before they touch a member again.
 * Cancelling a dialog ends the step with no change.
 */
#include "app/pages/device/device_detail/device_detail_page_steps.h"

#include "app/utils/logan/logan.h"
#include "base/async/combinators.h"

#include <algorithm>

namespace lumvale {

namespace {

// The name is left out of the comparison, so a client renamed while a dialog was open still
// matches.
bool sameClient(const ClientModel& a, const ClientModel& b) {
    return a.secondaryId == b.secondaryId && a.secondaryType == b.secondaryType;
}

}  // namespace

DeviceDetailPageSteps::DeviceDetailPageSteps(DeviceDetailLogic& logic, const TranslationPort& texts,
                                             DeviceDetailDialogs& dialogs, DeviceDetailPageView view)
    : _logic(logic), _texts(texts), _dialogs(dialogs), _view(std::move(view)) {}

std::string DeviceDetailPageSteps::text(const char* key) const { return _texts.translate(key); }

// A view that gave no isTopRoute counts as not on top. The skipped case returns a completed
// future, so callers can await the result either way.
base::Future<void> DeviceDetailPageSteps::_showAccessCodeLimitDialog() {
    if (!mounted() || !_view.isTopRoute || !_view.isTopRoute()) return base::completed();
    return _dialogs.notify(text("device_accessCodeLimitReachedTitle"), text("device_accessCodeLimitReachedContent"),
                           text("base_ok"));
}

base::Future<void> DeviceDetailPageSteps::_addClient() {
    // One at a time, and never while a reload or a generation runs.
    if (_addingClient || _logic.isRequesting() || !_logic.canAddClient()) co_return;
    // Taken before the first wait, because once this object is gone not even its members may be
    // read to find that out.
    const base::LifetimeWatch alive = _lifetime.watch();
    if (_logic.hasReachedAccessCodeLimit()) {
        const base::Future<void> shown = _showAccessCodeLimitDialog();
        co_await shown;
        co_return;
    }
    // Set only while the name dialog is open, so a second tap cannot open another one.
    _addingClient = true;
    const base::Future<std::optional<std::string>> asked =
        _dialogs.askClientName(text("device_addClient"), _logic.nextClientName());
    const std::optional<std::string> name = co_await asked;
    // Must come before the flag is cleared: writing _addingClient after destruction would touch
    // freed memory.
    if (!alive) co_return;
    // Cleared before the answer is looked at, so a cancelled dialog does not block the next
    // attempt.
    _addingClient = false;
    if (!name || !mounted()) co_return;
    // The controller gets the limit dialog as a callback for use during generation. The callback
    // carries its own watch, since it may be called after the steps are gone, and then just
    // completes.
    const base::Future<bool> generating =
        _logic.generateAccessCode(*name, [this, alive] { return alive ? _showAccessCodeLimitDialog() : base::completed(); });
    const bool added = co_await generating;
    if (!alive || !added || !mounted() || _logic.pendingAccessCodes().empty()) co_return;
    // The last pending entry is taken as the one just added. Its code is copied because the list
    // may change before the frame callback runs.
    const std::string code = _logic.pendingAccessCodes().back().code;
    if (!_view.afterFrame) co_return;
    // The new entry has to be laid out before it can be scrolled to, hence the wait for a frame.
    // All conditions are tested again inside, as the page may have closed or been covered by then.
    _view.afterFrame([this, alive, code] {
        if (!alive || !mounted() || !_view.isTopRoute || !_view.isTopRoute()) return;
        if (_view.scrollIntoView) _view.scrollIntoView(code);
    });
}

base::Future<void> DeviceDetailPageSteps::_renameAccessCode(std::string code) {
    if (_logic.isRequesting()) co_return;
    const base::LifetimeWatch alive = _lifetime.watch();
    const auto& pending = _logic.pendingAccessCodes();
    const auto found = std::find_if(pending.begin(), pending.end(), [&](const auto& c) { return c.code == code; });
    // The name is copied before the wait, so neither the iterator nor the list reference is used
    // after the list may have changed. A code that is not pending opens the dialog with an empty
    // name.
    const std::string current = found == pending.end() ? std::string() : found->clientName;
    const base::Future<std::optional<std::string>> asked = _dialogs.askClientName(text("device_renameClient"), current);
    const std::optional<std::string> name = co_await asked;
    if (!alive || !name || !mounted()) co_return;
    const base::Future<bool> saved = _logic._savePendingAccessCodeName(code, *name);
    co_await saved;
}

base::Future<void> DeviceDetailPageSteps::_confirmRemoveAccessCode(std::string code) {
    if (_logic.isRequesting()) co_return;
    const base::LifetimeWatch alive = _lifetime.watch();
    const base::Future<bool> asked = _dialogs.confirmRemoveAccessCode();
    const bool confirmed = co_await asked;
    if (!alive || !confirmed || !mounted()) co_return;
    const base::Future<bool> removed = _logic.removePendingAccessCode(code);
    co_await removed;
}

// Not a coroutine: it hands back the dialog's own future and uses no member afterwards, so it
// needs no lifetime watch. An unknown code opens no dialog.
base::Future<void> DeviceDetailPageSteps::_showAccessCodeQr(std::string code) {
    if (_logic.isRequesting()) return base::completed();
    const auto& pending = _logic.pendingAccessCodes();
    const auto found = std::find_if(pending.begin(), pending.end(), [&](const auto& c) { return c.code == code; });
    if (found == pending.end()) return base::completed();
    return _dialogs.showAccessCodeQr(*found);
}

// The client is taken by value so that it lives in the coroutine's frame across both waits,
// whatever happens to the list it came from.
base::Future<void> DeviceDetailPageSteps::_editClientName(ClientModel client) {
    if (_logic.isRequesting()) co_return;
    const base::LifetimeWatch alive = _lifetime.watch();
    const base::Future<std::optional<std::string>> asked = _dialogs.askNewName(client.name);
    const std::optional<std::string> name = co_await asked;
    if (!alive || !name || !mounted()) co_return;
    const base::Future<void> edited = _logic.editClientName(client, *name);
    co_await edited;
}

base::Future<void> DeviceDetailPageSteps::_confirmDeleteAction(ClientModel client) {
    if (_logic.isRequesting()) co_return;
    // Searches the controller's current list at each call. The iterator it returns holds only
    // until that list changes, so it must not be kept across a co_await.
    const auto listed = [&] {
        const auto& clients = _logic.clientList();
        return std::find_if(clients.begin(), clients.end(), [&](const ClientModel& c) { return sameClient(c, client); });
    };
    if (listed() == _logic.clientList().end()) co_return;
    Logan::behavior("DeviceDetail: tap delete sub-device", std::string("App"));
    const base::LifetimeWatch alive = _lifetime.watch();
    const base::Future<bool> asked =
        _dialogs.confirmWarning(text("device_removeClientTitle"), text("device_removeClientConfirm"));
    const bool confirmed = co_await asked;
    if (!alive || !confirmed || !mounted()) co_return;
    // Looked up again: a reload may have moved or removed the client meanwhile.
    const auto found = listed();
    if (found == _logic.clientList().end()) co_return;
    // The controller deletes by position, so the iterator becomes an index: the third client gives
    // 2. Nothing is awaited between the lookup and this call, which keeps the index and the list
    // in agreement.
    const base::Future<void> deleted =
        _logic.deleteClient(static_cast<std::size_t>(found - _logic.clientList().begin()));
    co_await deleted;
}

base::Future<void> DeviceDetailPageSteps::_editName() {
    if (_logic.isRequesting()) co_return;
    const base::LifetimeWatch alive = _lifetime.watch();
    const std::string current = _logic.deviceInfo() ? _logic.deviceInfo()->deviceName : std::string();
    const base::Future<std::optional<std::string>> asked = _dialogs.askNewName(current);
    const std::optional<std::string> name = co_await asked;
    if (!alive || !name || !mounted()) co_return;
    const base::Future<void> edited = _logic.editDeviceName(*name);
    co_await edited;
}

base::Future<void> DeviceDetailPageSteps::_unbindAction() {
    if (_logic.isRequesting()) co_return;
    Logan::behavior("DeviceDetail: button unbind", std::string("App"));
    const base::LifetimeWatch alive = _lifetime.watch();
    const base::Future<bool> asked =
        _dialogs.confirmWarning(text("device_unbindDeviceTitle"), text("device_unbindDeviceConfirm"));
    const bool confirmed = co_await asked;
    // The device info is tested after the dialog because it may be absent by then. The address is
    // also read at this point, not when the button was tapped.
    if (!alive || !confirmed || !mounted() || !_logic.deviceInfo()) co_return;
    const base::Future<void> unbound = _logic.unbindDevice(_logic.deviceInfo()->deviceMac);
    co_await unbound;
}

void DeviceDetailPageSteps::_backToConnect() {
    // The overlays close first, while the current route stack still exists; replaceWithHome then
    // replaces that stack.
    if (_view.closeHubOverlaysBeforeReturn) _view.closeHubOverlaysBeforeReturn();
    if (_view.replaceWithHome) _view.replaceWithHome();
}

}  // namespace lumvale
