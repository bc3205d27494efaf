// An access code as a QR image: a white card 311 by 410 with 24 rounded corners, the
// 264 square code, the formatted code with its compact countdown at half opacity, and
// "OK" (in every language). The dialog closes itself when the countdown reaches zero.
import QtQuick
import Lumvale

Rectangle {
    id: dialog
    objectName: "device-access-code-qr-dialog"

    property QtObject controller

    x: ((parent ? parent.width : 0) - width) / 2
    y: ((parent ? parent.height : 0) - height) / 2
    width: 311
    height: 410
    radius: 24
    color: "white"

    MouseArea { anchors.fill: parent }

    AccessCodeQrImage {
        objectName: "device-access-code-qr-image"
        x: (parent.width - width) / 2
        y: 24
        width: 264
        height: 264
        text: dialog.controller ? dialog.controller.code : ""
        Accessible.role: Accessible.Graphic
        Accessible.name: "qr code"
    }

    Row {
        objectName: "device-access-code-qr-caption"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 24 + 264 + 16
        Text {
            objectName: "device-access-code-qr-code"
            text: (dialog.controller ? dialog.controller.formattedCode : "") + " "
            textFormat: Text.PlainText
            color: BaseColor.blactText
            font.pixelSize: 16
            font.weight: Font.Bold
        }
        Text {
            objectName: "device-access-code-qr-countdown"
            anchors.baseline: parent.children[0].baseline
            opacity: 0.5
            text: countdown.text
            color: BaseColor.blactText
            font.pixelSize: 16
        }
    }

    AccessCodeCountdown {
        id: countdown
        compact: true
        clock: ViewClock
        expiresAtMs: dialog.controller ? dialog.controller.expiresAtMs : 0
        onExpired: dialog.controller.close()
    }

    OxPressable {
        objectName: "device-access-code-qr-ok"
        x: (parent.width - width) / 2
        y: parent.height - 24 - height
        width: 263
        height: 38
        keyboardStop: true
        focusRadius: height / 2
        tapAction: () => dialog.controller.close()
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: "#ff5271ec"
            Text {
                anchors.centerIn: parent
                text: "OK"
                color: "white"
                font.pixelSize: 16
            }
        }
    }
}
