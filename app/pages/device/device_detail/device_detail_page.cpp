/*
 * Shapes the controller's state for the QML view and turns the view's taps into operations.
 * Controller signals are relayed as the page's own, and the view then rereads getters that build
 * their values afresh; the pending codes are instead kept in a list model that is patched row by
 * row. Taps that start asynchronous work pass through spawnIfOpen to the controller or to the page
 * steps, which reach the view and the routes through callbacks set up in the constructor.
 * Controller and view are held as guarded pointers, because either may go first. The binding's
 * attach makes the page and ties its life to the view.
 */
#include "app/pages/device/device_detail/device_detail_page.h"

#include "app/utils/lumvale_code.h"
#include "app/widgets/after_next_frame.h"
#include "base/async/combinators.h"

#include <QQmlEngine>
#include <QQmlInfo>
#include <QQuickWindow>

#include <algorithm>

namespace lumvale {

// ---- DeviceAccessCodeListModel ----

int DeviceAccessCodeListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: only the invalid root index has children, as Qt expects of a list model.
    return parent.isValid() ? 0 : static_cast<int>(_rows.size());
}

QVariant DeviceAccessCodeListModel::data(const QModelIndex& index, int role) const {
    // An index outside the current rows yields an empty variant, so a stale index from the view
    // does no harm.
    if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= _rows.size()) return {};
    const DeviceAccessCodeModel& row = _rows[static_cast<std::size_t>(index.row())];
    switch (role) {
        case codeRole:
            return QString::fromStdString(row.code);
        case formattedCodeRole:
            return formatLumvaleCode(QString::fromStdString(row.code));
        case clientNameRole:
            return QString::fromStdString(row.clientName);
        case hasServerNameRole:
            return row.hasServerName;
        case expiresAtMsRole:
            // Carried as a 64-bit value, since milliseconds since the epoch do not fit in 32 bits.
            return QVariant::fromValue<qint64>(row.expiresAtMs);
        default:
            return {};
    }
}

QHash<int, QByteArray> DeviceAccessCodeListModel::roleNames() const {
    // These are the names a QML delegate uses for the roles, so renaming one means changing the
    // view too.
    return {{codeRole, "code"},
            {formattedCodeRole, "formattedCode"},
            {clientNameRole, "clientName"},
            {hasServerNameRole, "hasServerName"},
            {expiresAtMsRole, "expiresAtMs"}};
}

int DeviceAccessCodeListModel::rowOf(const QString& code) const {
    const std::string wanted = code.toStdString();
    // Compares the raw code, not the formatted one that the view displays.
    const auto found = std::find_if(_rows.begin(), _rows.end(), [&](const auto& row) { return row.code == wanted; });
    return found == _rows.end() ? -1 : static_cast<int>(found - _rows.begin());
}

// Patches the rows in three passes instead of resetting the model, so that delegates survive. For
// rows A, B, C and codes C, A: B is removed, C moves from row 1 to row 0, and A is already in
// place. Each change sits between its begin and end call, as QAbstractItemModel demands.
void DeviceAccessCodeListModel::apply(const std::vector<DeviceAccessCodeModel>& codes) {
    const auto listed = [&](const std::string& code) {
        return std::any_of(codes.begin(), codes.end(), [&](const auto& c) { return c.code == code; });
    };
    // Runs from the end so that a removal does not shift the rows still to be checked.
    for (int i = static_cast<int>(_rows.size()) - 1; i >= 0; --i) {
        if (listed(_rows[static_cast<std::size_t>(i)].code)) continue;
        beginRemoveRows({}, i, i);
        _rows.erase(_rows.begin() + i);
        endRemoveRows();
    }
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const DeviceAccessCodeModel& wanted = codes[i];
        // Rows before `i` are already settled, so the search starts there and a match is at or
        // below its target. The `min` keeps the start within the vector when the rows are fewer
        // than the codes.
        const auto from = std::find_if(_rows.begin() + static_cast<std::ptrdiff_t>(std::min(i, _rows.size())),
                                       _rows.end(), [&](const auto& row) { return row.code == wanted.code; });
        const int at = static_cast<int>(i);
        if (from == _rows.end()) {
            beginInsertRows({}, at, at);
            _rows.insert(_rows.begin() + at, wanted);
            endInsertRows();
            continue;
        }
        const int source = static_cast<int>(from - _rows.begin());
        if (source != at) {
            // The source is below the target here, so `at` is both the row to insert before and
            // the final position; a downward move would need a different destination index.
            beginMoveRows({}, source, source, {}, at);
            // The value has to be taken out before the erase, which invalidates `from`.
            DeviceAccessCodeModel moved = std::move(*from);
            _rows.erase(from);
            _rows.insert(_rows.begin() + at, std::move(moved));
            endMoveRows();
        }
        // Compared after any move, so a row that only changed place sends no dataChanged.
        if (_rows[i] != wanted) {
            _rows[i] = wanted;
            emit dataChanged(index(at), index(at));
        }
    }
    // Cuts off rows beyond the wanted length. This happens when old rows shared a code: rows A, A
    // with the single code A both pass the first loop, and the second is dropped here.
    if (_rows.size() > codes.size()) {
        beginRemoveRows({}, static_cast<int>(codes.size()), static_cast<int>(_rows.size()) - 1);
        _rows.resize(codes.size());
        endRemoveRows();
    }
}

