// The kit's button: its look comes, property by property, from its own `style`, the
// application's text-button theme, then the kit's main style (resolved in C++). A change
// of state moves the fill and the label to their new colours over the style's animation
// time (200 ms for the kit's styles); content views read `foreground` at once.
import QtQuick
import QtQuick.Templates as T
import OxUiKit

T.AbstractButton {
    id: control

    // A kit style value (for example UIButtonStyles.primaryStyleValue()); unset: the fallbacks.
    property var style
    // Run on a tap; without it the button is disabled.
    property var pressAction: null
    // A fixed size of the button's box, where given.
    property real boxWidth: NaN
    property real boxHeight: NaN
    // The text and icon colour of the current state, for content views.
    readonly property color foreground: look.foregroundColor
    // The surrounding icon colour of icons inside the button.
    readonly property color iconColor: foreground
    readonly property bool disabledState: typeof pressAction !== "function"
    readonly property int cursorShape: look.cursorShape
    // A disabled button takes neither presses nor hovers, so its rules see neither.
    readonly property var look: UIButtonStyles.look(style, down && !disabledState, hovered && !disabledState,
                                                     visualFocus, checked, disabledState)

    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    leftPadding: look.paddingLeft
    rightPadding: look.paddingRight
    topPadding: look.paddingTop
    bottomPadding: look.paddingBottom
    font.pixelSize: look.textStyle.size
    font.weight: look.textStyle.weight > 0 ? look.textStyle.weight : Font.Normal

    implicitWidth: {
        if (!isNaN(boxWidth)) return boxWidth
        const content = implicitContentWidth + leftPadding + rightPadding
        if (!isFinite(look.minimumWidth)) return parent ? parent.width : content
        return Math.min(Math.max(look.minimumWidth, content), look.maximumWidth)
    }
    implicitHeight: {
        if (!isNaN(boxHeight)) return boxHeight
        const content = implicitContentHeight + topPadding + bottomPadding
        return Math.min(Math.max(look.minimumHeight, content), look.maximumHeight)
    }

    onClicked: if (!disabledState) pressAction()

    contentItem: Text {
        objectName: "label"
        text: control.text
        font: control.font
        color: control.foreground
        // Outside values (network names, e-mail addresses) never render as markup.
        textFormat: Text.PlainText
        maximumLineCount: 1
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        // The label's colour follows a change of state over the style's animation time.
        Behavior on color { ColorAnimation { duration: control.look.animationDurationMs } }
    }

    background: Rectangle {
        objectName: "background"
        color: control.look.backgroundColor
        radius: control.look.radius
        border.color: control.look.borderColor
        border.width: control.look.borderWidth
        // The fill eases to a new state's colour (fast out, slow in) over the style's animation time.
        Behavior on color {
            ColorAnimation {
                duration: control.look.animationDurationMs
                easing.type: Easing.BezierSpline
                easing.bezierCurve: [0.4, 0, 0.2, 1, 1, 1]
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: control.look.overlayColor
        }
    }

    HoverHandler {
        // Also over a disabled button, which shows the forbidden cursor.
        enabled: true
        cursorShape: control.look.cursorShape
    }
}
