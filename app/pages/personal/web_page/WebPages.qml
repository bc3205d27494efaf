// The "/webPage" page: the window header, the top bar with its back button and the
// page's title, then a centred progress indicator while the address opens in the
// browser, or the error view: at most 420 wide, a crossed-out globe, "Unable to load this
// page", the reason, and "Open in browser" when the address itself is valid (disabled
// while a launch runs), a Tab stop that Space, Enter or Return press as a tap does. The
// address opens once the first frame has been drawn.
import QtQuick
import QtQuick.Controls
import OxUiKit
import Lumvale

Rectangle {
    id: page
    objectName: "webPage"

    property QtObject controller
    // The route's arguments as the route table read them; the controller holds them too.
    property string title
    property string url
    // What the controller says; it goes with the route, before the page has slid out.
    readonly property string errorKey: controller ? controller.errorKey : ""

    color: BaseColor.pageBackground

    Component.onCompleted: AfterNextFrame.run(page, () => page.controller.openInBrowser())

    PcHeadrCommonWidget {
        id: header
        objectName: "webPageHeader"
        anchors.top: parent.top
        anchors.left: parent.left
    }

    TopNavigationWidgt {
        id: navigation
        objectName: "webPageTopBar"
        anchors.top: header.bottom
        anchors.left: parent.left
        collapsed: true
        title: page.title
    }

    Item {
        id: body
        anchors.top: navigation.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        BusyIndicator {
            objectName: "webPageProgress"
            anchors.centerIn: parent
            visible: page.errorKey === ""
            running: OnScreen.shown
        }

        Column {
            objectName: "webPageError"
            visible: page.errorKey !== ""
            width: Math.min(420, body.width - 48)
            anchors.centerIn: parent
            spacing: 12

            Image {
                objectName: "webPageErrorIcon"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 48
                height: 48
                sourceSize: Qt.size(96, 96)
                cache: false
                source: "qrc:/asset/svg/web_page_unavailable.svg"
            }
            Text {
                objectName: "webPageUnavailable"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: qsTrId("web_page_unavailable")
                color: BaseColor.blactText
                font.pixelSize: 18
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "webPageErrorDetail"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: page.errorKey === "" ? "" : qsTrId(page.errorKey)
                color: BaseColor.blactSubText
                font.pixelSize: 14
            }
            OxPressable {
                objectName: "webPageOpenBrowser"
                visible: page.controller ? page.controller.hasAddress : false
                enabled: page.controller ? !page.controller.isOpening : false
                anchors.horizontalCenter: parent.horizontalCenter
                keyboardStop: true
                focusRadius: 4
                // The label's letters reach its sides.
                focusOutset: textFocusOutset
                tapAction: () => page.controller.openInBrowser()
                Text {
                    objectName: "webPageOpenBrowserLabel"
                    topPadding: 8
                    bottomPadding: 8
                    text: qsTrId("web_page_open_browser")
                    color: parent.enabled ? BaseColor.primary : BaseColor.disabledGrey
                    font.pixelSize: 16
                }
            }
        }
    }
}
