#pragma once
// The language the application's texts are shown in.
#include <QObject>
#include <QString>
#include <QStringView>

namespace lumvale {

// The current language as a language code ("en", "zh", ...): English until the
// settings set it. Only the language part of a locale name counts, so "zh_TW" and
// "zh-Hans-CN" both read as "zh". Thread rule: UI thread only. It does not check that
// a table exists for the code: the lookup falls back to English for codes it lacks.
class CurrentLanguage : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString code READ code NOTIFY changed)

public:
    explicit CurrentLanguage(QObject* parent = nullptr);

    QString code() const { return _code; }
    // Takes a locale name ("zh_TW", "en-GB", "fr") or a bare code; emits `changed`
    // when the language part differs from the current one.
    void setLanguage(QStringView localeName);

    // The language part of a locale name, lower-cased ("zh_TW" gives "zh").
    static QString languageCodeOf(QStringView localeName);

signals:
    void changed();

private:
    QString _code = QStringLiteral("en");
};

}  // namespace lumvale
