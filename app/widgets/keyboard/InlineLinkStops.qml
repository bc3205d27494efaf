// Tab stops for the links inside a rich text, which otherwise only the pointer reaches:
// one stop laid over each link, in reading order, named `text.objectName + "/" + href`.
// Space, Enter or Return emit the text's own `linkActivated` with the link, so the keys
// open it through the very path a click takes. Put it inside the text it serves.
//
// Each link's place is read from the layout the text itself made and draws, so the stops
// follow its own font, width, wrapping, alignment or translation, where a second layout
// of the same sentence (or a sentence cut into parts) could break its lines elsewhere or
// change its look. A link that wraps is reached once, over its part on the first line.
// A plain text holds no link: it gets no stop and no look at its layout. A text with
// links draws its letters as the font draws them (native rendering), whose boxes the
// places measure: the distance-field letters that Qt Quick draws by default on OpenGL
// reach up to a pixel past those boxes, into the ring's gap.
//
// A link sits between other words of its sentence with little room on either side, so
// its ring hugs the link's drawn letters, `focusOutset` off them: two pixels, so that
// wherever the text lies on the pixel grid, a clear pixel parts the ring's blurred edge
// from the letters' (one pixel off, both edges can blur into the same pixel). Only its
// outer corners are round: a rounded inner corner comes nearer to the letters' corner
// than its sides do. A view that clips the text (a dialog's scrolling body) leaves
// `ringReach` of room beside the text and `roomAbove` and `roomBelow` over and under it,
// or it cuts the ring of a link on the first or the last line.
//
// The stops take no pointer events: the text keeps its links' cursor and taps. Lives on
// the GUI thread, as every item does.
import QtQuick
import Lumvale

Item {
    id: stops

    // The rich text whose links become stops; this item's parent by default.
    property Item text: parent
    // How far the ring's line keeps off the link's letters.
    property real focusOutset: 2
    // How far a ring reaches beyond its link's letters: the gap and the ring's line.
    readonly property real ringReach: focusOutset + ringLine
    readonly property real ringLine: 2
    // How far the rings reach above and below the text's own box: `ringReach`, or more
    // where the text draws its lines past that box (Qt draws the fixed-height lines of a
    // rich text lower than it lays them out).
    readonly property real roomAbove: places.places.reduce((most, place) => Math.max(most, ringReach - place.glyphs.y), ringReach)
    readonly property real roomBelow: places.places.reduce(
        (most, place) => Math.max(most, place.glyphs.y + place.glyphs.height + ringReach - text.height), ringReach)

    anchors.fill: parent

    Binding {
        target: stops.text
        when: stops.mayHoldLinks
        property: "renderType"
        value: Text.NativeRendering
    }

    InlineLinkPlaces {
        id: places
        objectName: "linkPlaces"
        text: stops.text
    }

    function measure() { places.measure() }
    function remeasure() { Qt.callLater(measure) }

    // A plain text holds no link, whatever its size: its changes are not looked at.
    readonly property bool mayHoldLinks: text !== null && text.textFormat !== Text.PlainText
    onMayHoldLinksChanged: remeasure()
    Connections {
        target: stops.text
        enabled: stops.mayHoldLinks
        function onTextChanged() { stops.remeasure() }
        function onWidthChanged() { stops.remeasure() }
        function onContentHeightChanged() { stops.remeasure() }
        function onContentWidthChanged() { stops.remeasure() }
        function onLineCountChanged() { stops.remeasure() }
        function onVisibleChanged() { stops.remeasure() }
    }
    Component.onCompleted: if (mayHoldLinks) remeasure()

    Repeater {
        model: places.places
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

            // The link's drawn letters, which the ring goes round.
            Item {
                x: stop.modelData.glyphs.x - stop.x
                y: stop.modelData.glyphs.y - stop.y
                width: stop.modelData.glyphs.width
                height: stop.modelData.glyphs.height

                KeyboardFocusRing {
                    visible: stop.activeFocus
                    radius: stops.ringLine
                    border.width: stops.ringLine
                    outset: stops.ringReach
                }
            }
        }
    }
}
