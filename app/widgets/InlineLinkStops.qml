// Tab stops for the links inside a rich text, which otherwise only the pointer reaches:
// one stop laid over each link, in reading order, named `text.objectName + "/" + href`.
// Space, Enter or Return emit the text's own `linkActivated` with the link, so the keys
// open it through the very path a click takes. Put it inside the text it serves.
//
// Each link's place is asked of the text itself: which link `linkAt` finds under each
// pixel. The stops thus follow the text's own layout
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

    // Rows two pixels apart find every line (a rich text tells no true line count); a
    // link's height is then found pixel by pixel at its middle.
    function measured() {
        const found = []
        const seen = {}
        for (let y = 1; y < text.contentHeight; y += 2) {
            let start = 0
            let link = ""
            for (let x = 0; x <= text.width; ++x) {
                const here = x < text.width ? text.linkAt(x, y) : ""
                if (here === link) continue
                if (link !== "" && !seen[link]) {
                    seen[link] = true
                    found.push(placed(link, start, x - start, y))
                }
                start = x
                link = here
            }
        }
        return found
    }
    function placed(link, x, width, y) {
        const middle = x + width / 2
        let top = y
        while (top > 0 && text.linkAt(middle, top - 1) === link) --top
        let bottom = y + 1
        while (bottom < text.contentHeight && text.linkAt(middle, bottom) === link) ++bottom
        return { link: link, x: x, y: top, width: width, height: bottom - top }
    }

    // How far `stop` may draw above and below itself within the nearest view that clips.
    function roomAround(stop) {
        for (let view = text.parent; view; view = view.parent) {
            if (!view.clip) continue
            const shown = stop.mapToItem(view, 0, 0, stop.width, stop.height)
            return { above: shown.y, below: view.height - shown.y - shown.height }
        }
        return { above: focusOutset, below: focusOutset }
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
                // A view that clips the text (a dialog's scrolling body) would cut the line
                // above the first line or below the last: there it keeps inside the view.
                anchors.topMargin: stop.activeFocus ? -Math.min(outset, stops.roomAround(stop).above) : -outset
                anchors.bottomMargin: stop.activeFocus ? -Math.min(outset, stops.roomAround(stop).below) : -outset
            }
        }
    }
}