// ---- DeviceDetailPage ----

DeviceDetailPage::DeviceDetailPage(DeviceDetailPageServices services, DeviceDetailLogic& logic, QQuickItem* view)
    : QObject(view),
      _services(std::move(services)),
      _logic(&logic),
      _view(view),
      _dialogs(_services.navigator, _services.alerts) {
    // The steps receive the page's abilities as callbacks, each of which looks at the guarded
    // pointers when it is called, not when it is built. `_dialogs` is already built from
    // `_services` by now, which relies on the order in which the members are declared.
    _steps = std::make_unique<DeviceDetailPageSteps>(
        logic, _services.texts, _dialogs,
        DeviceDetailPageView{
            .isMounted = [this] { return !_view.isNull() && !_logic.isNull(); },
            .isTopRoute = [this] { return isTopRoute(); },
            .afterFrame =
                [this](std::function<void()> task) {
                    // With no view, or a view outside a window, there is no frame to wait for and
                    // the task is dropped.
                    if (_view && _view->window()) runAfterNextFrame(*_view->window(), *this, std::move(task));
                },
            .scrollIntoView = [this](const std::string& code) { return scrollIntoView(code); },
            .closeHubOverlaysBeforeReturn = _services.closeHubOverlaysBeforeReturn,
            .replaceWithHome = _services.replaceWithHome,
        });
    // Signals report only later changes, so codes already pending have to be copied in once here.
    _accessCodes.apply(logic.pendingAccessCodes());
    follow();
}

DeviceDetailPage::~DeviceDetailPage() = default;

void DeviceDetailPage::follow() {
    DeviceDetailLogic* logic = _logic;
    // Connects one signal directly to another, with the page as receiver, so Qt drops the
    // connection when either object goes.
    const auto relay = [this, logic](auto signal, auto mine) { connect(logic, signal, this, mine); };
    relay(&DeviceDetailLogic::isLoadingChanged, &DeviceDetailPage::loadingChanged);
    // The loading panel depends on both the loading flag and the presence of a device, so a change
    // of device info must announce it as well.
    relay(&DeviceDetailLogic::deviceInfoChanged, &DeviceDetailPage::loadingChanged);
    relay(&DeviceDetailLogic::deviceInfoChanged, &DeviceDetailPage::deviceInfoChanged);
    relay(&DeviceDetailLogic::feedbackStateChanged, &DeviceDetailPage::feedbackChanged);
    relay(&DeviceDetailLogic::isRequestingChanged, &DeviceDetailPage::isRequestingChanged);
    relay(&DeviceDetailLogic::reconnectRefreshCountChanged, &DeviceDetailPage::reconnectRefreshCountChanged);
    relay(&DeviceDetailLogic::isGeneratingAccessCodeChanged, &DeviceDetailPage::isGeneratingAccessCodeChanged);
    relay(&DeviceDetailLogic::isClearingExpiredAccessCodesChanged,
          &DeviceDetailPage::isClearingExpiredAccessCodesChanged);
    relay(&DeviceDetailLogic::showExpiredAccessCodesChanged, &DeviceDetailPage::showExpiredAccessCodesChanged);
    relay(&DeviceDetailLogic::showInfoChanged, &DeviceDetailPage::showInfoChanged);
    relay(&DeviceDetailLogic::expiredAccessCodeNoticesChanged, &DeviceDetailPage::expiredNoticesChanged);
    relay(&DeviceDetailLogic::clientListChanged, &DeviceDetailPage::clientsChanged);
    connect(logic, &DeviceDetailLogic::pendingAccessCodesChanged, this,
            [this] { if (_logic) _accessCodes.apply(_logic->pendingAccessCodes()); });
    // The steps use the controller: they go with it.
    connect(logic, &QObject::destroyed, this, [this] { _steps.reset(); });
}

// Reloading a device that is already known does not bring the panel back; its data stays in view.
bool DeviceDetailPage::showLoadingPanel() const { return _logic && _logic->isLoading() && !_logic->deviceInfo(); }

