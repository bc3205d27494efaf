#pragma once
// The display language the user chose: "auto" (follow the system), "en" or "zh".
#include "app/network/_dio/lumvale/app_shell_ports.h"
#include "base/async/future.h"

#include <QLocale>
#include <QObject>

#include <functional>
#include <optional>
#include <string>

namespace lumvale {

class SettingsStore;

// Starts with the stored language, or "en" without storage or a stored value;
// `setLanguage` keeps a new choice and stores it when storage is there. The
// language is observable (`languageChanged` when it changes); `changed` tells
// listeners after every `setLanguage`, also when the value stayed.
//
// Thread rule: UI thread only. It does not check the value it is given: an
// unknown language is kept and `locale` gives its code's locale.
class AppSettingController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString language READ languageText NOTIFY languageChanged)

public:
    // The language the system is set to; the platform's by default.
    using SystemLocale = std::function<QLocale()>;

    // `settings` null: storage is not open, so nothing is read or stored.
    AppSettingController(const TranslationPort& texts, SettingsStore* settings, SystemLocale systemLocale = {});

    const std::string& language() const { return _language; }

    base::Future<void> setLanguage(std::string value);
    // The locale to show: the chosen language's, or for "auto" (and an empty
    // choice) the system's language when it is English or Chinese, else none,
    // so that the application falls back to its default language.
    std::optional<QLocale> locale() const;
    // The display name of a language value; empty for a value that is none of "auto", "zh", "en".
    std::string localeName(const std::string& value) const;

signals:
    void languageChanged();
    void changed();

private:
    QString languageText() const { return QString::fromStdString(_language); }

    const TranslationPort& _texts;
    SettingsStore* _settings;
    SystemLocale _systemLocale;
    std::string _language;
};

}  // namespace lumvale
