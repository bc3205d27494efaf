// The update dialog's view: a white panel centred over the dimmed screen, at most 460
// wide with 32 on each side and at most 85 % of the window high (less when the margins
// leave less). Top to bottom: the logo, "Update Available" and the version; the release
// notes, which scroll when they do not fit; while downloading, the bar and the
// percentage; then the buttons: "Later" (a third of the row, only when the release is
// not forced and nothing downloads) and the primary button, greyed while downloading.
import QtQuick
import QtQuick.Controls
import Lumvale

Rectangle {
    id: dialog
    objectName: "updateDialogPanel"

    property QtObject controller
    readonly property real areaWidth: parent ? parent.width : 0
    readonly property real areaHeight: parent ? parent.height : 0
    readonly property real maxHeight: Math.max(0, Math.min(areaHeight * 0.85, areaHeight - 64))
    readonly property bool downloading: controller ? controller.downloading : false
    readonly property var notes: controller ? controller.notes : []

    width: Math.max(0, Math.min(460, areaWidth - 64))
    height: Math.min(column.implicitHeight, maxHeight)
    x: (areaWidth - width) / 2
    y: (areaHeight - height) / 2
    radius: 16
    color: "white"
    clip: true

    // Clicks on the panel stay off the barrier.
    MouseArea { anchors.fill: parent }

    Column {
        id: column
        objectName: "updateDialogColumn"
        width: dialog.width
        topPadding: 24
        bottomPadding: 24
        leftPadding: 24
        rightPadding: 24
        spacing: 16
        readonly property real inner: width - leftPadding - rightPadding
        // Everything but the notes, so the notes get what is left.
        readonly property real fixedPart: topPadding + bottomPadding + titleBlock.height + buttons.height
            + (progressBlock.visible ? progressBlock.height + spacing : 0) + spacing

        Column {
            id: titleBlock
            objectName: "updateTitleBlock"
            width: column.inner
            spacing: 8
            Image {
                objectName: "updateLogo"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 55
                height: 55
                sourceSize: Qt.size(110, 110)
                // Not kept in the picture cache: its texture goes with the view.
                cache: false
                fillMode: Image.PreserveAspectFit
                source: "qrc:/asset/png/icons/update_version_logo.png"
            }
            Text {
                objectName: "updateTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: qsTrId("update_available")
                color: BaseColor.blactText
                font.pixelSize: 18
                font.weight: Font.Bold
            }
            Text {
                objectName: "updateVersion"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: dialog.controller ? dialog.controller.versionText : ""
                textFormat: Text.PlainText
                color: BaseColor.greyText
                font.pixelSize: 14
            }
        }

        ScrollView {
            id: notesView
            objectName: "updateNotes"
            visible: dialog.notes.length > 0
            width: column.inner
            height: visible ? Math.min(notesColumn.implicitHeight,
                                       Math.max(0, dialog.maxHeight - column.fixedPart - column.spacing)) : 0
            contentWidth: availableWidth
            clip: true
            Column {
                id: notesColumn
                width: notesView.availableWidth
                spacing: 6
                Repeater {
                    model: dialog.notes
                    Row {
                        required property string modelData
                        required property int index
                        objectName: "updateNote" + index
                        width: notesColumn.width
                        spacing: 8
                        Rectangle {
                            objectName: "updateNoteDot"
                            y: 8
                            width: 5
                            height: 5
                            radius: 2.5
                            color: BaseColor.blactSubText
                        }
                        Text {
                            objectName: "updateNoteText"
                            width: parent.width - 13
                            text: modelData
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: BaseColor.blactSubText
                            font.pixelSize: 14
                            lineHeightMode: Text.FixedHeight
                            lineHeight: 20
                        }
                    }
                }
            }
        }

        Column {
            id: progressBlock
            objectName: "updateProgressBlock"
            visible: dialog.downloading
            width: column.inner
            spacing: 8
            Rectangle {
                objectName: "updateProgressTrack"
                width: parent.width
                height: 6
                radius: 3
                color: BaseColor.lineGrey
                Rectangle {
                    objectName: "updateProgressFill"
                    width: parent.width * Math.max(0, Math.min(1, dialog.controller ? dialog.controller.progressValue : 0))
                    height: parent.height
                    radius: 3
                    color: BaseColor.primary
                }
            }
            Text {
                objectName: "updatePercent"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: dialog.controller ? dialog.controller.percentText : ""
                color: BaseColor.blactSubText
                font.pixelSize: 14
            }
        }

        Row {
            id: buttons
            objectName: "updateButtons"
            width: column.inner
            height: 44
            spacing: later.visible ? 12 : 0
            LoadingButtonWidget {
                id: later
                buttonKey: "updateLaterButton"
                visible: dialog.controller ? dialog.controller.laterVisible : false
                width: visible ? (buttons.width - 12) / 3 : 0
                height: 44
                fontSize: 16
                backgroundColor: BaseColor.paleGrey
                textColor: BaseColor.blactText
                text: qsTrId("update_cancel")
                pressAction: () => dialog.controller.later()
            }
            LoadingButtonWidget {
                buttonKey: "updateNowButton"
                width: buttons.width - (later.visible ? later.width + buttons.spacing : 0)
                height: 44
                fontSize: 16
                text: dialog.controller ? dialog.controller.buttonText : ""
                // Greyed and without an action while downloading.
                disabledBackgroundColor: BaseColor.disabledGrey
                pressAction: dialog.downloading ? null : () => dialog.controller.update()
            }
        }
    }
}