QVariant DeviceDetailPage::feedback() const {
    if (!_logic || !_logic->feedbackState()) return {};
    const DeviceDetailFeedbackState& state = *_logic->feedbackState();
    return QVariantMap{{QStringLiteral("title"), QString::fromStdString(state.title)},
                       {QStringLiteral("description"), QString::fromStdString(state.description)},
                       {QStringLiteral("actionText"), QString::fromStdString(state.actionText)}};
}

QVariantList DeviceDetailPage::expiredNotices() const {
    QVariantList out;
    if (!_logic) return out;
    for (const DeviceAccessCodeExpiryNotice& notice : _logic->expiredAccessCodeNotices()) {
        const QString code = formatLumvaleCode(QString::fromStdString(notice.code));
        const QString alias = QString::fromStdString(notice.clientAlias).trimmed();
        // The key joins the code with its expiry time, so one code that expired at two times gives
        // two distinct entries. A code AB12 expired at 1000 gets
        // "device-access-code-expired-AB12-1000".
        out.append(QVariantMap{
            {QStringLiteral("key"), QStringLiteral("device-access-code-expired-%1-%2")
                                        .arg(QString::fromStdString(notice.code))
                                        .arg(notice.expiredAtMs)},
            {QStringLiteral("text"), alias.isEmpty() ? code : alias + QStringLiteral(" (") + code + QLatin1Char(')')},
        });
    }
    return out;
}

QVariantList DeviceDetailPage::clients() const {
    QVariantList out;
    if (!_logic) return out;
    for (const ClientModel& client : _logic->clientList()) {
        // The status "001" selects how latestAccessTime is read: as the start of the present
        // connection, shown as a duration, or as the last contact, shown as a date. The duration
        // is worked out when the list is read, so it moves on only when clientsChanged makes the
        // view read again.
        const bool connected = client.connectStatus == "001";
        out.append(QVariantMap{
            {QStringLiteral("id"), QString::fromStdString(client.secondaryId)},
            {QStringLiteral("name"), QString::fromStdString(client.name)},
            {QStringLiteral("connected"), connected},
            {QStringLiteral("timeLabel"),
             QString::fromStdString(_services.texts.translate(connected ? "device_connectedFor" : "device_lastConnect"))},
            {QStringLiteral("timeValue"),
             QString::fromStdString(connected ? _logic->formatConnectedDuration(client.latestAccessTime)
                                              : DeviceDetailLogic::formatToStandardDateTime(client.latestAccessTime))},
        });
    }
    return out;
}

QVariantMap DeviceDetailPage::basicInfo() const {
    // Without a controller or a loaded device the rows still exist: default name, empty id and
    // MAC, and the default version.
    const std::optional<DeviceInfo> info = _logic ? _logic->deviceInfo() : std::nullopt;
    return {
        {QStringLiteral("name"),
         QString::fromStdString(DeviceDetailLogic::displayDeviceName(info ? std::optional(info->deviceName) : std::nullopt))},
        {QStringLiteral("deviceId"), QString::fromStdString(info ? info->deviceId : std::string())},
        {QStringLiteral("mac"),
         QString::fromStdString(DeviceDetailLogic::splitByTwoCharsWithColon(info ? info->deviceMac : std::string()))},
        {QStringLiteral("version"), QString::fromStdString(info ? info->deviceVersion : DeviceInfo::defaultVersion)},
    };
}

bool DeviceDetailPage::isTopRoute() const {
    const Route* top = _services.navigator.top();
    // Compares the controller itself, so another detail route on top of this one does not count as
    // this page.
    return _logic && top && top->hasController() && top->controller() == _logic.data();
}

bool DeviceDetailPage::scrollIntoView(const std::string& code) const {
    if (!_view) return false;
    // The function is called by name with QVariant argument and result, the form that untyped QML
    // functions take. If the call fails, `shown` stays invalid and reads as false.
    QVariant shown;
    QMetaObject::invokeMethod(_view.data(), "scrollToAccessCode", Q_RETURN_ARG(QVariant, shown),
                              Q_ARG(QVariant, QString::fromStdString(code)));
    return shown.toBool();
}

// Returns a copy, so the caller's client outlives a replacement of the list, for instance while a
// dialog is open.
std::optional<ClientModel> DeviceDetailPage::clientOf(const QString& id) const {
    if (!_logic) return std::nullopt;
    const std::string wanted = id.toStdString();
    const auto& clients = _logic->clientList();
    const auto found = std::find_if(clients.begin(), clients.end(), [&](const auto& c) { return c.secondaryId == wanted; });
    if (found == clients.end()) return std::nullopt;
    return *found;
}

