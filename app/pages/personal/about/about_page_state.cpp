/*
 * Drives the version row, the two cards and the hidden environment switch through callbacks and
 * references handed in at construction. The version row is fed from two sides: the package read
 * begun in the constructor fills it while it is still empty, and a status refresh overwrites it
 * once an answer arrives. Coroutines take a `_lifetime` watch before they wait and test it before
 * touching the page again, because the route may have closed meanwhile. Choosing an environment
 * stores it first and then replaces the whole route stack.
 */
#include "app/pages/personal/about/about_page_state.h"

#include "app/pages/personal/web_page/web_pages.h"
#include "app/routes/app_router.h"
#include "app/update/update_util.h"
#include "app/utils/logan/logan.h"
#include "app/widgets/theme/ox_action_sheet.h"
#include "app/widgets/theme/ox_alert_dialog.h"
#include "base/async/combinators.h"

#include <QPointer>
#include <QVariantMap>

namespace lumvale {

// Labels are for display, while `chooseEnvironment` matches on `channelTypeName`, so the wording
// here can change without breaking a choice. Leaving out a default case lets the compiler warn
// when a new enumerator has no label.
QString AboutPageState::environmentLabel(ChannelType type) {
    switch (type) {
        case ChannelType::test: return QStringLiteral("Test2");
        case ChannelType::dev: return QStringLiteral("Dev2");
        case ChannelType::release: return QStringLiteral("Release");
        case ChannelType::pre: return QStringLiteral("Pre");
        case ChannelType::test1: return QStringLiteral("Test1");
        case ChannelType::ustaging: return QStringLiteral("UStaging");
    }
    // Reached for a value outside the enumerators above, such as one from a bad cast; the label is
    // then empty.
    return {};
}

AboutPageState::AboutPageState(AboutPageServices services)
    : _services(std::move(services)), _selectedChannelType(AppConfig::defChannelType()) {
    // Started in the body, once all members exist: the coroutine uses `_lifetime`, which is
    // declared last.
    _versionLoaded = _loadCurrentAppVersion();
}

QVariantList AboutPageState::environmentOptions() const {
    QVariantList options;
    for (const ChannelType type : kEnvironmentOptions) {
        // `name` is the key that `chooseEnvironment` accepts back; for the first entry, `dev`, the
        // label beside it is "Dev2".
        options.append(QVariantMap{{QStringLiteral("name"), QString::fromStdString(channelTypeName(type))},
                                   {QStringLiteral("label"), environmentLabel(type)}});
    }
    return options;
}

// Both properties share one notify signal, so both fields are set before it is emitted. Otherwise
// a binding could draw the new text with the old flag.
void AboutPageState::_setUpdateRow(QString subTitle, bool isShowRed) {
    _subTitle = std::move(subTitle);
    _isShowRed = isShowRed;
    emit updateRowChanged();
}

base::Future<void> AboutPageState::_loadCurrentAppVersion() {
    const auto alive = _lifetime.watch();
    std::optional<PackageInfo> info;
    try {
        const base::Future<PackageInfo> read = _services.packageInfo();
        info = co_await read;
    } catch (...) {
        // The row stays as it is.
    }
    if (!alive || !info) co_return;
    // Kept even when the row is already filled, since `_refreshUpdateStatus` resolves the running
    // version from it.
    _packageInfo = info;
    // A status refresh that finished first has already written the row, and writing here would
    // hide a version on offer.
    if (!_subTitle.isEmpty()) co_return;
    _setUpdateRow(QString::fromStdString(UpdateUtil::formatVersionDisplay(AppEnvConfig::resolveAppVersion(info))),
                  _isShowRed);
}

void AboutPageState::onFirstFrame() {
    _statusRefreshed = _refreshUpdateStatus();
    base::spawn(_statusRefreshed);
}

base::Future<void> AboutPageState::_refreshUpdateStatus() {
    const auto alive = _lifetime.watch();
    const std::string current = AppEnvConfig::resolveAppVersion(_packageInfo);
    std::optional<HistoryVersion> entry;
    try {
        const base::Future<std::optional<HistoryVersion>> status = _services.updateStatus();
        entry = co_await status;
    } catch (...) {
        // An unreadable status leaves the row as it is.
        co_return;
    }
    if (!alive) co_return;
    // An entry whose version is missing or empty counts as no offer. With "2.4.0" on offer the row
    // reads "V 2.4.0" and is marked red; with none it goes back to the running version and the
    // mark is cleared.
    if (entry && entry->version && !entry->version->empty()) {
        _setUpdateRow(QString::fromStdString(UpdateUtil::formatVersionDisplay(*entry->version)), true);
    } else {
        _setUpdateRow(QString::fromStdString(UpdateUtil::formatVersionDisplay(current)), false);
    }
}

void AboutPageState::tapLegal(int index, const QString& title) {
    const char* path = index == 0 ? kTermsPath : index == 1 ? kPrivacyPath : nullptr;
    if (!path) return;
    base::spawn(_services.webPages.open(title, QString::fromStdString(_services.webOrigin() + path)));
}

void AboutPageState::tapInformation(int index, const QString& title) {
    switch (index) {
        case 0:
            _updateChecked = _checkUpdate();
            base::spawn(_updateChecked);
            return;
        case 1:
            (void)_services.router.push(
                QStringLiteral("/webPage"),
                QVariantMap{{QStringLiteral("title"), title},
                            {QStringLiteral("url"), QString::fromStdString(_services.webOrigin())}});
            return;
        case 2: _showExportLogsSheet(); return;
        default: return;
    }
}

base::Future<void> AboutPageState::_checkUpdate() {
    const auto alive = _lifetime.watch();
    const base::Future<UpdateManager::CheckOutcome> checked = _services.checkUpdate();
    const UpdateManager::CheckOutcome outcome = co_await checked;
    if (!alive) co_return;
    // The remaining outcomes show no toast here.
    if (outcome == UpdateManager::CheckOutcome::nothingNewer) {
        _services.toasts.showSuccess(_services.texts.translate("update_already_latest"));
    } else if (outcome == UpdateManager::CheckOutcome::failed) {
        // Not "the latest version": the check could not tell.
        _services.toasts.showFailure(_services.texts.translate("base_noNetworkTip"));
    }
    // Runs after a failed check as well as a completed one, so the row follows the latest status.
    // An exception from the check leaves the coroutine before this point.
    const base::Future<void> refreshed = _refreshUpdateStatus();
    co_await refreshed;
}

void AboutPageState::_showExportLogsSheet() {
    // The exports belong to the owner: they may run on after the page has gone.
    std::vector<OxActionSheetItem> items{
        {QString::fromStdString(_services.texts.translate("about_exportLogsApp")),
         [exportLogs = _services.exportLogs] { base::spawn(exportLogs()); }},
        {QString::fromStdString(_services.texts.translate("about_exportLogsDevice")),
         [exportDeviceLogs = _services.exportDeviceLogs] { base::spawn(exportDeviceLogs()); }},
    };
    (void)_services.actionSheet.show(std::move(items),
                                     QString::fromStdString(_services.texts.translate("about_exportLogs")));
}

// The first tap opens a window of 1000 and later taps count within it. Taps at 0, 400 and 900
// reach three and open the list; with taps at 0, 600 and 1100 the timer clears the count at 1000,
// so the last one counts as the first of a new window.
void AboutPageState::tapTitle() {
    ++_environmentTapCount;
    // The window is not extended by later taps.
    if (!_environmentTapTimer.isActive()) {
        _environmentTapTimer =
            _services.clock.oneShot(kEnvironmentTapWindow, [this] { _environmentTapCount = 0; });
    }
    if (_environmentTapCount < kEnvironmentTaps) return;
    _resetEnvironmentTapSequence();
    _showSelectionDialog();
}

void AboutPageState::_resetEnvironmentTapSequence() {
    // A timer left running after the third tap would clear the count of the next sequence partway
    // through.
    _environmentTapTimer.cancel();
    _environmentTapCount = 0;
}

void AboutPageState::_showSelectionDialog() {
    // One list at a time: the id stays set until the route's future completes.
    if (_selectionDialog) return;
    AppNavigator& navigator = _services.router.navigator();
    base::Future<QVariant> closed = navigator.push(NewRoute{
        .name = QStringLiteral("/aboutEnvironmentDialog"),
        .view = QStringLiteral("AboutEnvironmentDialog"),
        .kind = RouteKind::dialog,
        .barrierColor = QColor::fromRgba(OxAlertDialog::kBarrierColor),
        .barrierDismissible = true,
        .viewProperties = {{QStringLiteral("logic"), QVariant::fromValue<QObject*>(this)}},
    });
    // Read straight after the push, while the new route is on top. `chooseEnvironment` later
    // compares this id with the top route.
    _selectionDialog = navigator.top()->id();
    // The route can close after the page has been destroyed, hence the guarded pointer.
    closed.onComplete([self = QPointer(this)](const base::Future<QVariant>&) {
        if (self) self->_selectionDialog.reset();
    });
}

void AboutPageState::chooseEnvironment(const QString& name) {
    std::optional<ChannelType> chosen;
    for (const ChannelType type : kEnvironmentOptions) {
        if (QString::fromStdString(channelTypeName(type)) == name) chosen = type;
    }
    // A name that matches no offered environment changes nothing, and the list stays open.
    if (!chosen) return;
    AppNavigator& navigator = _services.router.navigator();
    const Route* top = navigator.top();
    // Pops the list if it is still the top route; without the id check, a route opened above it
    // would be closed instead.
    if (_selectionDialog && top && top->id() == *_selectionDialog) navigator.pop();
    _environmentChosen = _handleSelection(*chosen);
    base::spawn(_environmentChosen);
}

base::Future<void> AboutPageState::_handleSelection(ChannelType type) {
    // The check mark moves before the store completes, so the view answers at once.
    _selectedChannelType = type;
    emit selectedEnvironmentChanged();
    Logan::behavior("About: selected " + environmentLabel(type).toStdString() + " environment", std::string("App"));
    const auto alive = _lifetime.watch();
    AppRouter& router = _services.router;
    // Stores the enumerator's own value, not its position in `kEnvironmentOptions`: that array can
    // be reordered freely, but renumbering the enum changes what is written.
    const base::Future<void> stored = _services.saveChannelTypeIndex(static_cast<std::int64_t>(type));
    co_await stored;
    // The restart waits for the store, so the splash page does not start ahead of the saved
    // choice.
    if (!alive) co_return;
    // The application starts its flow again in the new environment; this page goes with the rest.
    (void)router.pushAndRemoveAll(QStringLiteral("/splashPage"));
}

}  // namespace lumvale
