// A kit button that is also a stop of the Tab chain. The kit's buttons are none by
// themselves: most sit inside a control that is the stop for them (a dialog's pressable)
// or show only while a field holds the keyboard (a field's clear button). Reached by the
// keyboard it takes the kit's focused state, shows the keyboard's ring (corners after the
// look's radius, `focusOutset` from its edges) and scrolls into view; Space, Enter or
// Return press it as a tap does. Without `pressAction` it does nothing, so it is no stop.
import QtQuick
import OxUiKit
import Lumvale

UIButton {
    id: button

    property real focusOutset: 4

    // Qt refuses to take the policy from the item that holds the keyboard; it goes once
    // the keyboard has left.
    focusPolicy: !disabledState || activeFocus ? Qt.TabFocus : Qt.NoFocus

    function keyPressed(event) {
        if (button.disabledState) return
        event.accepted = true
        if (!event.isAutoRepeat) button.pressAction()
    }
    Keys.onSpacePressed: (event) => keyPressed(event)
    Keys.onReturnPressed: (event) => keyPressed(event)
    Keys.onEnterPressed: (event) => keyPressed(event)

    FocusReveal { target: button }

    KeyboardFocusRing {
        visible: button.activeFocus
        cornerRadius: button.look.radius
        outset: button.focusOutset
    }
}
