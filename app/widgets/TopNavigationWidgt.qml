// A page's top navigation bar, 48 high, with the no-network banner slot right below it.
// Collapsed: the title centred across the bar (16 clear of both edges) under the back
// button, and no right button. Expanded: the back button in an 80 wide box, the title
// centred between the buttons and the right button, at most as wide as the bar less 80.
// The right button is a Tab stop while it has an action; Space, Enter or Return run it.
import QtQuick
import Lumvale

Column {
    id: navigation

    property string title
    // A text style (uiTextStyle); undefined: the surrounding default.
    property var titleStyle: undefined
    // undefined: the text of "base_otherWays".
    property var rightText: undefined
    property var rightTapAction: null
    // undefined: go back one route.
    property var backAction: null
    property bool collapsed: false

    width: parent ? parent.width : 0

    function _goBack() {
        if (typeof backAction === "function") backAction()
        else AppNavigator.pop()
    }

    component BackButton: Item {
        objectName: "topNavigationBack"
        width: 80
        height: 48
        Image {
            objectName: "topNavigationBackIcon"
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 12
            sourceSize: Qt.size(32, 24)
            source: "qrc:/asset/png/icons/back.png"
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: navigation._goBack()
        }
    }

    component Title: Text {
        objectName: "topNavigationTitle"
        text: navigation.title
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        maximumLineCount: 1
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
        color: navigation.titleStyle ? navigation.titleStyle.color : "black"
        font.pixelSize: navigation.titleStyle && navigation.titleStyle.size > 0 ? navigation.titleStyle.size : 14
        font.weight: navigation.titleStyle && navigation.titleStyle.weight > 0 ? navigation.titleStyle.weight : Font.Normal
    }

    Item {
        objectName: "topNavigationBar"
        width: parent.width
        height: 48

        // Only the layout in use exists, so a collapsed bar has no right button at all.
        Loader {
            anchors.fill: parent
            sourceComponent: navigation.collapsed ? collapsedLayout : expandedLayout
        }
    }

    Component {
        id: collapsedLayout
        Item {
            Title {
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
            }
            BackButton { anchors.left: parent.left; anchors.verticalCenter: parent.verticalCenter }
        }
    }

    Component {
        id: expandedLayout
        Row {
            BackButton { id: expandedBack }
            Title {
                width: Math.max(0, parent.width - expandedBack.width - rightButton.width)
                height: parent.height
            }
            // A Tab stop while it acts; the pointer's tap is its own area's, which keeps
            // the arrow cursor and the label undimmed. Its label ends at the bar's edge,
            // which is the window's: while the keyboard is on it, it steps in by its
            // ring's room, so that the ring shows whole and clear of the letters.
            OxPressable {
                id: rightButton
                objectName: "top-navigation-right-button"
                readonly property real maximumWidth: Math.max(0, navigation.width - 80)
                width: Math.min(rightLabel.implicitWidth, maximumWidth)
                height: 43
                anchors.verticalCenter: parent.verticalCenter
                feedbackOnly: true
                pressedOpacity: 1
                keyboardStop: true
                focusRadius: 4
                focusOutset: textFocusOutset
                tapAction: navigation.rightTapAction
                transform: Translate { x: rightButton.activeFocus ? -rightButton.focusOutset : 0 }
                Text {
                    id: rightLabel
                    objectName: "topNavigationRightLabel"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    transformOrigin: Item.Right
                    // Scaled down to fit, never up.
                    scale: implicitWidth > 0 ? Math.min(1, parent.width / implicitWidth) : 1
                    text: navigation.rightText === undefined || navigation.rightText === null
                          ? qsTrId("base_otherWays") : navigation.rightText
                    textFormat: Text.PlainText
                    wrapMode: Text.NoWrap
                    maximumLineCount: 1
                    color: "#ff5271ec"
                    font.pixelSize: 14
                    font.weight: Font.Normal
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: if (typeof navigation.rightTapAction === "function") navigation.rightTapAction()
                }
            }
        }
    }

    GlobalNoNetworkBannerSlot { width: parent.width }
}
