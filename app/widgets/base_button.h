#pragma once
// The application's two ready-made button styles, on the kit's main style.
#include "ox_uikit/qml_singleton.h"
#include "ox_uikit/ui_button_styles.h"

#include <QColor>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace lumvale {

// Thread rule: UI thread. Every call returns a new style.
class VantoButtonStyle : public QObject {
    Q_OBJECT

public:
    explicit VantoButtonStyle(const UIButtonStyles& kit, const UIColorConfig& colors, QObject* parent = nullptr)
        : QObject(parent), _kit(kit), _colors(colors) {}

    // A filled pill: `buttonColor` (the kit's primary by default), at alpha 100 while
    // disabled; white text of `fontSize`, medium weight; at least `width` × `height`.
    UIButtonStyle primaryStyle(std::optional<QColor> buttonColor = std::nullopt, double fontSize = 16, double height = 50,
                               double width = kFullWidth) const;
    // An outlined pill: transparent, the kit's primary text colour, a border in
    // `customColor` in every state, else the kit's border colour (muted while disabled).
    UIButtonStyle secondaryStyle(double fontSize, std::optional<QColor> customColor = std::nullopt, double height = 50,
                                 double width = kFullWidth) const;

    // For views; an undefined argument takes the default.
    Q_INVOKABLE QVariant primaryStyleValue(const QVariant& buttonColor = {}, const QVariant& fontSize = {},
                                           const QVariant& height = {}, const QVariant& width = {}) const;
    Q_INVOKABLE QVariant secondaryStyleValue(double fontSize, const QVariant& customColor = {}, const QVariant& height = {},
                                             const QVariant& width = {}) const;

private:
    const UIButtonStyles& _kit;
    const UIColorConfig& _colors;
};

struct VantoButtonStyleQml {
    Q_GADGET
    QML_FOREIGN(lumvale::VantoButtonStyle)
    QML_SINGLETON
    QML_NAMED_ELEMENT(VantoButtonStyle)

public:
    static VantoButtonStyle* create(QQmlEngine* engine, QJSEngine*) { return providedQmlSingleton<VantoButtonStyle>(engine); }
};

}  // namespace lumvale
