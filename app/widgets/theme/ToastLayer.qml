// The toast layer, above every route: the one notification at the top centre and the
// loading overlay, as `AppToast` says. A notification takes no click: clicks go through
// to the page beneath; a swipe up or to either side sends it away early. The overlay
// swallows every click.
import QtQuick
import OxUiKit
import Lumvale

Item {
    id: layer

    anchors.fill: parent

    Rectangle {
        id: overlay
        objectName: "loadingOverlay"
        anchors.fill: parent
        visible: AppToast.loadingShown
        color: "#3e001044"
        opacity: 0
        states: State {
            when: AppToast.loadingShown
            PropertyChanges { target: overlay; opacity: 1 }
        }
        transitions: Transition {
            to: "*"
            NumberAnimation { property: "opacity"; duration: 300 }
        }

        // Every press, hover and wheel turn stops here.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            preventStealing: true
            onWheel: (wheel) => wheel.accepted = true
        }

        UILoading {
            objectName: "loadingPanel"
            anchors.centerIn: parent
            size: 26
            color: "white"
            darkColor: "#ffebebf5"
        }
    }

    Item {
        id: slot
        // Vertical alignment -0.98: 1 % of the free height below the top edge.
        readonly property real restY: (layer.height - card.height) * 0.01
        readonly property real hiddenY: -card.height - 12
        readonly property bool out: AppToast.phase === AppToast.Leaving || AppToast.phase === AppToast.Hidden

        // Where a swipe has moved the card: it follows the finger sideways and upwards.
        property real swipeX: 0
        property real swipeY: 0

        x: (layer.width - card.width) / 2 + swipeX
        y: (out ? hiddenY : restY) + swipeY
        width: card.width
        height: card.height
        visible: AppToast.phase !== AppToast.Hidden
        Behavior on y { id: slide; enabled: !swipe.swiping; NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
        Behavior on x { id: slideAside; enabled: !swipe.swiping; NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }

        Connections {
            target: AppToast
            // A replacing notification starts its slide from above again, where a swipe left none.
            function onNotificationIdChanged() {
                slide.enabled = false
                slideAside.enabled = false
                slot.swipeX = 0
                slot.swipeY = 0
                slot.y = slot.hiddenY
                slide.enabled = Qt.binding(() => !swipe.swiping)
                slideAside.enabled = Qt.binding(() => !swipe.swiping)
                slot.y = Qt.binding(() => (slot.out ? slot.hiddenY : slot.restY) + slot.swipeY)
            }
        }

        // A swipe sends the notification away (sideways off the window); clicks go through.
        ToastSwipeArea {
            id: swipe
            objectName: "toastSwipe"
            anchors.fill: parent
            enabled: !slot.out
            onOffsetChanged: {
                slot.swipeX = offset.x
                slot.swipeY = offset.y
            }
            onSwipedAway: (direction) => {
                if (direction !== 0) slot.swipeX = direction * layer.width
                AppToast.closeNotification(AppToast.notificationId)
            }
        }

        BoxShadow {
            anchors.top: card.bottom
            anchors.topMargin: -card.radius
            x: card.x + 4
            width: card.width - 8
            height: 14
            color: "#1f000000"
            offsetY: 2
            blurRadius: 10
        }

        Rectangle {
            id: card
            objectName: "toastCard"
            // At most the window less 20; the icon, the gap and the padding take 64.
            readonly property real maxWidth: layer.width - 20
            width: Math.min(AppToast.measureTextWidth(AppToast.message) + 64, maxWidth)
            height: Math.max(52, row.implicitHeight + 28)
            radius: 10
            color: "white"

            Row {
                id: row
                x: 18
                y: 14
                spacing: 8
                AppToastIcon {
                    objectName: "toastIcon"
                    anchors.verticalCenter: parent.verticalCenter
                    size: 20
                    type: AppToast.type
                }
                Text {
                    objectName: "toastText"
                    // The card is as wide as the measured line, but the laid-out line may be a
                    // fraction wider: a text that fits the widest card is given its whole line,
                    // so that its last word is not broken off; a longer one wraps at that width.
                    width: Math.min(Math.ceil(implicitWidth), card.maxWidth - 64)
                    text: AppToast.message
                    textFormat: Text.PlainText
                    color: "#ff2e3036"
                    font.pixelSize: 16
                    font.weight: Font.Normal
                    // Lines of 1.25 × the size.
                    lineHeightMode: Text.FixedHeight
                    lineHeight: 20
                    wrapMode: Text.Wrap
                    maximumLineCount: 10
                    elide: Text.ElideRight
                }
            }
        }
    }
}
