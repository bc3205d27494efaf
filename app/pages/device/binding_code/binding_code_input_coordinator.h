#pragma once
// The eight one-letter cells of the binding-code entry: their texts, which cell has
// the focus, typing from cell to cell, Backspace walking back, and pastes that fill
// the cells from a start cell (by the paste shortcut, or detected when several letters
// reach one cell at once). A full code is handed to the submit callback. Every move of
// the focus goes through `requestFocus`, which marks the cell (the logic's selected
// index) and names it as `focusedIndex`, which the view's row gives the keyboard to at
// once or, while something covers the cells, once it has closed.
//
// Thread rule: UI thread only. The 10 ms multi-letter timer and the 50 ms paste
// detection share one timer slot (a new one cancels the old); the 100 ms delay before
// a pasted code is submitted checks `disposed` and the lock when it fires. All run on
// the given clock. Not guaranteed: the view shows the focus it is told; the
// coordinator does not know whether the window has the keyboard.
#include "base/async/clock.h"
#include "base/async/lifetime.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <functional>
#include <optional>

namespace lumvale {

class BindingCodeInputCoordinator : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    // The cells' texts, as their text controllers hold them.
    Q_PROPERTY(QStringList cells READ cells NOTIFY cellsChanged)
    // The cell with the focus; -1 for none.
    Q_PROPERTY(int focusedIndex READ focusedIndex NOTIFY focusedIndexChanged)
    Q_PROPERTY(bool pasting READ pasting NOTIFY pastingChanged)

public:
    static constexpr int cellCount = 8;
    static constexpr int noCell = 20;
    static constexpr base::Duration multiLetterDelay{10};
    static constexpr base::Duration pasteDetectionDelay{50};
    static constexpr base::Duration pastedSubmitDelay{100};

    struct Callbacks {
        std::function<bool()> isInputLocked;
        std::function<void(const QString&)> codeChanged;
        std::function<void(int)> selectedIndexChanged;
        std::function<void()> pastingChanged;
        std::function<void(const QString&)> submit;
    };

    BindingCodeInputCoordinator(base::Clock& clock, Callbacks callbacks, QObject* parent = nullptr);

    // Starts the paste detection on every cell.
    void initialize();
    // The view's change of cell `index`: the text controller takes it, then typing runs.
    Q_INVOKABLE void cellEdited(int index, const QString& text);
    // Typing into cell `index`; ignored while pasting or locked.
    void onTextChanged(const QString& text, int index);
    void handleMultiCharPaste(const QString& text, int index);
    void handlePasteContent(const QString& text, int startIndex);
    // Backspace in an empty cell after the first: handled (true) by emptying and
    // focusing the cell before. Every other key is the text field's (false).
    bool handleInputKeyEvent(int index, int key, bool keyDown = true);
    // Marks cell `index` (the logic's selected index) and gives it the focus; while
    // locked, no cell has the focus.
    void requestFocus(int index);
    void selectInputBox();
    void unfocusCodeInputs();
    void clearAllText();
    QString fullText() const;
    void submitCode(const QString& text);
    void dispose();

    // A controller's text set by the program (the detection watches these too).
    void setCellText(int index, const QString& text);
    QStringList cells() const;
    int focusedIndex() const { return _focusedIndex; }
    bool pasting() const { return _pasting; }
    bool disposed() const { return _disposed; }

signals:
    void cellsChanged();
    void focusedIndexChanged();
    void pastingChanged();

private:
    bool locked() const { return _callbacks.isInputLocked && _callbacks.isInputLocked(); }
    bool isEmpty(int index) const;
    std::optional<int> preferredEmptyAfter(int index) const;
    std::optional<int> deletionTarget(int index) const;
    void setFocused(int index);
    void mark(int index);
    void emitCode();
    void detectPaste(int index);
    void restartPasteTimer(base::Duration after, std::function<void()> task);

    base::Clock& _clock;
    Callbacks _callbacks;
    std::array<QString, cellCount> _texts;
    int _focusedIndex = -1;
    base::Timer _pasteTimer;
    base::Timer _submitTimer;
    QString _lastSeenText;
    bool _pasting = false;
    bool _disposed = false;
    bool _watching = false;
    base::Lifetime _lifetime;
};

}  // namespace lumvale
