// The device detail page's changes to the device and its clients: each asks the
// control plane first and, once confirmed, changes the page, the device list below it
// and the cache.
#include "app/pages/device/device_detail/device_detail_logic.h"

#include "app/utils/grapheme_length_limiting_formatter.h"
#include "app/utils/no_chinese_text_input_formatter.h"
#include "app/utils/text_util.h"

#include <QDateTime>
#include <QString>

namespace lumvale {

namespace {

using Reply = BaseResponse<base::Json>;

// The reply refused the change although it succeeded: its "info" is the value false.
bool refusedByInfo(const Reply& reply) { return reply.data && reply.data->is_boolean() && !reply.data->get<bool>(); }

}  // namespace

// Waits for the reply, shows its message as a success or failure toast, and returns true only for
// an accepted change on a page that is still open. Callers apply nothing locally unless it returns
// true, so a refused change leaves the page, the list and the cache as they were.
base::Future<bool> DeviceDetailLogic::_confirmChange(base::Future<Reply> request, bool infoFalseRefuses) {
    const base::LifetimeWatch alive = _lifetime.watch();
    const Reply reply = co_await request;
    // The controller may be destroyed during the wait, so `alive` has to be tested before
    // `_closed`, which is a member read. The same order holds after the awaits below. A page that
    // has gone gets no toast.
    if (!alive || _closed) co_return false;
    // With `infoFalseRefuses` set, a successful reply whose data is the boolean false also counts
    // as a failure. Without it such a reply passes, since only some requests report a refusal this
    // way.
    if (!reply.successed() || (infoFalseRefuses && refusedByInfo(reply))) {
        _toasts.showFailure(reply.msg);
        co_return false;
    }
    _toasts.showSuccess(reply.msg);
    co_return true;
}

// The loaded device's MAC wins; until a load has delivered one, the MAC of the model stands in.
std::string DeviceDetailLogic::_shownDeviceMac() const { return _deviceInfo ? _deviceInfo->deviceMac : _devieceModel.mac; }

std::optional<std::string> DeviceDetailLogic::cleanedName(const std::string& name) {
    // The second trim drops blanks left at an edge once the Chinese text is gone, as when a
    // Chinese word was followed by " Lamp".
    const QString withoutChinese =
        NoChineseTextInputFormatter::removeChineseText(QString::fromStdString(name).trimmed()).trimmed();
    if (withoutChinese.isEmpty()) return std::nullopt;
    // The limit counts graphemes, so a character built from several code points is not cut in
    // half. A name with nothing left has already returned nullopt, which normalizeDeviceName turns
    // into the default name.
    return GraphemeLengthLimitingFormatter::firstGraphemes(withoutChinese, maxNameLength).toStdString();
}

std::string DeviceDetailLogic::normalizeDeviceName(const std::string& name) {
    return cleanedName(name).value_or(defaultDeviceName);
}

std::string DeviceDetailLogic::displayDeviceName(const std::optional<std::string>& name) {
    return normalizeDeviceName(name.value_or(""));
}

// The name is cleaned before it is sent, and the same cleaned text is applied afterwards, so the
// page shows what the control plane was asked to store.
base::Future<void> DeviceDetailLogic::editDeviceName(std::string newName) {
    const base::LifetimeWatch alive = _lifetime.watch();
    const std::string name = normalizeDeviceName(newName);
    const base::Future<bool> confirmed = _confirmChange(requests.renameDevice(name, _shownDeviceMac()));
    if (!co_await confirmed || !alive || _closed) co_return;
    const base::Future<void> applied = applyConfirmedDeviceName(name);
    co_await applied;
}

base::Future<void> DeviceDetailLogic::applyConfirmedDeviceName(std::string name) {
    if (_closed) co_return;
    const base::LifetimeWatch alive = _lifetime.watch();
    // A load in flight keeps this name instead of the one it was sent.
    ++_deviceInfoMutationVersion;
    if (_deviceInfo) {
        // Changes a copy and hands it over whole, so the new name goes through setDeviceInfo like
        // other device info.
        DeviceInfo renamed = *_deviceInfo;
        renamed.deviceName = name;
        setDeviceInfo(std::move(renamed));
    }
    // The list is looked up at the moment of use; with no provider, or no list at present, this
    // step is skipped and the cache is still written.
    if (DeviceListMutationPort* list = _deviceList ? _deviceList() : nullptr) {
        const base::Future<void> mirrored = list->applyDetailMutation(_shownDeviceMac(), name, false);
        co_await mirrored;
        if (!alive || _closed) co_return;
    }
    // Comes after setDeviceInfo because it writes the current state, which must already hold the
    // new name.
    const base::Future<void> written = _writeCurrentCacheSafely();
    co_await written;
}

base::Future<void> DeviceDetailLogic::unbindDevice(std::string mac) {
    const base::LifetimeWatch alive = _lifetime.watch();
    const base::Future<bool> confirmed = _confirmChange(requests.unbindDevice(mac));
    if (!co_await confirmed || !alive || _closed) co_return;
    if (DeviceListMutationPort* list = _deviceList ? _deviceList() : nullptr) {
        // No name and a true flag: the entry is to be removed, not renamed.
        const base::Future<void> dropped = list->applyDetailMutation(mac, std::nullopt, true);
        co_await dropped;
        if (!alive || _closed) co_return;
    }
    // No reply of an earlier load may show the device again.
    ++_requestGeneration;
    // The loop goes through pointers so that it reaches the members themselves; a token that was
    // never set is skipped.
    for (std::optional<HttpCancelToken>* token : {&_deviceInfoCancelToken, &_clientListCancelToken}) {
        if (*token) (*token)->cancel("Device unbound");
    }
    // Passing nullopt instead of page data clears the cached entry. It follows the cancelled
    // loads.
    const base::Future<void> deleted = _writeCacheSafely(std::nullopt);
    co_await deleted;
    if (!alive || _closed) co_return;
    // Closing comes last, once the list and the cache have been dealt with; the result tells
    // whoever opened the page to refresh the device list.
    if (_closePage) _closePage(refreshDeviceListResult);
}

base::Future<void> DeviceDetailLogic::editClientName(ClientModel client, std::string newName) {
    const base::LifetimeWatch alive = _lifetime.watch();
    const std::string name = normalizeDeviceName(newName);
    // The true flag makes a successful reply with a false "info" count as a refusal, unlike in the
    // other changes here.
    const base::Future<bool> confirmed =
        _confirmChange(requests.renameClient(_shownDeviceMac(), client.secondaryId, name), true);
    if (!co_await confirmed || !alive || _closed) co_return;
    const base::Future<void> applied =
        applyConfirmedClientMutation(client.secondaryId, client.secondaryType, false, name);
    co_await applied;
}

base::Future<void> DeviceDetailLogic::deleteClient(std::size_t index) {
    if (index >= _clientList.size()) co_return;
    const base::LifetimeWatch alive = _lifetime.watch();
    // A copy, because the list may be replaced during the request; the index and any reference
    // into the list could then be stale.
    const ClientModel client = _clientList[index];
    const base::Future<bool> confirmed =
        _confirmChange(requests.removeClient(client.secondaryId, client.secondaryType, _shownDeviceMac()));
    if (!co_await confirmed || !alive || _closed) co_return;
    const base::Future<void> applied = applyConfirmedClientMutation(client.secondaryId, client.secondaryType, true);
    co_await applied;
}

// Rebuilds the client list without the deleted client or with its new name, then publishes and
// caches it. `deleted` takes precedence over `name`, and a missing name leaves the old one. If no
// client matches, the list is published unchanged.
base::Future<void> DeviceDetailLogic::applyConfirmedClientMutation(std::string secondaryId, std::string secondaryType,
                                                                   bool deleted, std::optional<std::string> name) {
    if (_closed) co_return;
    // A load in flight leaves the client list alone.
    ++_clientMutationVersion;
    std::vector<ClientModel> clients;
    clients.reserve(_clientList.size());
    for (const ClientModel& client : _clientList) {
        // The client is found again by id and type, not by position, so a list that changed during
        // the request is still edited correctly. Both must match.
        const bool matches = client.secondaryId == secondaryId && client.secondaryType == secondaryType;
        if (matches && deleted) continue;
        ClientModel kept = client;
        if (matches && name) kept.name = *name;
        clients.push_back(std::move(kept));
    }
    setClientList(std::move(clients));
    const base::Future<void> written = _writeCurrentCacheSafely();
    co_await written;
}

void DeviceDetailLogic::toggleShowInfo() {
    _showInfo = !_showInfo;
    emit showInfoChanged();
}

std::string DeviceDetailLogic::splitByTwoCharsWithColon(const std::string& text) {
    // The control plane sends a MAC as twelve bare digits; one that already carries its
    // separators would be cut into nonsense ("02::4C::..."), so it is shown as it came.
    if (text.find_first_of(":-.") != std::string::npos) return text;
    // Cuts from the left in steps of two: "024CA1" becomes "02:4C:A1", an odd last character
    // stands alone ("024" gives "02:4"), and empty text stays empty.
    const QString characters = QString::fromStdString(text);
    QStringList pairs;
    for (qsizetype at = 0; at < characters.size(); at += 2) pairs.append(characters.mid(at, 2));
    return pairs.join(u':').toStdString();
}

std::string DeviceDetailLogic::formatToStandardDateTime(std::optional<std::int64_t> epochMs) {
    // A missing, zero or negative time counts as unknown.
    if (!epochMs || *epochMs <= 0) return "--";
    return QDateTime::fromMSecsSinceEpoch(*epochMs, Qt::LocalTime)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
        .toStdString();
}

std::string DeviceDetailLogic::formatConnectedDuration(std::optional<std::int64_t> epochMs) const {
    if (!epochMs || *epochMs <= 0) return "--";
    const std::int64_t now = _nowMs();
    // A start at or after the present, as with clocks that disagree, shows as no time passed, not
    // as a negative duration.
    if (*epochMs >= now) return "0 min";
    // Whole minutes, rounded down: 59,999 ms gives "0 min" and 5,400,000 ms gives 90 minutes,
    // shown as "1 h 30 min". Hours do not roll over into days, so 1,500 minutes reads "25 h 0
    // min".
    const std::int64_t minutes = (now - *epochMs) / 60'000;
    if (minutes < 60) return std::to_string(minutes) + " min";
    return std::to_string(minutes / 60) + " h " + std::to_string(minutes % 60) + " min";
}

}  // namespace lumvale
