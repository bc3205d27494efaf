/*
 * Joins the cells' coordinator to the controller in both directions. Logic and clock arrive
 * through setters, and once both are there build makes the coordinator, whose callbacks carry
 * typed text, selection and submissions to the logic. From initialize on, the logic's lock and
 * submission signals flow back, clearing, focusing or marking the cells. Taps, keys and pastes are
 * dropped while input is locked or after dispose, which ends the traffic.
 */
#include "app/pages/device/binding_code/binding_code_page_adapter.h"

#include "app/common/clipboard_text_reader.h"
#include "app/widgets/app_navigator.h"
#include "app/widgets/view_clock.h"
#include "base/async/combinators.h"

namespace lumvale {

BindingCodePageAdapter::BindingCodePageAdapter(QObject* parent)
    : QObject(parent), _clipboard(std::make_shared<SystemClipboardTextReader>()) {}

BindingCodePageAdapter::~BindingCodePageAdapter() { dispose(); }

void BindingCodePageAdapter::setLogic(BindingCodeLogic* logic) {
    // Fixed once the coordinator exists, because its callbacks are bound to the logic it was built
    // with.
    if (_logic == logic || _coordinator) return;
    _logic = logic;
    build();
    emit readyChanged();
}

void BindingCodePageAdapter::setClock(ViewClock* clock) {
    if (_clock == clock || _coordinator) return;
    _clock = clock;
    build();
    emit readyChanged();
}

void BindingCodePageAdapter::setNavigator(AppNavigator* navigator) {
    if (_navigator == navigator) return;
    _navigator = navigator;
    emit readyChanged();
}

void BindingCodePageAdapter::build() {
    // Both setters call this, so logic and clock may come in either order; the call that completes
    // the pair builds.
    if (!_logic || !_clock || _coordinator || _disposed) return;
    BindingCodeLogic* logic = _logic;
    _coordinator = std::make_unique<BindingCodeInputCoordinator>(
        _clock->clock(),
        BindingCodeInputCoordinator::Callbacks{
            .isInputLocked = [logic = QPointer(logic)] { return logic && logic->isInputLocked(); },
            .codeChanged = [logic = QPointer(logic)](const QString& code) {
                if (logic) logic->setBindingCode(code);
            },
            .selectedIndexChanged = [logic = QPointer(logic)](int index) {
                if (logic) logic->setSelectedIndex(index);
            },
            // The view follows the coordinator's own pasting flag.
            .pastingChanged = {},
            .submit = [logic = QPointer(logic)](const QString& code) {
                if (logic) logic->submitFromView(code);
            },
        });
}

void BindingCodePageAdapter::initialize() {
    // Without a coordinator nothing is connected, so logic and clock must be set before this call.
    // Call it once, as each run connects anew.
    if (!_coordinator || _disposed) return;
    _coordinator->initialize();
    _lockSubscription = connect(_logic, &BindingCodeLogic::lockSecondsRemainingChanged, this, [this] { onLockChanged(); });
    _submittingSubscription =
        connect(_logic, &BindingCodeLogic::isSubmittingChanged, this, [this] { onSubmittingChanged(); });
}

void BindingCodePageAdapter::onLockChanged() {
    if (_disposed || !_logic || !_coordinator) return;
    // Runs on each change of the seconds, so a lock empties and unfocuses the cells again at every
    // tick; reaching 0 gives the selection back.
    if (_logic->lockSecondsRemaining() == 0) {
        _coordinator->selectInputBox();
    } else {
        _coordinator->clearAllText();
        _coordinator->unfocusCodeInputs();
    }
}

// A submission that ended without a lock left its code in the cells (refused, or not
// sent): the code counts as refused until the next submission.
void BindingCodePageAdapter::onSubmittingChanged() {
    if (_disposed || !_logic || !_coordinator) return;
    // The logic lowers isSubmitting last, after any lock has set its seconds, so the lock test
    // already sees it. The start of a submission takes the mark away.
    setRefused(!_logic->isSubmitting() && !_logic->isInputLocked() &&
               _coordinator->fullText().size() == BindingCodeInputCoordinator::cellCount);
}

void BindingCodePageAdapter::setRefused(bool refused) {
    if (refused == _refused) return;
    _refused = refused;
    emit refusedChanged();
}

void BindingCodePageAdapter::selectAfterFrame() {
    if (_disposed || !_coordinator || isCodeInputLocked()) return;
    _coordinator->selectInputBox();
}

bool BindingCodePageAdapter::handleInputKeyEvent(int index, int key, int modifiers) {
    if (_disposed || !_coordinator) return false;
    const auto held = Qt::KeyboardModifiers(modifiers);
    // Either modifier will do, and further ones such as Shift do not prevent it. The key is
    // claimed before the clipboard has been read, even when a lock makes the paste do nothing.
    if (key == Qt::Key_V && (held & (Qt::ControlModifier | Qt::MetaModifier))) {
        base::spawn(handleKeyboardPasteShortcut());
        return true;
    }
    return _coordinator->handleInputKeyEvent(index, key);
}

base::Future<void> BindingCodePageAdapter::handleKeyboardPasteShortcut() {
    if (_disposed || isCodeInputLocked()) co_return;
    const base::LifetimeWatch alive = _lifetime.watch();
    // This copy keeps the reader alive through the wait, even if another reader is set or the
    // adapter goes.
    const std::shared_ptr<ClipboardTextReader> clipboard = _clipboard;
    const base::Future<QString> reading = clipboard->readText();
    const QString text = co_await reading;
    // The watch must be tested first: once the adapter is destroyed, _disposed can no longer be
    // read. The target cell is the one selected now, not when the key was pressed.
    if (!alive || _disposed || text.isEmpty() || !_coordinator || !_logic) co_return;
    _coordinator->handlePasteContent(text, _logic->selectedIndex());
}

void BindingCodePageAdapter::handleInputBoxTap(int index) {
    if (_disposed || !_coordinator || isCodeInputLocked()) return;
    // After a wrong code a tap on any cell starts over: the cells are emptied, the status returns
    // to normal and cell 0 takes the focus, whatever the index.
    if (_logic->inputStatus() == BindingCodeInputStatus::failed) {
        _coordinator->clearAllText();
        _logic->resetInputStatus();
        _coordinator->requestFocus(0);
        return;
    }
    _coordinator->requestFocus(index);
}

void BindingCodePageAdapter::handleKeyboardEntered(int index) {
    if (_disposed || !_coordinator || isCodeInputLocked()) return;
    // Unlike a tap, this leaves a failed code and its status in place.
    _coordinator->requestFocus(index);
}

void BindingCodePageAdapter::handleExit(const QVariant& result) {
    if (_coordinator) _coordinator->unfocusCodeInputs();
    emit focusDropped();
    if (_navigator && _navigator->canPop()) _navigator->pop(result);
}

void BindingCodePageAdapter::dispose() {
    if (_disposed) return;
    // Set before the coordinator is disposed, so whatever that sets off finds the adapter closed.
    // The object itself lives on until destruction, which keeps the view's pointer valid.
    _disposed = true;
    if (_coordinator) _coordinator->dispose();
    disconnect(_lockSubscription);
    disconnect(_submittingSubscription);
}

}  // namespace lumvale
