// The QR scan page, on black in every state: while the camera permission's answer is not
// known a small spinner; refused, the enable view; granted, the scanner view with its shade,
// the action row (album, flashlight) and, while a picked picture is decoded, the analysing
// overlay, which takes every tap. The back button and the header show above the content
// (the header not in the enable view). The desktop has no safe-area insets.
import QtQuick
import OxUiKit
import Lumvale

Rectangle {
    id: page
    objectName: "scanQrcodePage"

    property QtObject controller
    // What the route table read from the arguments.
    property bool shouldRequest: true
    property bool allowNativeActivity: true

    readonly property real topInset: 0
    readonly property real bottomInset: 0
    readonly property var answer: permission.answer
    readonly property bool analyzing: controller ? controller.analyzingGallery : false

    color: "black"

    // Asks for the camera when shown and again when the application comes back after a
    // pause; the content follows its answer, and stays (with its scanner) while it holds.
    PermissionBuilder {
        id: permission
        request: page.shouldRequest
    }
    Loader {
        objectName: "scanContent"
        anchors.fill: parent
        sourceComponent: page.answer === undefined ? waiting : page.answer ? scanning : enableView
    }

    Component {
        id: waiting
        Item {
            HalfRingSpinner {
                objectName: "scanPermissionSpinner"
                anchors.centerIn: parent
                size: 28
            }
        }
    }

    Component {
        id: scanning
        Item {
            UIQRView {
                id: scannerView
                anchors.fill: parent
                // Made once with the view, which owns it and releases its scanner.
                Component.onCompleted: {
                    if (page.controller) model = page.controller.attachScanner(scannerView, page.controller.scanAreaFor(page.width))
                }
            }
            // The shade: darker at the top and the bottom; it takes no taps.
            Rectangle {
                objectName: "scanShade"
                anchors.fill: parent
                enabled: false
                gradient: Gradient {
                    GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.2) }
                    GradientStop { position: 0.18; color: "transparent" }
                    GradientStop { position: 0.7; color: "transparent" }
                    GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.28) }
                }
            }
            Item {
                id: actions
                objectName: "scanActionRow"
                width: parent.width
                height: 60 + 10 + 20
                y: parent.height - height - (page.controller ? page.controller.bottomActionsOffsetFor(page.bottomInset, page.height) : 0)
                readonly property real gap: (width - 2 * 110) / 3

                ScanActionButton {
                    objectName: "scanAlbumButton"
                    x: actions.gap
                    enabledNow: !page.analyzing
                    picture: "qrc:/asset/png/icons/album.png"
                    label: qsTrId("scan_album")
                    action: () => page.controller.onAlbumTap()
                }
                ScanActionButton {
                    objectName: "scanFlashlightButton"
                    x: 2 * actions.gap + 110
                    enabledNow: !page.analyzing
                    active: page.controller ? page.controller.torchOn : false
                    picture: "qrc:/asset/png/icons/flashlight.png"
                    label: qsTrId("scan_flashlight")
                    action: () => page.controller.onFlashlightTap()
                }
            }
        }
    }

    Component {
        id: enableView
        Item {
            objectName: "scanEnableView"
            Rectangle {
                id: badgeCircle
                objectName: "scanEnableCircle"
                anchors.horizontalCenter: parent.horizontalCenter
                y: 160
                width: 120
                height: 120
                radius: 60
                color: "#ff3a3a3c"
                OxFontIcon {
                    anchors.centerIn: parent
                    codePoint: 58974
                    family: "OxFontIcon"
                    size: 28
                }
                OxFontIcon {
                    objectName: "scanEnableBadge"
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    codePoint: 59124
                    family: "OxFontIcon"
                    size: 18
                    color: UIColor.warningFont
                }
            }
            UIRichTip {
                objectName: "scanEnableTip"
                anchors.top: badgeCircle.bottom
                anchors.topMargin: 16
                x: 24
                width: parent.width - 48
                padding: ({ left: 0, top: 0, right: 0, bottom: 0 })
                horizontalAlignment: Text.AlignHCenter
                autoText: qsTrId("permission_camera_tip")
                keysMap: ({ "$$$$": {} })
                highlightStyle: page.controller ? page.controller.cameraTipHighlight(UIColor.primaryText) : UITextStyles.tipPrimary
            }
            UIButton {
                objectName: "scanGoSettings"
                x: 16
                width: parent.width - 32
                y: parent.height - 64 - height
                boxHeight: 50
                style: UIButtonStyles.primaryStyleValue()
                text: qsTrId("permission_goToSettings")
                pressAction: () => page.controller.goSettings()
            }
        }
    }

    OxPressable {
        objectName: "scanBackButton"
        x: 20
        y: page.topInset + 12
        width: 32
        height: 32
        tapAction: () => { if (page.controller) page.controller.back() }
        Image {
            width: 32
            height: 32
            source: "qrc:/asset/png/icons/circle_back.png"
        }
    }

    // The frosted label over the scanner.
    Rectangle {
        objectName: "scanHeader"
        visible: page.answer !== false
        anchors.horizontalCenter: parent.horizontalCenter
        y: page.controller ? page.controller.headerTopFor(page.topInset, page.height) : 0
        width: headerRow.width + 32
        height: headerRow.height + 16
        radius: 18
        color: Qt.rgba(1, 1, 1, 0.09)
        border.color: Qt.rgba(1, 1, 1, 0.08)
        border.width: 1
        Row {
            id: headerRow
            anchors.centerIn: parent
            spacing: 8
            Text {
                objectName: "scanHeaderText"
                anchors.verticalCenter: parent.verticalCenter
                text: qsTrId("scan_scanQrCodeOnTolvar")
                color: "white"
                font.pixelSize: 15
                font.weight: Font.Medium
            }
            OxPressable {
                objectName: "scanHelpButton"
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
                tapAction: () => { if (page.controller) page.controller.showQrHelp() }
                Image {
                    width: 16
                    height: 16
                    source: "qrc:/asset/png/icons/question.png"
                }
            }
        }
    }

    // While a picture is decoded: the whole page darkened, and no tap reaches anything.
    Rectangle {
        objectName: "scanAnalyzingOverlay"
        anchors.fill: parent
        visible: page.analyzing
        color: Qt.rgba(0, 0, 0, 0.45)
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            onWheel: (wheel) => wheel.accepted = true
        }
        Column {
            anchors.centerIn: parent
            spacing: 16
            HalfRingSpinner {
                anchors.horizontalCenter: parent.horizontalCenter
                size: 28
            }
            Text {
                objectName: "scanAnalyzingText"
                anchors.horizontalCenter: parent.horizontalCenter
                text: qsTrId("scan_analyzingImage")
                color: "white"
                font.pixelSize: 15
                font.weight: Font.Medium
            }
        }
    }
}
