// The side drawer: who is signed in (or "Sign In"), then the cards of the personal
// centre, 32 narrower than the panel: "My Devices" with the number of bound devices,
// "Advanced Settings", and "About" with a red dot while a newer build is offered. It
// scrolls when the window is too low. The user's name and e-mail address come from the
// account and are drawn as plain text.
import QtQuick
import Lumvale

Rectangle {
    id: page
    objectName: "sideSlidePage"

    property QtObject controller
    readonly property bool loggedIn: controller ? controller.loggedIn : false
    readonly property real cardWidth: Math.max(0, width - 32)
    // The window's top inset; none on the desktop.
    property real topInset: 0

    color: BaseColor.pageBackground

    Component.onCompleted: if (controller) controller.pageShown()
    Component.onDestruction: if (controller) controller.pageHidden()

    Flickable {
        objectName: "sideSlideScroll"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column
            width: page.width
            topPadding: Math.max(0, 76 - page.topInset)
            bottomPadding: 24

            OxPressable {
                objectName: "sideSlideAvatar"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 64
                height: 64
                keyboardStop: true
                focusRadius: 32
                tapAction: page.loggedIn ? () => page.controller.openAccountsPage() : null
                Rectangle {
                    objectName: "sideSlideAvatarCircle"
                    visible: page.loggedIn
                    width: 64
                    height: 64
                    radius: 32
                    color: BaseColor.primary
                    Text {
                        objectName: "sideSlideAvatarLetter"
                        anchors.centerIn: parent
                        text: page.controller ? page.controller.avatarLetter : ""
                        textFormat: Text.PlainText
                        color: "white"
                        font.pixelSize: 28
                        font.weight: Font.Bold
                    }
                }
                Image {
                    objectName: "sideSlideDefaultHead"
                    visible: !page.loggedIn
                    width: 64
                    height: 64
                    sourceSize: Qt.size(128, 128)
                    // Not kept in the picture cache: its texture goes with the view.
                    cache: false
                    source: "qrc:/asset/png/icons/default_head.png"
                }
            }

            Item { width: 1; height: 12 }

            OxPressable {
                objectName: "sideSlideUser"
                visible: page.loggedIn
                anchors.horizontalCenter: parent.horizontalCenter
                width: page.cardWidth
                height: visible ? userColumn.implicitHeight : 0
                keyboardStop: true
                focusOutset: textFocusOutset
                tapAction: () => page.controller.openAccountsPage()
                Column {
                    id: userColumn
                    width: parent.width
                    spacing: 4
                    Text {
                        objectName: "sideSlideName"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: page.controller ? page.controller.displayName : ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: BaseColor.blactText
                        font.pixelSize: 18
                        font.weight: Font.Bold
                    }
                    Text {
                        objectName: "sideSlideEmail"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: page.controller ? page.controller.email : ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: BaseColor.greyText
                        font.pixelSize: 14
                    }
                }
            }

            OxPressable {
                objectName: "sideSlideSignIn"
                visible: !page.loggedIn
                anchors.horizontalCenter: parent.horizontalCenter
                width: signIn.implicitWidth
                height: visible ? signIn.implicitHeight : 0
                keyboardStop: true
                focusOutset: textFocusOutset
                tapAction: () => page.controller.handleDeviceClick(false)
                Text {
                    id: signIn
                    objectName: "sideSlideSignInText"
                    text: qsTrId("side_sign_in")
                    color: BaseColor.primary
                    font.pixelSize: 18
                    font.weight: Font.Bold
                }
            }

            Item { width: 1; height: 24 }

            OxPressable {
                objectName: "sideSlideDevicesCard"
                anchors.horizontalCenter: parent.horizontalCenter
                width: page.cardWidth
                height: 57
                keyboardStop: true
                focusRadius: 14
                tapAction: () => page.controller.handleDeviceClick(page.loggedIn)
                Rectangle {
                    width: parent.width
                    height: parent.height
                    radius: 14
                    color: "white"
                    Text {
                        objectName: "sideSlideDevicesTitle"
                        anchors.left: parent.left
                        anchors.leftMargin: 16
                        anchors.right: devicesArrow.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        readonly property int total: page.controller ? page.controller.devicesTotal : 0
                        text: qsTrId("device_myDevices") + (page.loggedIn && total > 0 ? "(" + total + ")" : "")
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: BaseColor.blactText
                        font.pixelSize: 16
                        lineHeightMode: Text.ProportionalHeight
                        lineHeight: 1.5625
                    }
                    Image {
                        id: devicesArrow
                        anchors.right: parent.right
                        anchors.rightMargin: 16
                        anchors.verticalCenter: parent.verticalCenter
                        width: 24
                        height: 24
                        sourceSize: Qt.size(48, 48)
                        // Not kept in the picture cache: its texture goes with the view.
                        cache: false
                        source: "qrc:/asset/png/icons/row_right.png"
                    }
                }
            }

            Item { width: 1; height: 12 }

            TapItemWidget {
                objectName: "sideSlideAdvancedSettings"
                x: 16
                width: page.cardWidth
                title: qsTrId("advanced_settings_title")
                rowHeight: 57
                innerSpacing: 16
                titleLineHeight: 1.5625
                tapAction: () => page.controller.handleAdvancedSettingsTap()
            }

            Item { width: 1; height: 12 }

            TapItemWidget {
                objectName: "sideSlideAbout"
                x: 16
                width: page.cardWidth
                title: qsTrId("about_title")
                rowHeight: 57
                innerSpacing: 16
                titleLineHeight: 1.5625
                showDot: page.controller ? page.controller.isShowAboutRed : false
                tapAction: () => page.controller.handleAboutTap()
            }
        }
    }
}
