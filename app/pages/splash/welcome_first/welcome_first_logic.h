#pragma once
// The welcome screen's controller: its one action leads to the hub in code-entry mode
// on a fresh stack, so the user cannot go back to the welcome screen.
#include "ox_uikit/ui_button_styles.h"

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace lumvale {

class AppRouter;

// Thread rule: UI thread. Holds no state; deleted with its route.
class WelcomeFirstLogic : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
    // The ready button's look: 311 × 48, 0xFF5271EC, radius 14, its label 16/700 in 0xFFF5FAFD, in both themes.
    Q_PROPERTY(QVariant readyButtonStyle READ readyButtonStyle CONSTANT)

public:
    WelcomeFirstLogic(AppRouter& router, const UIButtonStyles& kit, QObject* parent = nullptr)
        : QObject(parent), _router(router), _kit(kit) {}

    QVariant readyButtonStyle() const;
    // Removes every route and opens the hub in code-entry mode, on the next turn: the
    // caller is this route's view, which goes with it.
    Q_INVOKABLE void ready();

private:
    AppRouter& _router;
    const UIButtonStyles& _kit;
};

}  // namespace lumvale
