#pragma once
// The two shared text styles of the application's pages.
#include "ox_uikit/qml_singleton.h"
#include "ox_uikit/ui_color.h"
#include "ox_uikit/ui_text_styles.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace lumvale {

// Each read builds the style anew from the kit's current colour scheme, so a theme
// change is seen by the next build. Thread rule: UI thread.
class BaseTextStyle : public QObject {
    Q_OBJECT
    Q_PROPERTY(lumvale::UITextStyle primaryText READ primaryText CONSTANT)
    Q_PROPERTY(lumvale::UITextStyle secondaryText READ secondaryText CONSTANT)

public:
    explicit BaseTextStyle(const UIColorConfig& config, QObject* parent = nullptr) : QObject(parent), _config(config) {}

    UITextStyle primaryText() const { return {_config.primaryText(), 17, 0}; }
    UITextStyle secondaryText() const { return {_config.secondaryText(), 15, 0}; }

private:
    const UIColorConfig& _config;
};

struct BaseTextStyleQml {
    Q_GADGET
    QML_FOREIGN(lumvale::BaseTextStyle)
    QML_SINGLETON
    QML_NAMED_ELEMENT(BaseTextStyle)

public:
    static BaseTextStyle* create(QQmlEngine* engine, QJSEngine*) { return providedQmlSingleton<BaseTextStyle>(engine); }
};

}  // namespace lumvale
