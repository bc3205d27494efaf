/*
 * Turns edits, key presses and pastes into cell texts, focus moves and code reports. An edit is
 * stored by `setCellText`, which also watches for pastes, and then `onTextChanged` either moves on
 * by one cell or hands several letters to `handlePasteContent` through a timer. Letters are
 * compared and counted in their normalized form. The lock callback, `_pasting` and `_disposed` are
 * asked again whenever delayed work runs, since each may have changed meanwhile.
 */
#include "app/pages/device/binding_code/binding_code_input_coordinator.h"

#include "app/utils/lumvale_code.h"

#include <QMetaObject>

#include <algorithm>

namespace lumvale {

BindingCodeInputCoordinator::BindingCodeInputCoordinator(base::Clock& clock, Callbacks callbacks, QObject* parent)
    : QObject(parent), _clock(clock), _callbacks(std::move(callbacks)) {}

// Only the paste detection in `setCellText` waits for this; typing works without it.
void BindingCodeInputCoordinator::initialize() { _watching = true; }

QStringList BindingCodeInputCoordinator::cells() const { return QStringList(_texts.begin(), _texts.end()); }

// A cell holding nothing but characters the normalizer drops counts as empty. The index is not
// checked here, so callers must pass one in range.
bool BindingCodeInputCoordinator::isEmpty(int index) const { return normalizeLumvaleCode(_texts[index]).isEmpty(); }

QString BindingCodeInputCoordinator::fullText() const { return normalizeLumvaleCode(cells().join(QString())); }

void BindingCodeInputCoordinator::emitCode() {
    if (_callbacks.codeChanged) _callbacks.codeChanged(fullText());
}

void BindingCodeInputCoordinator::setFocused(int index) {
    _focusedIndex = index;
    // Also for the cell that has it already: the view gives that cell the keyboard again,
    // which it may have lost meanwhile (a click beside the cells drops it).
    emit focusedIndexChanged();
}

void BindingCodeInputCoordinator::setCellText(int index, const QString& text) {
    if (index < 0 || index >= cellCount) return;
    if (_texts[index] != text) {
        _texts[index] = text;
        emit cellsChanged();
    }
    if (_watching && !_disposed) detectPaste(index);
}

void BindingCodeInputCoordinator::detectPaste(int index) {
    const QString seen = normalizeLumvaleCode(_texts[index]);
    // Only a jump from fewer than two letters to several starts the timer. Cells filled by a
    // running paste are excluded by `_pasting`.
    if (seen.size() > 1 && !_pasting && normalizeLumvaleCode(_lastSeenText).size() < 2) {
        restartPasteTimer(pasteDetectionDelay, [this, seen, index] { handlePasteContent(seen, index); });
    }
    _lastSeenText = seen;
}

void BindingCodeInputCoordinator::restartPasteTimer(base::Duration after, std::function<void()> task) {
    _pasteTimer = _clock.oneShot(after, std::move(task));
}

// From cell 5 with 2 and 7 empty the answer is 7; with only 2 empty the search wraps round to 2.
std::optional<int> BindingCodeInputCoordinator::preferredEmptyAfter(int index) const {
    for (int i = index + 1; i < cellCount; ++i) {
        if (isEmpty(i)) return i;
    }
    for (int i = 0; i < cellCount; ++i) {
        if (isEmpty(i)) return i;
    }
    return std::nullopt;
}

// From cell 4 with 2 and 3 empty and 1 filled, the answer is 1. If everything before is empty, it
// is the direct neighbour, 3.
std::optional<int> BindingCodeInputCoordinator::deletionTarget(int index) const {
    if (index <= 0) return std::nullopt;
    for (int i = index - 1; i >= 0; --i) {
        if (!isEmpty(i)) return i;
    }
    return index - 1;
}

void BindingCodeInputCoordinator::cellEdited(int index, const QString& text) {
    if (index < 0 || index >= cellCount || _disposed) return;
    // Storing comes first because the queued deletion step tests the stored text. For several
    // letters this may start the 50 ms detection, which the 10 ms timer of `onTextChanged` then
    // replaces.
    setCellText(index, text);
    onTextChanged(text, index);
}

void BindingCodeInputCoordinator::onTextChanged(const QString& text, int index) {
    if (_pasting || locked() || _disposed) return;
    if (text.isEmpty()) {
        // The letter was deleted: once this change has settled, walk back.
        QMetaObject::invokeMethod(
            this,
            [this, alive = _lifetime.watch(), index] {
                // A new letter in the cell, a lock or a dispose may have come before this queued
                // step, so each is checked again.
                if (!alive || _disposed || locked() || !isEmpty(index)) return;
                if (const std::optional<int> target = deletionTarget(index)) requestFocus(*target);
                emitCode();
            },
            Qt::QueuedConnection);
        return;
    }
    const QString normalized = normalizeLumvaleCode(text);
    if (normalized.size() >= 2) {
        restartPasteTimer(multiLetterDelay, [this, normalized, index] { handleMultiCharPaste(normalized, index); });
        return;
    }
    // Input without a usable letter empties the cell and leaves the focus where it is.
    if (normalized.isEmpty()) {
        setCellText(index, QString());
        return;
    }
    setCellText(index, normalized);
    emitCode();
    // The last missing letter may be typed into any cell, so completeness is judged on the joined
    // text and not on the position.
    const QString code = fullText();
    if (code.size() == cellCount) {
        unfocusCodeInputs();
        submitCode(code);
        return;
    }
    if (const std::optional<int> next = preferredEmptyAfter(index)) requestFocus(*next);
}

void BindingCodeInputCoordinator::handleMultiCharPaste(const QString& text, int index) {
    if (_pasting || locked()) return;
    handlePasteContent(text, index);
}

void BindingCodeInputCoordinator::handlePasteContent(const QString& text, int startIndex) {
    if (text.size() <= 1 || locked() || _disposed) return;
    // While this is set, changes the view reports back for the filled cells are not taken as
    // typing.
    _pasting = true;
    emit pastingChanged();
    if (_callbacks.pastingChanged) _callbacks.pastingChanged();
    // Runs on the throwing path too; a flag left set would block all further typing.
    const auto done = [this] {
        _pasting = false;
        emit pastingChanged();
        if (_callbacks.pastingChanged) _callbacks.pastingChanged();
    };
    try {
        const QString letters = normalizeLumvaleCode(text);
        if (!letters.isEmpty()) {
            const int start = std::clamp(startIndex, 0, cellCount - 1);
            int index = start;
            // Four letters from cell 6 fill 6 and 7, and the other two are dropped.
            for (int i = 0; i < letters.size() && index < cellCount; ++i, ++index) setCellText(index, letters.mid(i, 1));
            emitCode();
            const QString code = fullText();
            if (code.size() == cellCount) {
                unfocusCodeInputs();
                _submitTimer = _clock.oneShot(pastedSubmitDelay, [this, code] {
                    if (!_disposed && !locked()) submitCode(code);
                });
            } else {
                // Three letters from cell 2 end at 4, so the search starts at 5. Four from cell 6
                // would end at 9, which is clamped to 7, and the search wraps to the front.
                const int last = std::clamp(start + static_cast<int>(letters.size()) - 1, 0, cellCount - 1);
                if (const std::optional<int> next = preferredEmptyAfter(last)) requestFocus(*next);
            }
        }
    } catch (...) {
        done();
        throw;
    }
    done();
}

bool BindingCodeInputCoordinator::handleInputKeyEvent(int index, int key, bool keyDown) {
    if (locked() || !keyDown || index < 0 || index >= cellCount) return false;
    // In a filled cell the text field deletes the letter itself, and that change returns through
    // `cellEdited`.
    if (key != Qt::Key_Backspace || index == 0 || !isEmpty(index)) return false;
    const std::optional<int> target = deletionTarget(index);
    if (!target) return false;
    // The target may lie further back than the neighbour: from empty cell 5 with 4 empty and 3
    // filled, the letter in 3 goes.
    setCellText(*target, QString());
    requestFocus(*target);
    emitCode();
    return true;
}

void BindingCodeInputCoordinator::mark(int index) {
    if (_callbacks.selectedIndexChanged) _callbacks.selectedIndexChanged(index);
}

void BindingCodeInputCoordinator::requestFocus(int index) {
    if (locked()) {
        // Drops the focus but leaves the selected index unmarked, unlike `unfocusCodeInputs`.
        setFocused(-1);
        return;
    }
    if (index < 0 || index >= cellCount) return;
    mark(index);
    setFocused(index);
}

void BindingCodeInputCoordinator::unfocusCodeInputs() {
    setFocused(-1);
    // `noCell` lies outside 0 to 7, so the selected index then matches no cell.
    mark(noCell);
}

void BindingCodeInputCoordinator::selectInputBox() {
    if (locked()) {
        unfocusCodeInputs();
        return;
    }
    // The caret goes to cell 0, so typing starts there.
    requestFocus(0);
}

void BindingCodeInputCoordinator::clearAllText() {
    // `setCellText` does not report the code, so the empty code is announced once here. The focus
    // stays as it is.
    if (_callbacks.codeChanged) _callbacks.codeChanged(QString());
    for (int i = 0; i < cellCount; ++i) setCellText(i, QString());
}

void BindingCodeInputCoordinator::submitCode(const QString& text) {
    // Public callers may pass raw text, so it is normalized again. A code of the wrong length is
    // ignored silently.
    const QString code = normalizeLumvaleCode(text);
    if (code.size() == cellCount && !locked() && _callbacks.submit) _callbacks.submit(code);
}

void BindingCodeInputCoordinator::dispose() {
    // The flag is set before the timers stop, so a deletion step already queued also finds it and
    // does nothing.
    _disposed = true;
    _watching = false;
    _pasteTimer.cancel();
    _submitTimer.cancel();
    setFocused(-1);
}

}  // namespace lumvale
