// The hub's power button: an outer ring (breathing while connected), a static track,
// the inner ring or the turning spinner, and the centre picture, in a 184 square that is
// one tap target; `ringBottom` of empty space below. What it shows follows the status
// the owner passes; a tap only asks the owner, through `toggleAction` (a ConnectionState).
// QML reserves "on..." names for handlers: the owner's callback is `toggleAction`.
import QtQuick
import Lumvale

Item {
    id: button

    property var toggleAction: null
    // The hub's VpnConnectStatus.
    property int vpnStatus: 0
    property bool connectBlocked: false
    property bool disabled: false
    // The space below the button; 16 when not given.
    property var ringBottom: undefined
    readonly property alias buttonState: ringState

    readonly property real bottomSpace: typeof ringBottom === "number" ? ringBottom : 16

    implicitWidth: 184
    implicitHeight: 184 + bottomSpace

    onConnectBlockedChanged: ringState.rebuild()
    onDisabledChanged: ringState.rebuild()
    onBottomSpaceChanged: ringState.rebuild()

    DualRingButtonState {
        id: ringState
        view: button
        vpnStatus: button.vpnStatus
        connectBlocked: button.connectBlocked
        disabled: button.disabled
        onToggleRequested: target => {
            if (typeof button.toggleAction === "function") button.toggleAction(target)
        }
    }

    OxPressable {
        objectName: "dual-ring-tap-target"
        width: 184
        height: 184
        anchors.horizontalCenter: parent.horizontalCenter
        behavior: OxPressable.Opaque
        // A Tab stop while a tap asks for something; Space or Enter tap it.
        keyboardStop: ringState.tapToggles
        focusRadius: 92
        tapAction: () => ringState.tap()

        Item {
            width: 184
            height: 184

            Rectangle {
                objectName: "dual-ring-outer-breath"
                anchors.fill: parent
                radius: width / 2
                color: "transparent"
                border.width: 10
                border.color: ringState.outerRingColor
                scale: ringState.breathing ? ringState.outerRingScale : 1
                opacity: ringState.breathing ? ringState.outerRingOpacity : 1
            }

            Rectangle {
                objectName: "dual-ring-track"
                width: 142
                height: 142
                anchors.centerIn: parent
                radius: width / 2
                color: "transparent"
                border.width: 10
                border.color: BaseColor.primaryTint
            }

            // Turned by the spin clock, on its own layer, so that turning repaints nothing.
            // The spinner's 132 area grown by half a stroke on every side, so that the
            // stroke on the area's edge is not cut off.
            Item {
                objectName: "dual-ring-progress-spin"
                width: 132 + 10
                height: 132 + 10
                anchors.centerIn: parent
                visible: ringState.showIndeterminateSpin
                rotation: ringState.spinnerRotation
                layer.enabled: visible
                layer.smooth: true

                QuarterRingPainter {
                    anchors.fill: parent
                    color: ringState.accentColor
                }
            }

            InnerRingPainter {
                objectName: "dual-ring-inner"
                width: 142
                height: 142
                anchors.centerIn: parent
                visible: !ringState.showIndeterminateSpin
                connectionState: ringState.connectionState
                vpnStatus: ringState.vpnStatus
                accentColor: ringState.accentColor
            }

            Image {
                objectName: "dual-ring-icon"
                width: 42
                height: 42
                anchors.centerIn: parent
                sourceSize: Qt.size(84, 84)
                // A picture that does not load gives way to the connecting picture.
                property string failedSource
                source: ringState.centreIcon === failedSource ? "qrc:/asset/png/icons/connecting.png" : ringState.centreIcon
                onStatusChanged: if (status === Image.Error) failedSource = ringState.centreIcon
            }
        }
    }
}
