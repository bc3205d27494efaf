/*
 * Reads the switch's position straight from the hub's access mode and hands each turn back to the
 * hub as an update request, so no copy of the mode is held here that could drift. The hub's
 * callback is what emits `changed`, upon which QML reads both properties again. A null hub is a
 * normal state that the methods allow for.
 */
#include "app/pages/personal/advanced_settings/advanced_settings_state.h"

#include "app/widgets/theme/ox_alert_dialog.h"
#include "base/async/combinators.h"

#include <QQmlEngine>

namespace lumvale {

AdvancedSettingsState::AdvancedSettingsState(std::unique_ptr<HubAccessModeSwitch> hub, OxAlertDialog& alerts,
                                             const TranslationPort& texts, QObject* parent)
    : QObject(parent), _hub(std::move(hub)), _alerts(alerts), _texts(texts) {
    if (_hub) _hub->followAccessMode(this, [this] { emit changed(); });
}

bool AdvancedSettingsState::isInternetOnly() const {
    if (!_hub) return false;
    // The target of a running change wins over the mode in force: with fullAccess in force and
    // internetOnly being applied, this is already true.
    return _hub->accessModeUpdatingTarget().value_or(_hub->accessMode()) == AccessMode::internetOnly;
}

bool AdvancedSettingsState::isUpdating() const {
    return _hub && _hub->accessModeUpdatingTarget().has_value();
}

void AdvancedSettingsState::onChanged(bool on) {
    if (!_hub) return;
    base::spawn(_hub->updateAccessMode(on ? AccessMode::internetOnly : AccessMode::fullAccess));
}

void AdvancedSettingsState::showLanInfo() {
    const bool on = isInternetOnly();
    // The description is translated first because the tip takes it as its `description` argument;
    // both keys follow the single reading of `on`, so they describe the same position.
    const std::string description =
        _texts.translate(on ? "advanced_settings_hide_on_lan_disabled_desc" : "advanced_settings_hide_on_lan_enabled_desc");
    const std::string tip = _texts.translate(on ? "advanced_settings_lan_disabled_tip" : "advanced_settings_lan_enabled_tip",
                                             {{"description", description}});
    (void)_alerts.show(AlertOptions{
        .confirmText = QStringLiteral("OK"),
        .title = QString::fromStdString(_texts.translate("advanced_settings_visible_on_lan")),
        .contentText = QString::fromStdString(tip),
        .contentTextAlign = Qt::AlignLeft,
    });
}

AdvancedSettingsState* AdvancedSettingsViews::attach(QQuickItem* view) {
    auto* state = new AdvancedSettingsState(_hub(), _alerts, _texts, view);
    // The view owns it, not the script that asked.
    QQmlEngine::setObjectOwnership(state, QQmlEngine::CppOwnership);
    return state;
}

}  // namespace lumvale
