/*
 * Serves fixed colours from static getters, so C++ code can call them without an instance. QML
 * reaches the same getters as properties of a singleton, whose one job beyond that is to emit
 * `changed`. Every property names that signal as its NOTIFY, so a single emission makes all
 * bindings on these colours evaluate again. The instance holds no colour state; the constructor
 * ties the signal to the theme controller, and the struct at the end registers the class with QML.
 */
#pragma once
// The application's named colours. Each is the same in every theme mode, yet a view
// that reads one is re-evaluated when the mode changes, so a view built on them follows
// the theme.
#include "ox_uikit/qml_singleton.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace lumvale {

// A forward declaration is enough here because the constructor takes only a reference;
// base_color.cpp includes the full type for the connection.
class ThemeController;

// Thread rule: UI thread. QML property names start lower-case, so `CircleGray1` reads
// as `circleGray1` in views.
class BaseColor : public QObject {
    Q_OBJECT
    // The seven named colours of the texts and inputs.
    Q_PROPERTY(QColor blactText READ blactText NOTIFY changed)
    Q_PROPERTY(QColor blactText90 READ blactText90 NOTIFY changed)
    Q_PROPERTY(QColor blactSubText65 READ blactSubText65 NOTIFY changed)
    Q_PROPERTY(QColor blactSubText READ blactSubText NOTIFY changed)
    Q_PROPERTY(QColor circleGray1 READ CircleGray1 NOTIFY changed)
    Q_PROPERTY(QColor inputCodeCoclor READ inputCodeCoclor NOTIFY changed)
    Q_PROPERTY(QColor alertText READ alertText NOTIFY changed)
    // Further fixed colours of the screens.
    Q_PROPERTY(QColor primary READ primary NOTIFY changed)
    Q_PROPERTY(QColor error READ error NOTIFY changed)
    Q_PROPERTY(QColor primaryTint READ primaryTint NOTIFY changed)
    Q_PROPERTY(QColor lightGrey READ lightGrey NOTIFY changed)
    Q_PROPERTY(QColor pageBackground READ pageBackground NOTIFY changed)
    Q_PROPERTY(QColor pageBackgroundCool READ pageBackgroundCool NOTIFY changed)
    Q_PROPERTY(QColor divider READ divider NOTIFY changed)
    Q_PROPERTY(QColor darkText READ darkText NOTIFY changed)
    Q_PROPERTY(QColor errorTint READ errorTint NOTIFY changed)
    Q_PROPERTY(QColor warning READ warning NOTIFY changed)
    Q_PROPERTY(QColor disabledGrey READ disabledGrey NOTIFY changed)
    Q_PROPERTY(QColor primaryPale READ primaryPale NOTIFY changed)
    Q_PROPERTY(QColor scrim READ scrim NOTIFY changed)
    Q_PROPERTY(QColor success READ success NOTIFY changed)
    Q_PROPERTY(QColor lineGrey READ lineGrey NOTIFY changed)
    Q_PROPERTY(QColor greyText READ greyText NOTIFY changed)
    Q_PROPERTY(QColor paleGrey READ paleGrey NOTIFY changed)
    Q_PROPERTY(QColor warningTint READ warningTint NOTIFY changed)
    Q_PROPERTY(QColor silver READ silver NOTIFY changed)
    Q_PROPERTY(QColor primary45 READ primary45 NOTIFY changed)
    Q_PROPERTY(QColor primary18 READ primary18 NOTIFY changed)
    Q_PROPERTY(QColor primary06 READ primary06 NOTIFY changed)

public:
    // The controller is used only to connect its signal and is not kept, so this object holds no
    // reference that could outlive it.
    explicit BaseColor(const ThemeController& theme, QObject* parent = nullptr);

    // These take an alpha as a fraction and are defined in base_color.cpp, which keeps the
    // ox_uikit colour helper out of this header.
    static QColor blactText();
    // A second name for blactText, so a change to that colour changes both.
    static QColor blactText90() { return blactText(); }
    static QColor blactSubText65();
    static QColor blactSubText();
    static QColor CircleGray1();
    static QColor inputCodeCoclor();
    static QColor alertText();

    // The literals are 0xAARRGGBB. The value 5271EC is also written out in AppTheme::build and in
    // primary45, primary18 and primary06, so a new primary colour must be changed in each place.
    static QColor primary() { return QColor::fromRgba(0xFF5271EC); }
    // The same value as AppTheme's error colour, written separately there.
    static QColor error() { return QColor::fromRgba(0xFFE04C7E); }
    static QColor primaryTint() { return QColor::fromRgba(0xFFF1F3FE); }
    static QColor lightGrey() { return QColor::fromRgba(0xFFEEEEF0); }
    // Equal to AppTheme's scaffoldBackground, so pages painted with it match the palette's window
    // colour.
    static QColor pageBackground() { return QColor::fromRgba(0xFFF5FAFD); }
    static QColor pageBackgroundCool() { return QColor::fromRgba(0xFFF4F9FD); }
    static QColor divider() { return QColor::fromRgba(0xFFE3E3E3); }
    static QColor darkText() { return QColor::fromRgba(0xFF383C40); }
    static QColor errorTint() { return QColor::fromRgba(0xFFFFF0F2); }
    static QColor warning() { return QColor::fromRgba(0xFFF5A623); }
    static QColor disabledGrey() { return QColor::fromRgba(0xFFE0E1E5); }
    static QColor primaryPale() { return QColor::fromRgba(0xFFE8EEFD); }
    // The one literal in this group that is not opaque: alpha 0x4D is 77 of 255, about 30 percent
    // black.
    static QColor scrim() { return QColor::fromRgba(0x4D000000); }
    static QColor success() { return QColor::fromRgba(0xFF00C8B5); }
    static QColor lineGrey() { return QColor::fromRgba(0xFFE7E8EB); }
    static QColor greyText() { return QColor::fromRgba(0xFF555557); }
    static QColor paleGrey() { return QColor::fromRgba(0xFFF0F0F0); }
    static QColor warningTint() { return QColor::fromRgba(0xFFFFFCF0); }
    static QColor silver() { return QColor::fromRgba(0xFFBFBFBF); }
    // The primary colour at alpha 0.45, 0.18 and 0.06 for the three getters from here on.
    static QColor primary45();
    static QColor primary18();
    static QColor primary06();

signals:
    // The theme mode changed: every colour is read again.
    void changed();
};

// Registers BaseColor on its behalf. BaseColor has no default constructor, since it needs a
// ThemeController, so the QML engine cannot build it alone and uses `create` instead.
struct BaseColorQml {
    Q_GADGET
    QML_FOREIGN(lumvale::BaseColor)
    QML_SINGLETON
    QML_NAMED_ELEMENT(BaseColor)

public:
    // Called by the QML engine when the singleton is first needed; it fetches the instance for
    // that engine and constructs nothing itself.
    static BaseColor* create(QQmlEngine* engine, QJSEngine*) { return providedQmlSingleton<BaseColor>(engine); }
};

}  // namespace lumvale