// The check and the start of the work happen in the same call, so the lambdas may use `_logic` and
// `_steps` without testing them again. That covers only the start: what runs after a wait has to
// check for itself.
void DeviceDetailPage::spawnIfOpen(const std::function<base::Future<void>()>& work) {
    if (_logic && _steps) base::spawn(work());
}

void DeviceDetailPage::addClient() {
    spawnIfOpen([this] { return _steps->_addClient(); });
}

void DeviceDetailPage::renameAccessCode(const QString& code) {
    spawnIfOpen([this, code] { return _steps->_renameAccessCode(code.toStdString()); });
}

void DeviceDetailPage::confirmRemoveAccessCode(const QString& code) {
    spawnIfOpen([this, code] { return _steps->_confirmRemoveAccessCode(code.toStdString()); });
}

void DeviceDetailPage::copyAccessCode(const QString& code) {
    spawnIfOpen([this, code] { return _logic->copyAccessCode(code.toStdString()); });
}

void DeviceDetailPage::showAccessCodeQr(const QString& code) {
    spawnIfOpen([this, code] { return _steps->_showAccessCodeQr(code.toStdString()); });
}

void DeviceDetailPage::shareAccessCode(const QString& code) {
    spawnIfOpen([this, code] { return _logic->shareAccessCode(code.toStdString()); });
}

void DeviceDetailPage::expireAccessCode(const QString& code) {
    spawnIfOpen([this, code] { return _logic->expireAccessCode(code.toStdString()); });
}

void DeviceDetailPage::toggleExpiredAccessCodes() {
    if (_logic) _logic->toggleExpiredAccessCodes();
}

void DeviceDetailPage::showExpiredAccessCodesInfo() {
    spawnIfOpen([this] {
        return _dialogs.notify(_services.texts.translate("device_expiredCodeTitle"),
                               _services.texts.translate("device_expiredCodeDescription"),
                               NavigatorDeviceDetailDialogs::okInEveryLanguage);
    });
}

void DeviceDetailPage::clearExpiredAccessCodes() {
    // A second tap while clearing is under way is ignored.
    if (!_logic || _logic->isClearingExpiredAccessCodes()) return;
    // The operation's result is discarded here, because spawnIfOpen takes work that returns
    // nothing.
    spawnIfOpen([this] { return base::withoutResult(_logic->clearExpiredAccessCodes()); });
}

void DeviceDetailPage::editClientName(const QString& id) {
    const std::optional<ClientModel> client = clientOf(id);
    // An id that is no longer listed, such as a tap on a row that has just gone, does nothing.
    if (!client) return;
    spawnIfOpen([this, c = *client] { return _steps->_editClientName(c); });
}

void DeviceDetailPage::deleteClient(const QString& id) {
    const std::optional<ClientModel> client = clientOf(id);
    if (!client) return;
    spawnIfOpen([this, c = *client] { return _steps->_confirmDeleteAction(c); });
}

void DeviceDetailPage::toggleShowInfo() {
    if (_logic) _logic->toggleShowInfo();
}

void DeviceDetailPage::editName() {
    spawnIfOpen([this] { return _steps->_editName(); });
}

void DeviceDetailPage::unbind() {
    spawnIfOpen([this] { return _steps->_unbindAction(); });
}

void DeviceDetailPage::refresh() {
    spawnIfOpen([this] { return _logic->refreshPageData(); });
}

void DeviceDetailPage::retry() {
    spawnIfOpen([this] { return _logic->retryLoadData(); });
}

void DeviceDetailPage::back() {
    // Pops only while this page is on top; a repeated tap, or one under an open dialog route,
    // would otherwise pop another route.
    if (isTopRoute()) _services.navigator.pop();
}

void DeviceDetailPage::backToConnect() {
    // Called directly and not spawned; once the controller has gone, the steps have gone too and
    // the tap does nothing.
    if (_steps) _steps->_backToConnect();
}

// ---- DeviceDetailPageBinding ----

DeviceDetailPage* DeviceDetailPageBinding::attach(QQuickItem* view, QObject* controller) {
    // The cast gives null both for a missing controller and for one of another type, so the check
    // below covers the two cases.
    auto* logic = qobject_cast<DeviceDetailLogic*>(controller);
    if (!view || !logic) {
        // The warning is attached to the view when there is one, so that it points to the QML
        // concerned; otherwise the binding stands in.
        qmlWarning(view ? static_cast<QObject*>(view) : this) << "the detail view needs its view and its route's DeviceDetailLogic";
        return nullptr;
    }
    auto* page = new DeviceDetailPage(_services, *logic, view);
    // The view is the page's parent and deletes it; explicit C++ ownership keeps the QML garbage
    // collector from doing so earlier.
    QQmlEngine::setObjectOwnership(page, QQmlEngine::CppOwnership);
    return page;
}

}  // namespace lumvale
