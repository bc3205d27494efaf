// A one-line text input whose every edit, typed or pasted, runs through `formatEdit`
// (C++ formatters: (oldText, oldCaret, newText, newCaret) => {text, caret}) before
// anyone hears of it; the caret lands where the formatters put it. `edited` reports
// each change the user made, after formatting. Text set from outside (`setText`, or a
// clear button emptying it) is taken as it is.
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
