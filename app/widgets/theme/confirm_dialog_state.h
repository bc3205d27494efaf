#pragma once
// The controller of a dialog route that asks yes or no: it closes its route with true
// (confirm) or false (cancel), and calls no service; the asker acts on the answer.
#include "app/widgets/app_navigator.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace lumvale {

// Thread rule: UI thread. Only the first answer closes the route, on the next turn and
// only while it is the top route.
class ConfirmDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the screen that asks")

public:
    explicit ConfirmDialogState(AppNavigator& navigator, QObject* parent = nullptr)
        : QObject(parent), _navigator(navigator) {}

    Q_INVOKABLE void confirm() { close(true); }
    Q_INVOKABLE void cancel() { close(false); }

private:
    void close(bool confirmed);

    AppNavigator& _navigator;
    bool _closing = false;
};

}  // namespace lumvale
