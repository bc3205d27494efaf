#include "app/pages/personal/advanced_settings/advanced_settings_state.h"

#include "app/pages/connection/hub/logic.h"
#include "app/widgets/app_navigator.h"
#include "app/widgets/theme/ox_alert_dialog.h"
#include "base/async/combinators.h"

#include <QQmlEngine>

namespace lumvale {

AdvancedSettingsState::AdvancedSettingsState(QObject* hub, OxAlertDialog& alerts, const TranslationPort& texts,
                                             QObject* parent)
    : QObject(parent), _hub(hub), _alerts(alerts), _texts(texts) {
    if (HubAccessModeSwitch* modes = this->hub()) modes->followAccessMode(this, [this] { emit changed(); });
    // The hub's route may go first: the switch then shows full access.
    if (_hub) connect(_hub, &QObject::destroyed, this, &AdvancedSettingsState::changed);
}

HubAccessModeSwitch* AdvancedSettingsState::hub() const { return dynamic_cast<HubAccessModeSwitch*>(_hub.data()); }

bool AdvancedSettingsState::isInternetOnly() const {
    const HubAccessModeSwitch* modes = hub();
    if (!modes) return false;
    return modes->accessModeUpdatingTarget().value_or(modes->accessMode()) == AccessMode::internetOnly;
}

bool AdvancedSettingsState::isUpdating() const {
    const HubAccessModeSwitch* modes = hub();
    return modes && modes->accessModeUpdatingTarget().has_value();
}

void AdvancedSettingsState::onChanged(bool on) {
    HubAccessModeSwitch* modes = hub();
    if (!modes) return;
    base::spawn(modes->updateAccessMode(on ? AccessMode::internetOnly : AccessMode::fullAccess));
}

void AdvancedSettingsState::showLanInfo() {
    const bool on = isInternetOnly();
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
    QObject* hub = _navigator.findController(QString::fromLatin1(kStartLogicRegistration));
    auto* state = new AdvancedSettingsState(hub, _alerts, _texts, view);
    // The view owns it, not the script that asked.
    QQmlEngine::setObjectOwnership(state, QQmlEngine::CppOwnership);
    return state;
}

}  // namespace lumvale
