// A one-line text input whose every edit, typed or pasted, runs through `formatEdit`
// (C++ formatters: (oldText, oldCaret, newText, newCaret) => {text, caret}) before
// anyone hears of it; the caret lands where the formatters put it. `edited` reports
// each change the user made, after formatting. Text set from outside (`setText`, or a
// clear button emptying it) is taken as it is.
//
// The keyboard walks a form's fields: each field is a stop of the window's Tab chain,
// and Tab and Shift+Tab go on to the next or previous field that takes typing, passing
// over the buttons and read-only fields between them and coming round at the ends (a
// form's only field keeps the focus). Enter follows the field's `EnterKey.type`: with
// Qt.EnterKeyNext it first moves on as Tab does; with any other type the focus stays.
// What Enter submits, the page says through `accepted`, which follows in both cases.
// The ring is the fields the window shows: the pages under the top one are hidden, but
// a dialog's fields would share it with those of the page under the dialog.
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
    activeFocusOnTab: true

    // The next (or previous) field of the Tab chain that takes typing; null when there
    // is none but this one.
    function neighbourField(forward) {
        const passed = []
        for (let item = input.nextItemInFocusChain(forward); item && item !== input;
             item = item.nextItemInFocusChain(forward)) {
            if (item instanceof TextInput && !item.readOnly) return item
            // A chain that loops without coming back to this field: there is no other.
            if (passed.indexOf(item) >= 0) return null
            passed.push(item)
        }
        return null
    }
    function focusNeighbour(forward) {
        const next = neighbourField(forward)
        if (next) next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
    }

    // Shift+Tab comes as Backtab from a keyboard, as Tab with Shift from some senders.
    Keys.onTabPressed: (event) => focusNeighbour(!(event.modifiers & Qt.ShiftModifier))
    Keys.onBacktabPressed: focusNeighbour(false)
    // Not taken: the field goes on to emit `accepted`.
    function enterPressed(event) {
        if (input.EnterKey.type === Qt.EnterKeyNext) focusNeighbour(true)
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
