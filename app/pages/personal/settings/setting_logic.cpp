/*
 * Shows the stored interface language and changes it through a dialog route that receives this
 * object as its logic. The dialog's route id is remembered while it is open and forgotten when its
 * future completes. A choice is stored first, then applied to the texts, and then the dialog is
 * closed.
 */
#include "app/pages/personal/settings/setting_logic.h"

#include "app/common/langs/current_language.h"
#include "app/controller/app_setting_controller.h"
#include "app/widgets/app_navigator.h"
#include "app/widgets/theme/ox_alert_dialog.h"
#include "base/async/combinators.h"

#include <QPointer>

namespace lumvale {

SettingLogic::SettingLogic(AppSettingController& settings, CurrentLanguage& texts, AppNavigator& navigator)
    : _settings(settings), _texts(texts), _navigator(navigator) {
    connect(&_settings, &AppSettingController::languageChanged, this, &SettingLogic::languageChanged);
    // The name of "auto" is a translated text.
    connect(&_texts, &CurrentLanguage::changed, this, &SettingLogic::languageChanged);
}

QString SettingLogic::language() const { return QString::fromStdString(_settings.language()); }

QString SettingLogic::languageName() const {
    return QString::fromStdString(_settings.localeName(_settings.language()));
}

void SettingLogic::onLanguagePressed() {
    // A second press would stack another dialog and overwrite the remembered id.
    if (_dialog) return;
    base::Future<QVariant> closed = _navigator.push(NewRoute{
        .name = QStringLiteral("/settingsLanguageDialog"),
        .view = QStringLiteral("SettingLanguageDialog"),
        .kind = RouteKind::dialog,
        .barrierColor = QColor::fromRgba(OxAlertDialog::kBarrierColor),
        .viewProperties = {{QStringLiteral("logic"), QVariant::fromValue<QObject*>(this)}},
    });
    // The dialog has just been pushed, so the top route is the dialog; read the id before anything
    // else can be pushed.
    _dialog = _navigator.top()->id();
    closed.onComplete([self = QPointer(this)](const base::Future<QVariant>&) {
        if (self) self->_dialog.reset();
    });
}

void SettingLogic::chooseLanguage(const QString& value) { base::spawn(_choose(value.toStdString())); }

base::Future<void> SettingLogic::_choose(std::string value) {
    const QPointer<SettingLogic> self(this);
    const base::Future<void> stored = _settings.setLanguage(value);
    // A failed store throws here, before the texts switch and the dialog closes.
    co_await stored;
    if (!self) co_return;
    _texts.setLanguage(QString::fromStdString(value));
    const Route* top = _navigator.top();
    // pop() acts on the top route, so the id is compared first to avoid closing a different page.
    if (_dialog && top && top->id() == *_dialog) _navigator.pop();
}

}  // namespace lumvale
