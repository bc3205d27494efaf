// A one-line text input whose every edit, typed or pasted, runs through `formatEdit`
// (C++ formatters: (oldText, oldCaret, newText, newCaret) => {text, caret}) before
// anyone hears of it; the caret lands where the formatters put it. `edited` reports
// each change the user made, after formatting. Text set from outside (`setText`, or a
// clear button emptying it) is taken as it is.
//
// The keyboard walks a form: a field that takes typing is a stop of the window's Tab
// chain (a read-only one is not), beside the controls that the keyboard works (the
// submit button, a tick box), and Tab and Shift+Tab go on to the next or previous stop,
// coming round at the ends (a form's only stop keeps the focus). Enter follows the
// field's `EnterKey.type`: with Qt.EnterKeyNext it first moves on to the next field of
// the Tab chain, past the controls between (a password's eye); with any other type the
// focus stays. What Enter submits, the page says through `accepted`,
// which follows in both cases. The ring is the stops of the fence around the field (the
// top route's view, an open drawer: TabFence). A field that takes the focus scrolls into
// view (FocusReveal).
import QtQuick

TextInput {
    id: input

    property var formatEdit: null
    signal edited(string text)

    property string _previous: ""
    property int _previousCaret: 0
    property bool _formatting: false

    // Shows `value` with the caret at its end, without reporting an edit.
    function setText(value) {
        _formatting = true
        if (text !== value) text = value
        cursorPosition = text.length
        _formatting = false
        _previous = text
        _previousCaret = cursorPosition
    }

    clip: true
    selectByMouse: true
    activeFocusOnTab: !readOnly

    FocusReveal { target: input }

    function focusNeighbour(forward) {
        const next = input.nextItemInFocusChain(forward)
        if (next && next !== input) next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
    }

    // Shift+Tab comes as Backtab from a keyboard, as Tab with Shift from some senders.
    Keys.onTabPressed: (event) => focusNeighbour(!(event.modifiers & Qt.ShiftModifier))
    Keys.onBacktabPressed: focusNeighbour(false)
    // Not taken: the field goes on to emit `accepted`.
    // The walk ends where it started, or at the first stop it meets again: a read-only
    // field is no stop, so the ring it walks need not come back to it.
    function focusNextField() {
        const first = input.nextItemInFocusChain(true)
        let next = first
        while (next && next !== input && next.echoMode === undefined) {
            next = next.nextItemInFocusChain(true)
            if (next === first) return
        }
        if (next && next !== input) next.forceActiveFocus(Qt.TabFocusReason)
    }
    function enterPressed(event) {
        if (input.EnterKey.type === Qt.EnterKeyNext) focusNextField()
        event.accepted = false
    }
    Keys.onReturnPressed: (event) => enterPressed(event)
    Keys.onEnterPressed: (event) => enterPressed(event)

    onTextChanged: {
        // Emptied from outside (the clear button): nothing older to compare with.
        if (!_formatting && text === "") {
            _previous = ""
            _previousCaret = 0
        }
    }
    onTextEdited: {
        if (_formatting) return
        if (typeof formatEdit === "function") {
            const formatted = formatEdit(_previous, _previousCaret, text, cursorPosition)
            _formatting = true
            if (formatted.text !== text) text = formatted.text
            cursorPosition = formatted.caret
            _formatting = false
        }
        _previous = text
        _previousCaret = cursorPosition
        edited(text)
    }
}
