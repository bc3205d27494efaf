#pragma once
// The current language as the QML singleton "AppLanguage" (its `code`).
#include "app/common/langs/current_language.h"
#include "app/common/qml_engine.h"

#include <QtQml/qqmlregistration.h>

namespace lumvale {

struct AppLanguageQml {
    Q_GADGET
    QML_FOREIGN(lumvale::CurrentLanguage)
    QML_SINGLETON
    QML_NAMED_ELEMENT(AppLanguage)

public:
    static CurrentLanguage* create(QQmlEngine* engine, QJSEngine*) {
        return providedQmlSingleton<CurrentLanguage>(engine);
    }
};

}  // namespace lumvale
