/*
 * Connects the translation library to Qt's translator chain and has the QML engine re-evaluate its
 * texts on a language change.
 */
#include "app/common/langs/qml_translations.h"

#include "app/common/langs/current_language.h"
#include "app/common/langs/translation_library.h"

#include <QCoreApplication>
#include <QQmlEngine>

namespace lumvale {

IdTranslator::IdTranslator(const TranslationLibrary& library, QObject* parent)
    : QTranslator(parent), _library(library) {}

QString IdTranslator::translate(const char* context, const char* sourceText, const char*, int) const {
    if ((context && *context) || !sourceText) return {};
    // A null string tells Qt that this translator has no answer.
    return _library.lookup(QString::fromUtf8(sourceText)).value_or(QString());
}

QmlTranslations::QmlTranslations(QQmlEngine& engine, const TranslationLibrary& library,
                                 const CurrentLanguage& language)
    : _translator(library) {
    QCoreApplication::installTranslator(&_translator);
    // The engine is captured by reference and must outlive this object, whose destruction ends the
    // connection.
    connect(&language, &CurrentLanguage::changed, this, [&engine] { engine.retranslate(); });
    engine.retranslate();
}

QmlTranslations::~QmlTranslations() { QCoreApplication::removeTranslator(&_translator); }

}  // namespace lumvale
