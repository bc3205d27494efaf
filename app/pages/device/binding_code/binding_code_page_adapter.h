#pragma once
// The glue between the binding-code screen, the keyboard and BindingCodeLogic: it owns
// the cells' coordinator, feeds it the logic's lock and the end of each submission,
// handles the paste shortcut, taps on cells and leaving the page. The screen makes one
// and it goes with the screen. It says when a submission left its code refused in the
// cells (`refused`); the view's row then takes the keyboard into them.
//
// Thread rule: UI thread only. After `dispose` (or destruction) nothing of it acts:
// a clipboard read that completes later is dropped. Not guaranteed: the clipboard's
// text is what the windowing system hands over at the time of the read.
#include "app/pages/device/binding_code/binding_code_input_coordinator.h"
#include "app/pages/device/binding_code/binding_code_logic.h"
#include "app/widgets/app_navigator.h"
#include "app/widgets/view_clock.h"
#include "base/async/future.h"
#include "base/async/lifetime.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace lumvale {

class ClipboardTextReader;

class BindingCodePageAdapter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(lumvale::BindingCodeLogic* logic READ logic WRITE setLogic NOTIFY readyChanged)
    Q_PROPERTY(lumvale::ViewClock* clock READ clock WRITE setClock NOTIFY readyChanged)
    Q_PROPERTY(lumvale::AppNavigator* navigator READ navigator WRITE setNavigator NOTIFY readyChanged)
    Q_PROPERTY(lumvale::BindingCodeInputCoordinator* coordinator READ coordinator NOTIFY readyChanged)
    // The last submission ended without a lock and left its full code in the cells.
    Q_PROPERTY(bool refused READ refused NOTIFY refusedChanged)

public:
    explicit BindingCodePageAdapter(QObject* parent = nullptr);
    ~BindingCodePageAdapter() override;

    // The screen's collaborators; the coordinator is made once the logic and the clock are set.
    BindingCodeLogic* logic() const { return _logic; }
    void setLogic(BindingCodeLogic* logic);
    ViewClock* clock() const { return _clock; }
    void setClock(ViewClock* clock);
    AppNavigator* navigator() const { return _navigator; }
    void setNavigator(AppNavigator* navigator);
    BindingCodeInputCoordinator* coordinator() const { return _coordinator.get(); }
    // Replaces the system clipboard (tests).
    void setClipboardReader(std::shared_ptr<ClipboardTextReader> reader) { _clipboard = std::move(reader); }

    // Starts the cells' paste detection and follows the lock; `mounted` says whether
    // the page still shows. The first selection comes after the first frame (`selectAfterFrame`).
    Q_INVOKABLE void initialize();
    Q_INVOKABLE void selectAfterFrame();
    Q_INVOKABLE bool handleInputKeyEvent(int index, int key, int modifiers);
    base::Future<void> handleKeyboardPasteShortcut();
    Q_INVOKABLE void handleInputBoxTap(int index);
    // The keyboard entered the cells' row at cell `index`: unless locked, that cell takes it.
    Q_INVOKABLE void handleKeyboardEntered(int index);
    bool refused() const { return _refused; }
    // Drops the cells' focus and, when the navigator can pop, closes the page with `result`.
    Q_INVOKABLE void handleExit(const QVariant& result = {});
    Q_INVOKABLE bool isCodeInputLocked() const { return _logic && _logic->isInputLocked(); }
    Q_INVOKABLE void dispose();

signals:
    void readyChanged();
    // The application's focus is to be dropped (the view keeps it off the cells).
    void focusDropped();
    void refusedChanged();

private:
    void build();
    void onLockChanged();
    void onSubmittingChanged();
    void setRefused(bool refused);

    QPointer<BindingCodeLogic> _logic;
    QPointer<ViewClock> _clock;
    QPointer<AppNavigator> _navigator;
    std::shared_ptr<ClipboardTextReader> _clipboard;
    std::unique_ptr<BindingCodeInputCoordinator> _coordinator;
    QMetaObject::Connection _lockSubscription;
    QMetaObject::Connection _submittingSubscription;
    bool _refused = false;
    bool _disposed = false;
    base::Lifetime _lifetime;
};

}  // namespace lumvale
