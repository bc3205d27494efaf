#pragma once
// The lifecycle source of the running application: Qt's application state and the main
// window's visibility.
#include "app/widgets/app_lifecycle.h"

#include <QPointer>
#include <QWindow>

namespace lumvale {

// Thread rule: UI thread. A destroyed window reads as not shown.
class WindowLifecycleSource : public LifecycleSource {
    Q_OBJECT

public:
    explicit WindowLifecycleSource(QWindow& window, QObject* parent = nullptr);
    bool active() const override;
    bool windowShown() const override;

private:
    QPointer<QWindow> _window;
};

}  // namespace lumvale
