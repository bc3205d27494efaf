#pragma once
// The settings page's controller: the interface language, shown by name and chosen in a
// dialog that applies a choice at once.
#include "base/async/future.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace lumvale {

class AppNavigator;
class AppSettingController;
class CurrentLanguage;

// Thread rule: UI thread; lives as long as its route. A failure to store a choice is
// not caught: it reaches the crash reporter, and the dialog stays. Not guaranteed: the
// dialog's closing when another route has come on top of it meanwhile.
class SettingLogic : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
    // "zh", "en" or "auto", as the setting holds it.
    Q_PROPERTY(QString language READ language NOTIFY languageChanged)
    // The language's name in the current language; empty for an unknown value.
    Q_PROPERTY(QString languageName READ languageName NOTIFY languageChanged)

public:
    static constexpr const char* kRegistration = "SettingLogic";

    SettingLogic(AppSettingController& settings, CurrentLanguage& texts, AppNavigator& navigator);

    QString language() const;
    QString languageName() const;

    // Opens the language dialog.
    Q_INVOKABLE void onLanguagePressed();
    // Stores `value` ("zh" or "en"), switches the shown texts to it, then closes the dialog.
    Q_INVOKABLE void chooseLanguage(const QString& value);

signals:
    void languageChanged();

private:
    base::Future<void> _choose(std::string value);

    AppSettingController& _settings;
    CurrentLanguage& _texts;
    AppNavigator& _navigator;
    // The dialog's route while it is open.
    std::optional<int> _dialog;
};

}  // namespace lumvale
