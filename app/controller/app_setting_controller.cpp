#include "app/controller/app_setting_controller.h"

#include "app/storage/stores/settings_store.h"
#include <QPointer>

namespace lumvale {

AppSettingController::AppSettingController(const TranslationPort& texts, SettingsStore* settings,
                                           SystemLocale systemLocale)
    : _texts(texts),
      _settings(settings),
      _systemLocale(systemLocale ? std::move(systemLocale) : [] { return QLocale::system(); }),
      _language(settings && settings->language() ? *settings->language() : "en") {}

base::Future<void> AppSettingController::setLanguage(std::string value) {
    // A QObject has no lifetime watch of its own: the pointer tells whether it is still there.
    const QPointer<AppSettingController> alive(this);
    if (_language != value) {
        _language = value;
        emit languageChanged();
    }
    if (_settings) {
        const base::Future<void> saved = _settings->saveLanguage(value);
        co_await saved;
        if (!alive) co_return;
    }
    emit changed();
}

std::optional<QLocale> AppSettingController::locale() const {
    if (!_language.empty() && _language != "auto") return QLocale(QString::fromStdString(_language));
    // The language's code as the locale type knows it, so that deprecated codes
    // read as their current ones ("iw" as "he").
    const QString code = QLocale::languageToCode(_systemLocale().language());
    if (code == QStringLiteral("en") || code == QStringLiteral("zh")) return QLocale(code);
    return std::nullopt;
}

std::string AppSettingController::localeName(const std::string& value) const {
    if (value == "auto") return _texts.translate("appSettings_languageBySystem");
    if (value == "zh") return _texts.translate("settings_language_chinese");
    if (value == "en") return _texts.translate("settings_language_english");
    return {};
}

}  // namespace lumvale
