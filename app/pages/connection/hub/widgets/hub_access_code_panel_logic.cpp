/*
 * Turns edits, keys, pastes and codes from outside into one character per cell, and hands the
 * joined code to the host as the typed code. A complete code leaves through submitRequested. In
 * the other direction the host's statuses lock the input, clear the cells and move the focus. Much
 * of the work waits for a frame, an event or a timer, and such tasks check the lock or the cells
 * again when they run, because either may have changed. Notifications from the host take effect
 * only after componentComplete.
 */
#include "app/pages/connection/hub/widgets/hub_access_code_panel_logic.h"

#include "app/pages/connection/clipboard_access_code/clipboard_access_code_invitation.h"
#include "app/utils/lumvale_code.h"
#include "app/widgets/after_next_frame.h"
#include "base/async/combinators.h"

#include <QMetaObject>
#include <QQuickWindow>

#include <algorithm>
#include <utility>

namespace lumvale {

namespace {

bool isValidCell(int cell) { return cell >= 0 && cell < HubAccessCodePanelLogic::kCellCount; }

// The statuses that end a code's check without a lock and leave the code in the cells.
bool isRefusal(ChatCodeStatus status) {
    return status == ChatCodeStatus::failed || status == ChatCodeStatus::networkError ||
           status == ChatCodeStatus::serviceUnavailable || status == ChatCodeStatus::invalidTimestamp;
}

// Clears the flag however the fill ends.
struct FillGuard {
    // A flag left set would make textEdited and _fillCodeFrom ignore all later input, so it is
    // cleared on exceptions too.
    std::function<void()> done;
    ~FillGuard() { done(); }
};

}  // namespace

HubAccessCodePanelLogic::~HubAccessCodePanelLogic() {
    // The timers' callbacks also hold a QPointer, so one that still runs finds the panel gone and
    // does nothing.
    _pasteTimer.cancel();
    _autoSubmitTimer.cancel();
}

void HubAccessCodePanelLogic::setHost(QObject* host) {
    if (host == _hostObject) return;
    if (_hostObject) disconnect(_hostObject, nullptr, this, nullptr);
    _hostObject = host;
    // An object that does not implement HubAccessCodeHost gives null here and gets no connections.
    _host = dynamic_cast<HubAccessCodeHost*>(host);
    if (_host) {
        // The host's notifications by name: the controller and the tests' stand-ins
        // declare the same signals.
        connect(host, SIGNAL(uiStateChanged()), this, SLOT(onUiStateChanged()));
        for (const char* changed : {SIGNAL(incomingAccessCodeChanged()), SIGNAL(typedAccessCodeChanged()),
                                    SIGNAL(focusedCodeCellChanged()), SIGNAL(isAddingNetworkChanged()),
                                    SIGNAL(isNetworkOperationRunningChanged()), SIGNAL(countdownSecondsChanged())}) {
            connect(host, changed, this, SLOT(onHostChanged()));
        }
        // This signal reaches two slots: onHostChanged, connected above, refreshes what the view
        // reads, and this one moves the focus.
        connect(host, SIGNAL(focusedCodeCellChanged()), this, SLOT(onHostFocusedCellChanged()));
    }
    emit hostChanged();
    _stateChanged();
}

// ---- What the view reads ----

bool HubAccessCodePanelLogic::isInputLocked() const {
    const HubAccessCodeHost* host = hub();
    // No host counts as locked. textEdited, tapped and _fillCodeFrom rely on this: once the lock
    // test has passed they use hub() without a null check.
    if (!host) return true;
    const ChatCodeStatus status = host->chatStatus();
    return host->isNetworkOperationRunning() || host->isAccessCodeLocked() || status == ChatCodeStatus::rateLimited ||
           status == ChatCodeStatus::verifying;
}

bool HubAccessCodePanelLogic::isRejected() const {
    const HubAccessCodeHost* host = hub();
    // Not the same set as isRefusal: rateLimited is rejected but no refusal, networkError is a
    // refusal but not rejected, and failed is both.
    return host && (host->chatStatus() == ChatCodeStatus::failed || host->chatStatus() == ChatCodeStatus::rateLimited);
}

bool HubAccessCodePanelLogic::_codeRefused() const {
    const HubAccessCodeHost* host = hub();
    return host && isRefusal(host->chatStatus()) && isInputPage();
}

void HubAccessCodePanelLogic::_stateChanged() {
    emit stateChanged();
    const bool refused = _codeRefused();
    // refusedChanged reports only transitions: networkError directly after failed keeps the flag
    // true and emits nothing, while stateChanged has already gone out.
    if (refused == _refused) return;
    _refused = refused;
    emit refusedChanged();
}

bool HubAccessCodePanelLogic::isComplete() const {
    const HubAccessCodeHost* host = hub();
    // Counts the host's copy and not the cells, so a change to the cells shows here only after
    // setTypedAccessCode.
    return host && host->typedAccessCode().size() == kCellCount;
}

bool HubAccessCodePanelLogic::isAlreadyInNetwork() const {
    const HubAccessCodeHost* host = hub();
    return host && host->chatStatus() == ChatCodeStatus::alreadyInNetwork;
}

HubAccessCodeTip HubAccessCodePanelLogic::tip() const {
    const HubAccessCodeHost* host = hub();
    return hubAccessCodeTip(host ? host->chatStatus() : ChatCodeStatus::normal, _embedded);
}

bool HubAccessCodePanelLogic::isInputPage() const {
    const HubAccessCodeHost* host = hub();
    // Inside the sheet the panel is an input page whatever page the host shows.
    return _embedded || (host && host->pageStatus() == PageStatus::inputCode);
}

QString HubAccessCodePanelLogic::fullText() const {
    QString joined;
    // Empty cells vanish in the join: A, empty, 7 gives "A7". The length therefore tells how many
    // characters there are, not where the gaps lie.
    for (const QString& cell : _cells) joined += cell;
    return normalizeLumvaleAccessCode(joined);
}

bool HubAccessCodePanelLogic::isCellEmpty(int cell) const { return normalizeLumvaleAccessCode(_cells[cell]).isEmpty(); }

int HubAccessCodePanelLogic::firstEmptyCell() const {
    for (int cell = 0; cell < kCellCount; ++cell) {
        if (isCellEmpty(cell)) return cell;
    }
    return -1;
}

// Looks to the right first and then wraps to the first gap of the row. With cells 0 and 2 empty,
// cell 1 leads to 2 and cell 2 leads to 0; a full row gives -1.
int HubAccessCodePanelLogic::preferredEmptyCellAfter(int cell) const {
    for (int next = cell + 1; next < kCellCount; ++next) {
        if (isCellEmpty(next)) return next;
    }
    return firstEmptyCell();
}

// The nearest filled cell to the left, else the direct neighbour. With cell 0 filled and cell 1
// empty, cell 2 leads to 0. Cell 0 itself gives -1, which callers must rule out before using it as
// an index.
int HubAccessCodePanelLogic::previousDeletionTarget(int cell) const {
    for (int previous = cell - 1; previous >= 0; --previous) {
        if (!isCellEmpty(previous)) return previous;
    }
    return cell - 1;
}

// ---- Small steps ----

void HubAccessCodePanelLogic::setCell(int cell, const QString& text) { _cells[cell] = text; }

void HubAccessCodePanelLogic::setFocusedCell(int cell) {
    _focusedCell = cell;
    // Also for the same cell: the view puts the caret at the end again.
    emit focusedCellChanged();
}

void HubAccessCodePanelLogic::setFillInProgress(bool filling) {
    if (filling == _fillInProgress) return;
    _fillInProgress = filling;
    emit fillInProgressChanged();
}

void HubAccessCodePanelLogic::afterNextFrame(std::function<void()> task) {
    // Tasks may capture a plain this, because the QPointer drops them when the panel is destroyed
    // before the frame ends.
    const QPointer<HubAccessCodePanelLogic> self(this);
    runAfterNextFrame(_view ? _view->window() : nullptr, [self, task = std::move(task)] {
        if (self) task();
    });
}

void HubAccessCodePanelLogic::afterCurrentEvent(std::function<void()> task) {
    // Queued with this as context, so the task runs after the current handler has returned and is
    // discarded if the panel is destroyed first.
    QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
}

void HubAccessCodePanelLogic::_requestFocus(int cell) {
    // A request during a lock takes the focus away instead of leaving it where it was.
    if (isInputLocked()) {
        _unfocusCodeInputs();
        return;
    }
    if (!isValidCell(cell)) return;
    // The view's row takes the keyboard for the cell, or holds it while a cover has it.
    setFocusedCell(cell);
    // The host is told last. Its focusedCodeCellChanged then finds _focusedCell already equal, and
    // onHostFocusedCellChanged schedules no second refocus.
    if (HubAccessCodeHost* host = hub()) host->setFocusedCodeCell(cell);
}

void HubAccessCodePanelLogic::_unfocusCodeInputs() {
    setFocusedCell(-1);
    if (HubAccessCodeHost* host = hub()) host->setFocusedCodeCell(kNoFocusedCell);
}

void HubAccessCodePanelLogic::_restoreFirstCodeInputFocus() {
    // The mark must be set first, because the deferred task focuses whatever cell the host marks.
    // If setting it has already scheduled that task, the call below is absorbed by
    // _markedFocusPending.
    if (HubAccessCodeHost* host = hub()) host->setFocusedCodeCell(0);
    _focusMarkedCellAfterFrame();
}

// One refocus pending at a time; it focuses the cell the host marks by then.
void HubAccessCodePanelLogic::_focusMarkedCellAfterFrame() {
    if (std::exchange(_markedFocusPending, true)) return;
    afterNextFrame([this] {
        // Cleared before the checks, so an attempt that the lock turns down does not block later
        // ones.
        _markedFocusPending = false;
        const HubAccessCodeHost* host = hub();
        if (host && isInputPage() && !isInputLocked()) _requestFocus(host->focusedCodeCell());
    });
}

void HubAccessCodePanelLogic::_clearAllTextLocal() {
    if (HubAccessCodeHost* host = hub()) host->setTypedAccessCode(QString());
    _cells.fill(QString());
    emit cellsChanged();
}

void HubAccessCodePanelLogic::_syncCodeAfterDeletion() {
    HubAccessCodeHost* host = hub();
    if (!host) return;
    const QString full = fullText();
    host->setTypedAccessCode(full);
    // A shortened code is no longer the one the status speaks of, so the message goes; a code
    // still at full length keeps it.
    if (full.size() < kCellCount) host->setChatStatusNormal();
}

// ---- Edits, keys and taps ----

void HubAccessCodePanelLogic::textEdited(int cell, const QString& text) {
    if (!isValidCell(cell) || _fillInProgress || isInputLocked()) return;
    // The raw text is tested first, since normalising would leave only a run of characters in
    // which the invitation can no longer be told from a code.
    if (ClipboardAccessCodeInvitation::tryParse(text)) {
        // cellTextChanged may have set a delayed spread for this same text, which would fill the
        // cells a second time.
        _pasteTimer.cancel();
        _fillCodeFrom(cell, text);
    } else if (!text.isEmpty()) {
        const QString normalized = normalizeLumvaleAccessCode(text);
        if (normalized.isEmpty()) {
            setCell(cell, QString());
        } else if (normalized.size() == 1) {
            setCell(cell, normalized);
            const QString full = fullText();
            hub()->setTypedAccessCode(full);
            if (full.size() == kCellCount) {
                // Done by hand instead of through _unfocusCodeInputs, because the host's mark must
                // be kSubmittedCell here. The early return also skips the cellsChanged at the end,
                // hence the one below.
                setFocusedCell(-1);
                hub()->setFocusedCodeCell(kSubmittedCell);
                emit cellsChanged();
                _submitCodeWithPermissionCheck(full);
                return;
            }
            _requestFocus(preferredEmptyCellAfter(cell));
        } else {
            _pasteTimer.cancel();
            _fillCodeFrom(cell, normalized);
        }
    } else {
        setCell(cell, QString());
        // The step back waits until the event is over and is dropped if the cell holds a character
        // again by then. From cell 0 the target is -1, so the focus stays and only the typed code
        // is updated.
        afterCurrentEvent([this, cell] {
            if (_fillInProgress || isInputLocked() || !isCellEmpty(cell)) return;
            const int target = previousDeletionTarget(cell);
            if (target >= 0) _requestFocus(target);
            _syncCodeAfterDeletion();
        });
    }
    // The editor may hold more than its cell now (several characters, a rejected one).
    emit cellsChanged();
}

void HubAccessCodePanelLogic::cellTextChanged(int cell, const QString& text) {
    if (!isValidCell(cell)) return;
    _editorTexts[cell] = text;
    // A second way in for a paste: two or more code characters in one editor are spread after
    // kPasteDelay unless textEdited deals with them first. Without a clock there is no such retry.
    if (_fillInProgress || normalizeLumvaleAccessCode(text).size() < 2 || !_clock) return;
    _pasteTimer = _clock->clock().oneShot(kPasteDelay, [self = QPointer(this), cell] {
        if (!self || self->_fillInProgress || self->isInputLocked()) return;
        // Only a text the change handler left alone is still there to spread.
        const QString text = self->_editorTexts[cell];
        if (normalizeLumvaleAccessCode(text).size() >= 2) self->_fillCodeFrom(cell, text);
    });
}

bool HubAccessCodePanelLogic::keyPressed(int cell, int key, int modifiers) {
    // True means handled, so a locked row swallows every key.
    if (isInputLocked()) return true;
    if (!isValidCell(cell)) return false;
    if (key == Qt::Key_V && (modifiers & (Qt::ControlModifier | Qt::MetaModifier))) {
        _handleKeyboardPasteShortcut(cell);
        return true;
    }
    if (key != Qt::Key_Backspace) return false;
    // In a filled cell Backspace is left to the editor and comes back through textEdited. Only an
    // empty cell after the first needs help, as its editor has nothing to delete.
    if (cell == 0 || !isCellEmpty(cell)) return false;
    const int target = previousDeletionTarget(cell);
    // The target is fixed at the key press. With A in cell 0 and cell 1 empty, Backspace in cell 1
    // empties cell 0 and focuses it.
    afterNextFrame([this, target] {
        setCell(target, QString());
        emit cellsChanged();
        _syncCodeAfterDeletion();
        _requestFocus(target);
    });
    return true;
}

void HubAccessCodePanelLogic::tapped(int cell) {
    if (isInputLocked() || _tapReset) return;
    if (hub()->chatStatus() == ChatCodeStatus::failed) {
        // After a failed code any tap starts over at cell 0. The status is normal again at once,
        // so a further tap in the same frame would pull the focus to its own cell; the flag holds
        // it off.
        _tapReset = true;
        _clearAllTextLocal();
        hub()->setChatStatusNormal();
        _requestFocus(0);
        afterNextFrame([this] { _tapReset = false; });
        return;
    }
    _requestFocus(cell);
}

void HubAccessCodePanelLogic::keyboardEntered(int cell) {
    if (!isInputPage() || isInputLocked()) return;
    _requestFocus(cell);
}

void HubAccessCodePanelLogic::clearAccessCodeErrorForOtherAction() {
    _unfocusCodeInputs();
    HubAccessCodeHost* host = hub();
    // Only failed is reset; a lock or another refusal stays visible.
    if (host && host->chatStatus() == ChatCodeStatus::failed) host->setChatStatusNormal();
}

void HubAccessCodePanelLogic::cancelAddNetwork() {
    if (HubAccessCodeHost* host = hub()) host->cancelAddNetwork();
}

void HubAccessCodePanelLogic::resumeExistingNetwork() {
    if (HubAccessCodeHost* host = hub()) base::spawn(host->resumeExistingNetwork());
}

void HubAccessCodePanelLogic::confirmLeaveExistingNetwork() {
    if (HubAccessCodeHost* host = hub()) host->confirmLeaveExistingNetwork();
}

QString HubAccessCodePanelLogic::formattedTime() const {
    const HubAccessCodeHost* host = hub();
    return host ? host->formattedTime() : QString();
}

// ---- Pasting and filling ----

void HubAccessCodePanelLogic::_handleKeyboardPasteShortcut(int cell) {
    if (isInputLocked() || _fillInProgress || !_clipboard) return;
    base::spawn(_readClipboardAndPaste(cell));
}

base::Future<void> HubAccessCodePanelLogic::_readClipboardAndPaste(int cell) {
    const QPointer<HubAccessCodePanelLogic> self(this);
    const base::Future<QString> read = _clipboard->reader().readText();
    const QString text = co_await read;
    // The panel may be destroyed while the clipboard is read, so self is tested before any member
    // is touched.
    if (!self || text.isEmpty()) co_return;
    afterNextFrame([this, cell, text] {
        // The lock may have come during the read or the frame. A single character is ignored as a
        // paste.
        if (isInputLocked() || text.size() < 2) return;
        _handlePasteContent(cell, text);
    });
}

void HubAccessCodePanelLogic::_handlePasteContent(int cell, const QString& text) { _fillCodeFrom(cell, text); }

void HubAccessCodePanelLogic::_fillCodeFrom(int cell, const QString& text) {
    if (_fillInProgress || isInputLocked()) return;
    const std::optional<ClipboardAccessCodeInvitation> invitation = ClipboardAccessCodeInvitation::tryParse(text);
    const QString code = invitation ? invitation->code() : normalizeLumvaleAccessCode(text);
    // An invitation brings a whole code and fills from the first cell; plain text spreads from the
    // cell it was put into.
    const int start = invitation ? 0 : cell;
    if (code.isEmpty()) return;

    setFillInProgress(true);
    // Declared after the flag is set and destroyed on return, so the flag also covers the
    // notifications and focus changes below.
    const FillGuard guard{[this] { setFillInProgress(false); }};
    // Characters beyond the row are dropped: five of them starting at the second-last cell write
    // two.
    const int written = std::min<int>(static_cast<int>(code.size()), kCellCount - start);
    for (int i = 0; i < written; ++i) setCell(start + i, code.mid(i, 1));
    emit cellsChanged();
    const QString full = fullText();
    hub()->setTypedAccessCode(full);
    if (full.size() == kCellCount) {
        _unfocusCodeInputs();
        // A filled row is submitted only after kAutoSubmitDelay, and not if input is locked by
        // then. Without a clock the code stays in the cells unsubmitted.
        if (_clock) {
            _autoSubmitTimer = _clock->clock().oneShot(kAutoSubmitDelay, [self = QPointer(this), full] {
                if (self && !self->isInputLocked()) self->_autoSubmitCode(full);
            });
        }
    } else {
        // The last cell written: three characters from cell 1 end at cell 3, and the search for a
        // gap goes on from there. The cap covers text that ran past the row.
        const int last = std::min(start + static_cast<int>(code.size()) - 1, kCellCount - 1);
        _requestFocus(preferredEmptyCellAfter(last));
    }
}

void HubAccessCodePanelLogic::_autoSubmitCode(const QString& code) {
    const QString normalized = normalizeLumvaleAccessCode(code);
    if (normalized.size() != kCellCount || isInputLocked()) return;
    // Set again because the host's typed code may have changed during the delay.
    hub()->setTypedAccessCode(normalized);
    hub()->setFocusedCodeCell(kSubmittedCell);
    _submitCodeWithPermissionCheck(normalized);
}

void HubAccessCodePanelLogic::_submitCodeWithPermissionCheck(const QString& code) {
    // Only announces the code; any check before it is sent is left to the signal's receiver.
    emit submitRequested(normalizeLumvaleAccessCode(code));
}

// ---- Codes from outside ----

void HubAccessCodePanelLogic::_applyScannedAccessCode(const QString& code) {
    HubAccessCodeHost* host = hub();
    if (!host || host->syncAccessCodeLock() || isInputLocked()) return;
    const QString normalized = normalizeLumvaleAccessCode(code);
    // A code of the wrong length leaves the cells as they are and only puts the focus on the first
    // one.
    if (normalized.size() != kCellCount) {
        _requestFocus(0);
        return;
    }
    _clearAllTextLocal();
    for (int cell = 0; cell < kCellCount; ++cell) setCell(cell, normalized.mid(cell, 1));
    emit cellsChanged();
    // Every cell is filled now, so this submits at once, without the delay that follows a paste.
    _focusFirstEmptyOrSubmit();
}

void HubAccessCodePanelLogic::_focusFirstEmptyOrSubmit() {
    const QString full = fullText();
    hub()->setTypedAccessCode(full);
    const int empty = firstEmptyCell();
    if (empty < 0 && full.size() == kCellCount) {
        _unfocusCodeInputs();
        _submitCodeWithPermissionCheck(full);
        return;
    }
    // With no gap to fill the focus goes to the last cell.
    _requestFocus(empty >= 0 ? empty : kCellCount - 1);
}

void HubAccessCodePanelLogic::_scheduleIncomingAccessCode() {
    const HubAccessCodeHost* host = hub();
    if (!_complete || !host || !host->incomingAccessCode()) return;
    // Several notifications may schedule the same code, and a newer one may arrive before the
    // frame ends. The task acts only if its own sequence is still pending: one made for 3 does
    // nothing once 4 has replaced it.
    const int sequence = host->incomingAccessCode()->sequence;
    afterNextFrame([this, sequence] {
        HubAccessCodeHost* current = hub();
        if (!current || !current->incomingAccessCode() || current->incomingAccessCode()->sequence != sequence) return;
        const QString code = QString::fromStdString(current->incomingAccessCode()->accessCode);
        // Consumed before it is applied, because filling the cells raises host notifications that
        // lead back to this method. The code is copied first, as the host's entry may not outlast
        // the call.
        current->consumeIncomingAccessCode(sequence);
        _applyScannedAccessCode(code);
    });
}

// ---- Lifecycle and the hub's state ----

void HubAccessCodePanelLogic::componentComplete() {
    _complete = true;
    // Whether the panel lies in the sheet is known by now.
    _stateChanged();
    if (const HubAccessCodeHost* host = hub()) {
        // Gives onUiStateChanged a page to compare with; otherwise a first notification that
        // returns to the code page would not be recognised as a return.
        _lastPageStatus = host->pageStatus();
        _lastChatStatus = host->chatStatus();
    }
    if (isInputPage()) _unfocusCodeInputs();
    afterNextFrame([this] {
        if (!_scannedAccessCode.isEmpty()) _applyScannedAccessCode(_scannedAccessCode);
    });
    _scheduleIncomingAccessCode();
}

void HubAccessCodePanelLogic::onUiStateChanged() {
    const HubAccessCodeHost* host = hub();
    if (!host || !_complete) return;
    const ChatCodeStatus status = host->chatStatus();
    const PageStatus page = host->pageStatus();
    const bool backToCodePage = _lastPageStatus && *_lastPageStatus != PageStatus::inputCode && page == PageStatus::inputCode;
    if (status == ChatCodeStatus::deviceLimitExceeded || backToCodePage) {
        _clearAllTextLocal();
        // Exceeding the device limit puts the focus back on the first cell for another code, while
        // a mere return to the code page leaves the row unfocused.
        if (status == ChatCodeStatus::deviceLimitExceeded) {
            _restoreFirstCodeInputFocus();
        } else {
            _unfocusCodeInputs();
        }
    }
    if (status == ChatCodeStatus::rateLimited || status == ChatCodeStatus::verifying) _unfocusCodeInputs();
    // Stored before stateChanged goes out, so a change its receivers cause is compared with this
    // page and not the previous one.
    _lastPageStatus = page;
    _lastChatStatus = status;
    _stateChanged();
    _scheduleIncomingAccessCode();
}

void HubAccessCodePanelLogic::onHostFocusedCellChanged() {
    const HubAccessCodeHost* host = hub();
    // The refocus waits a frame, so several marks in a row lead to one focus change, on the
    // latest.
    if (_complete && host && isValidCell(host->focusedCodeCell()) && host->focusedCodeCell() != _focusedCell) {
        _focusMarkedCellAfterFrame();
    }
}

void HubAccessCodePanelLogic::onHostChanged() {
    _stateChanged();
    _scheduleIncomingAccessCode();
}

}  // namespace lumvale
