// Tab stops for the links inside a rich text, which otherwise only the pointer reaches:
// one stop laid over each link, in reading order, named `text.objectName + "/" + href`.
// Space, Enter or Return emit the text's own `linkActivated` with the link, so the keys
// open it through the very path a click takes. Put it inside the text it serves.
//
// Each link's place is asked of the text itself: along the middle of each line, which
// link `linkAt` finds under each pixel. The stops thus follow the text's own layout
// whatever its font, width, wrapping, alignment or translation, where a second layout of
// the same sentence (or a sentence cut into parts) could break its lines elsewhere or
// change its look. A link that wraps is reached once, over its part on the first line.
//
// The stops take no pointer events: the text keeps its links' cursor and taps. Lives on
// the GUI thread, as every item does.
import QtQuick
import Lumvale

Item {
    id: stops

    // The rich text whose links become stops; this item's parent by default.
    property Item text: parent
    // Outside a link's letters, clear of them.
    property real focusOutset: 6

    anchors.fill: parent

    property var parts: []

    function measured() {
        const found = []
        const seen = {}
        const lines = Math.max(1, text.lineCount)
        const lineHeight = text.contentHeight / lines
        for (let line = 0; line < lines; ++line) {
            const y = (line + 0.5) * lineHeight
            let part = null
            for (let x = 0; x <= text.width; ++x) {
                const link = x < text.width ? text.linkAt(x, y) : ""
                if (part && link === part.link) continue
                if (part) {
                    part.width = x - part.x
                    found.push(part)
                }
                part = link !== "" && !seen[link] ? { link: link, x: x, y: line * lineHeight, height: lineHeight } : null
                if (part) seen[link] = true
            }
        }
        return found
    }

    function measure() {
        const found = text && text.visible ? measured() : []
        // Rebuilt only when a link moved, so the stop that holds the keyboard stays.
        if (JSON.stringify(found) !== JSON.stringify(parts)) parts = found
    }
    function remeasure() { Qt.callLater(measure) }

    Connections {
        target: stops.text
        function onTextChanged() { stops.remeasure() }
        function onWidthChanged() { stops.remeasure() }
        function onContentHeightChanged() { stops.remeasure() }
        function onContentWidthChanged() { stops.remeasure() }
        function onLineCountChanged() { stops.remeasure() }
        function onVisibleChanged() { stops.remeasure() }
    }
    Component.onCompleted: remeasure()

    Repeater {
        model: stops.parts
        Item {
            id: stop
            required property var modelData
            objectName: stops.text.objectName + "/" + modelData.link
            x: modelData.x
            y: modelData.y
            width: modelData.width
            height: modelData.height
            activeFocusOnTab: true

            function keyPressed(event) {
                event.accepted = true
                if (!event.isAutoRepeat) stops.text.linkActivated(stop.modelData.link)
            }
            Keys.onSpacePressed: (event) => keyPressed(event)
            Keys.onReturnPressed: (event) => keyPressed(event)
            Keys.onEnterPressed: (event) => keyPressed(event)

            FocusReveal { target: stop }

            KeyboardFocusRing {
                visible: stop.activeFocus
                cornerRadius: 4
                outset: stops.focusOutset
            }
        }
    }
}
