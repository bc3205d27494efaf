#pragma once
// The kit's text styles, built from its colour scheme.
#include "ox_uikit/ui_color.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace lumvale {

// A text style: colour, pixel size and weight; a weight of 0 is unset (inherited).
struct UITextStyle {
    Q_GADGET
    QML_VALUE_TYPE(uiTextStyle)
    Q_PROPERTY(QColor color MEMBER color)
    Q_PROPERTY(int size MEMBER size)
    Q_PROPERTY(int weight MEMBER weight)

public:
    QColor color;
    int size = 0;
    int weight = 0;

    friend bool operator==(const UITextStyle&, const UITextStyle&) = default;
};

// Thread rule: UI thread; every read builds the style anew from the scheme.
class UITextStyles : public QObject {
    Q_OBJECT
    Q_PROPERTY(lumvale::UITextStyle primaryText17 READ primaryText17 CONSTANT)
    Q_PROPERTY(lumvale::UITextStyle rowItemTitle READ rowItemTitle CONSTANT)
    Q_PROPERTY(lumvale::UITextStyle rowItemStatus READ rowItemStatus CONSTANT)
    Q_PROPERTY(lumvale::UITextStyle rowItemDetail READ rowItemDetail CONSTANT)
    Q_PROPERTY(lumvale::UITextStyle tip READ tip CONSTANT)
    Q_PROPERTY(lumvale::UITextStyle tipPrimary READ tipPrimary CONSTANT)

public:
    explicit UITextStyles(const UIColorConfig& config, QObject* parent = nullptr) : QObject(parent), _config(config) {}

    UITextStyle primaryText17() const { return {_config.primaryText(), 17, 500}; }
    UITextStyle rowItemTitle() const { return {_config.primaryText(), 17, 400}; }
    UITextStyle rowItemStatus() const { return {_config.hint(), 17, 400}; }
    UITextStyle rowItemDetail() const { return {_config.secondaryText(), 15, 400}; }
    UITextStyle tip() const { return {_config.secondaryText(), 13, 0}; }
    UITextStyle tipPrimary() const { return {_config.primary(), 13, 0}; }

private:
    const UIColorConfig& _config;
};

struct UITextStylesQml {
    Q_GADGET
    QML_FOREIGN(lumvale::UITextStyles)
    QML_SINGLETON
    QML_NAMED_ELEMENT(UITextStyles)

public:
    static UITextStyles* create(QQmlEngine* engine, QJSEngine*) { return providedQmlSingleton<UITextStyles>(engine); }
};

}  // namespace lumvale
