#pragma once
// Hands the translation lookup to QML's qsTrId and rebuilds texts when the language changes.
#include <QObject>
#include <QTranslator>

class QQmlEngine;

namespace lumvale {

class CurrentLanguage;
class TranslationLibrary;

// Answers qsTrId("key") (a translation without context) from the library's lookup; a
// key that no table holds is left to Qt, which then shows the key itself. Calls with a
// context (tr(), qsTr()) are not ours and get no answer.
class IdTranslator : public QTranslator {
    Q_OBJECT

public:
    explicit IdTranslator(const TranslationLibrary& library, QObject* parent = nullptr);

    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override;
    bool isEmpty() const override { return false; }

private:
    const TranslationLibrary& _library;
};

// Installs an IdTranslator for the application while it lives, and re-evaluates every
// qsTrId binding of `engine` when the current language changes. Thread rule: UI thread.
// Installing a translator is process-wide in Qt: make one per application.
class QmlTranslations : public QObject {
    Q_OBJECT

public:
    QmlTranslations(QQmlEngine& engine, const TranslationLibrary& library, const CurrentLanguage& language);
    ~QmlTranslations() override;

private:
    IdTranslator _translator;
};

}  // namespace lumvale
