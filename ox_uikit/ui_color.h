/*
 * Defines the colours of the kit behind an abstract scheme, with one concrete scheme of fixed
 * values. C++ code such as the button styles reads the scheme directly; views read the same values
 * through a QObject that forwards to it and adds two constants. The QML wrapper at the end does
 * not build that object but returns the one the owner registered for the engine, so registration
 * must come before a view first uses it. The QObject holds the scheme by reference, so the scheme
 * must live longer.
 */
#pragma once
// The kit's colour scheme, independent of the application's theme.
#include "ox_uikit/qml_singleton.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace lumvale {

// `color` with its alpha set (not multiplied) to `alpha`: the alpha byte is
// alpha × 255 rounded half away from zero (0.45 gives 0x73, 0.9 gives 0xE6).
QColor colorWithAlpha(QRgb color, double alpha);

// A colour scheme of the kit. Implementations answer from any thread; values are fixed.
class UIColorConfig {
public:
    // Lets a scheme be deleted through a pointer to this base.
    virtual ~UIColorConfig() = default;
    // Text of a main-style button and background of the primary one at rest.
    virtual QColor primary() const = 0;
    virtual QColor primaryText() const = 0;
    virtual QColor secondaryText() const = 0;
    virtual QColor hint() const = 0;
    // Rows use it at rest when no colour is given.
    virtual QColor itemBg() const = 0;
    // Default background of a hovered row.
    virtual QColor mainBg() const = 0;
    virtual QColor boder() const = 0;
    virtual QColor shadow() const = 0;
    virtual QColor successFont() const = 0;
    virtual QColor successBg() const = 0;
    virtual QColor warningFont() const = 0;
    virtual QColor dangerFont() const = 0;
    virtual QColor labelIcon() const = 0;
    // Background of a pressed row, or of a selected one that is not disabled.
    virtual QColor primaryBgActive() const = 0;
    // Despite the name, the primary button uses it as its pressed background.
    virtual QColor primaryFontActive() const = 0;
    // Serves twice: as the main style's text colour when pressed or disabled, and as the primary
    // button's disabled background.
    virtual QColor primaryFontDisable() const = 0;
};

// The kit's one scheme: a teal accent (0xFF36A6B3) on light backgrounds.
class UIColorDefaultConfig : public UIColorConfig {
public:
    // fromRgba reads the value as 0xAARRGGBB, so the leading FF makes it opaque.
    QColor primary() const override { return QColor::fromRgba(0xFF36A6B3); }
    // 0.88 × 255 is 224.4, which rounds to the alpha byte 0xE0.
    QColor primaryText() const override { return colorWithAlpha(0xFF000000, 0.88); }
    // 0.65 × 255 is 165.75, which rounds up to 166, or 0xA6.
    QColor secondaryText() const override { return colorWithAlpha(0xFF000000, 0.65); }
    QColor hint() const override { return colorWithAlpha(0xFF000000, 0.25); }
    QColor itemBg() const override { return QColor::fromRgba(0xFFFFFFFF); }
    QColor mainBg() const override { return QColor::fromRgba(0xFFF5F5F5); }
    QColor boder() const override { return QColor::fromRgba(0xFFEAEAEA); }
    // The alpha replaces the FF of the literal: 0.4 × 255 is 102, or 0x66.
    QColor shadow() const override { return colorWithAlpha(0xFFEAEAEA, 0.4); }
    QColor successFont() const override { return QColor::fromRgba(0xFF00C8B5); }
    QColor successBg() const override { return QColor::fromRgba(0xFFE6FFF8); }
    QColor warningFont() const override { return QColor::fromRgba(0xFFF5A623); }
    QColor dangerFont() const override { return QColor::fromRgba(0xFFE04C7E); }
    QColor labelIcon() const override { return colorWithAlpha(0xFF000000, 0.45); }
    QColor primaryBgActive() const override { return QColor::fromRgba(0xFFE4F2F1); }
    QColor primaryFontActive() const override { return QColor::fromRgba(0xFF145866); }
    QColor primaryFontDisable() const override { return QColor::fromRgba(0xFFD8E6E5); }
};

// The kit's colours for views: the scheme's values under their names, plus the fixed
// `transparent` and `white`. Thread rule: UI thread (it is a QObject); the values never change.
class UIColor : public QObject {
    Q_OBJECT
    Q_PROPERTY(QColor primary READ primary CONSTANT)
    Q_PROPERTY(QColor primaryText READ primaryText CONSTANT)
    Q_PROPERTY(QColor secondaryText READ secondaryText CONSTANT)
    Q_PROPERTY(QColor hint READ hint CONSTANT)
    Q_PROPERTY(QColor itemBg READ itemBg CONSTANT)
    Q_PROPERTY(QColor mainBg READ mainBg CONSTANT)
    Q_PROPERTY(QColor boder READ boder CONSTANT)
    Q_PROPERTY(QColor shadow READ shadow CONSTANT)
    Q_PROPERTY(QColor successFont READ successFont CONSTANT)
    Q_PROPERTY(QColor successBg READ successBg CONSTANT)
    Q_PROPERTY(QColor warningFont READ warningFont CONSTANT)
    Q_PROPERTY(QColor dangerFont READ dangerFont CONSTANT)
    Q_PROPERTY(QColor labelIcon READ labelIcon CONSTANT)
    Q_PROPERTY(QColor primaryBgActive READ primaryBgActive CONSTANT)
    Q_PROPERTY(QColor primaryFontActive READ primaryFontActive CONSTANT)
    Q_PROPERTY(QColor primaryFontDisable READ primaryFontDisable CONSTANT)
    Q_PROPERTY(QColor transparent READ transparent CONSTANT)
    Q_PROPERTY(QColor white READ white CONSTANT)

public:
    explicit UIColor(const UIColorConfig& config, QObject* parent = nullptr) : QObject(parent), _config(config) {}

    const UIColorConfig& config() const { return _config; }

    // These properties are CONSTANT, so bindings get no change signal; a scheme has to return the
    // same value on every call.
    QColor primary() const { return _config.primary(); }
    QColor primaryText() const { return _config.primaryText(); }
    QColor secondaryText() const { return _config.secondaryText(); }
    QColor hint() const { return _config.hint(); }
    QColor itemBg() const { return _config.itemBg(); }
    QColor mainBg() const { return _config.mainBg(); }
    QColor boder() const { return _config.boder(); }
    QColor shadow() const { return _config.shadow(); }
    QColor successFont() const { return _config.successFont(); }
    QColor successBg() const { return _config.successBg(); }
    QColor warningFont() const { return _config.warningFont(); }
    QColor dangerFont() const { return _config.dangerFont(); }
    QColor labelIcon() const { return _config.labelIcon(); }
    QColor primaryBgActive() const { return _config.primaryBgActive(); }
    QColor primaryFontActive() const { return _config.primaryFontActive(); }
    QColor primaryFontDisable() const { return _config.primaryFontDisable(); }
    // The QColor(QRgb) constructor ignores alpha and would give opaque black here.
    static QColor transparent() { return QColor::fromRgba(0x00000000); }
    static QColor white() { return QColor::fromRgba(0xFFFFFFFF); }

private:
    const UIColorConfig& _config;
};

// UIColor has no default constructor, so the engine obtains the singleton through create.
struct UIColorQml {
    Q_GADGET
    QML_FOREIGN(lumvale::UIColor)
    QML_SINGLETON
    QML_NAMED_ELEMENT(UIColor)

public:
    static UIColor* create(QQmlEngine* engine, QJSEngine*) { return providedQmlSingleton<UIColor>(engine); }
};

}  // namespace lumvale
