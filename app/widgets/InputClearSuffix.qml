// The end of a text field: a clear button while the field holds text, then the
// `trailing` views; nothing at all when both are absent. Clearing empties the field and
// reports the empty text once through `changed`.
import QtQuick
import Lumvale

Row {
    id: suffix

    // The text field (any item with `text`) whose text is observed and cleared.
    property Item field: null
    default property alias trailing: trailingViews.data
    signal changed(string text)

    readonly property bool hasText: field !== null && field.text !== ""

    InputClearButton {
        objectName: "clearButton"
        visible: suffix.hasText
        tapAction: () => {
            suffix.field.text = ""
            suffix.changed("")
        }
    }

    Row {
        id: trailingViews
        objectName: "trailing"
    }
}
