// The connected page's status notice: a rounded card with the notice picture and the
// text of the VPN status. The failure and the removal texts are laid out together, one
// of them shown, so the card keeps its height when it turns from one to the other. The
// plan-limit text holds a link that runs `purchaseAction()`, a Tab stop while shown.
import QtQuick
import Lumvale

Rectangle {
    id: notice

    // The hub's VpnConnectStatus.
    property int vpnStatus: 0
    property var purchaseAction: null

    readonly property var look: HubLayout.statusNotice(vpnStatus)
    readonly property bool compact: look.compact === true
    readonly property real padding: compact ? 8 : 12
    // The failure (serverDown) and removal texts share one place.
    readonly property bool sharedPlace: look.textKey === "connection_hub_fail_notice"
                                        || look.textKey === "scan_pleaseEnterNewAccessCodeToReconnect"

    component NoticeText: Text {
        width: parent.width
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: BaseColor.blactText
        font.pixelSize: 13
        lineHeight: 1.3
    }

    radius: 6
    color: look.tone === "red" ? BaseColor.errorTint : look.tone === "yellow" ? BaseColor.warningTint : BaseColor.paleGrey
    implicitHeight: Math.max(compact ? 0 : 72, body.height + 2 * padding)

    Item {
        id: body
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        height: Math.max(icon.height, texts.height)

        Image {
            id: icon
            objectName: "hub-status-notice-icon"
            anchors.verticalCenter: parent.verticalCenter
            width: 20
            height: 20
            sourceSize: Qt.size(40, 40)
            source: "qrc:/asset/png/icons/connect_notice.png"
        }

        Item {
            id: texts
            anchors.left: icon.right
            anchors.leftMargin: 8
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            height: notice.sharedPlace ? Math.max(failText.implicitHeight, removedText.implicitHeight)
                    : notice.look.tone === "yellow" ? planText.implicitHeight : plainText.implicitHeight

            NoticeText {
                id: failText
                objectName: "hub-status-notice-fail-text"
                anchors.verticalCenter: parent.verticalCenter
                visible: notice.sharedPlace
                opacity: notice.look.textKey === "connection_hub_fail_notice" ? 1 : 0
                text: qsTrId("connection_hub_fail_notice")
            }
            NoticeText {
                id: removedText
                objectName: "hub-status-notice-removed-text"
                anchors.verticalCenter: parent.verticalCenter
                visible: notice.sharedPlace
                opacity: notice.look.textKey === "scan_pleaseEnterNewAccessCodeToReconnect" ? 1 : 0
                text: qsTrId("scan_pleaseEnterNewAccessCodeToReconnect")
            }
            NoticeText {
                id: plainText
                objectName: "hub-status-notice-text"
                anchors.verticalCenter: parent.verticalCenter
                visible: !notice.sharedPlace && notice.look.tone === "grey"
                text: visible ? qsTrId(notice.look.textKey) : ""
            }
            NoticeText {
                id: planText
                objectName: "hub-status-notice-plan-text"
                anchors.verticalCenter: parent.verticalCenter
                visible: notice.look.tone === "yellow"
                textFormat: Text.RichText
                text: visible ? escaped(qsTrId("scan_planLimitReachedTipPrefix"))
                                + "<a href=\"purchase\" style=\"text-decoration:none\"><span style=\"color:"
                                + BaseColor.primary + ";font-weight:500\">"
                                + escaped(qsTrId("scan_purchasePlanAction")) + "</span></a>"
                                + escaped(qsTrId("scan_planLimitReachedTipSuffix"))
                              : ""
                onLinkActivated: purchase()

                // The text holds one link: the keyboard reaches it as one stop, ringed
                // whole, and Space, Enter or Return follow the link.
                activeFocusOnTab: visible
                Keys.onSpacePressed: (event) => keyPressed(event)
                Keys.onReturnPressed: (event) => keyPressed(event)
                Keys.onEnterPressed: (event) => keyPressed(event)
                KeyboardFocusRing {
                    visible: planText.activeFocus
                    cornerRadius: 4
                    // As a text button's ring: clear of the letters that reach its edges,
                    // below them also of the last line's leading, which runs past the item.
                    outset: 6
                    anchors.bottomMargin: -outset - Math.max(0, planText.contentHeight - planText.height)
                }

                function purchase() {
                    if (typeof notice.purchaseAction === "function") notice.purchaseAction()
                }
                function keyPressed(event) {
                    event.accepted = true
                    if (!event.isAutoRepeat) purchase()
                }

                function escaped(text) {
                    return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
                }

                HoverHandler {
                    cursorShape: planText.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
                }
            }
        }
    }
}
