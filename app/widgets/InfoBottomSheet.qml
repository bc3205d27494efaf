// The view of a help sheet route: a white panel centred over the barrier, at most 75 %
// of the window high and 24 from either side. The standard layout has the title with a
// close icon, the description, the picture and the button; the access-code layout has
// smaller type, no close icon, and scrolls its description and picture when short of room.
import QtQuick
import QtQuick.Controls
import OxUiKit
import Lumvale

Rectangle {
    id: sheet
    objectName: "infoSheetPanel"

    property QtObject controller
    readonly property bool accessCode: controller?.accessCodeLayout ?? false
    readonly property real areaWidth: parent ? parent.width : 0
    readonly property real areaHeight: parent ? parent.height : 0
    readonly property real maxHeight: areaHeight * 0.75

    width: Math.min(accessCode ? 373 : 480, areaWidth - 48)
    height: Math.min(content.implicitHeight, maxHeight)
    x: (areaWidth - width) / 2
    y: (areaHeight - height) / 2
    radius: accessCode ? 24 : 16
    color: "white"
    clip: true

    // Clicks on the panel stay off the barrier.
    MouseArea { anchors.fill: parent }

    component SheetPicture: Image {
        objectName: "infoImage"
        width: parent.width
        height: sheet.controller?.imageHeight ?? 220
        sourceSize.height: height
        fillMode: Image.PreserveAspectFit
        source: sheet.controller?.image ?? ""
    }

    component SheetButton: LoadingButtonWidget {
        buttonKey: "infoSheetButton"
        width: parent.width
        height: 48
        fontSize: 16
        text: sheet.controller?.buttonText ?? ""
        pressAction: () => sheet.controller.close()
    }

    Loader {
        id: content
        width: sheet.width
        sourceComponent: sheet.accessCode ? accessCodeLayout : standardLayout
    }

    Component {
        id: standardLayout
        Column {
            topPadding: 32
            bottomPadding: 24
            leftPadding: 32
            rightPadding: 32
            spacing: 16
            readonly property real inner: width - 64

            Item {
                width: parent.inner
                height: 26
                Text {
                    objectName: "infoTitle"
                    anchors.fill: parent
                    text: sheet.controller?.title ?? ""
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    color: BaseColor.blactText
                    font.pixelSize: 18
                    font.weight: Font.Bold
                    lineHeightMode: Text.FixedHeight
                    lineHeight: 26
                }
                OxFontIcon {
                    objectName: "infoClose"
                    // Its right edge 8 beyond the content's.
                    x: parent.width + 8 - width
                    anchors.verticalCenter: parent.verticalCenter
                    width: 22
                    height: 22
                    codePoint: 0xE6A1
                    family: "OxFontIcon"
                    size: 22
                    color: BaseColor.blactSubText65
                    TapHandler { onTapped: sheet.controller.close() }
                }
            }
            Text {
                objectName: "infoDescription"
                width: parent.inner
                text: sheet.controller?.description ?? ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
                color: BaseColor.blactSubText
                font.pixelSize: 16
                lineHeightMode: Text.FixedHeight
                lineHeight: 25
            }
            Item {
                width: parent.inner
                height: picture.height
                SheetPicture { id: picture }
            }
            Item {
                width: parent.inner
                height: 48
                SheetButton { radius: 14 }
            }
        }
    }

    Component {
        id: accessCodeLayout
        Column {
            objectName: "access-code-info-sheet-content"
            topPadding: 12
            bottomPadding: 16
            leftPadding: 32
            rightPadding: 32
            spacing: 16
            readonly property real inner: width - 64
            readonly property real fixedPart: topPadding + bottomPadding + title.height + 48 + 2 * spacing

            Text {
                id: title
                objectName: "infoTitle"
                width: parent.inner
                text: sheet.controller?.title ?? ""
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: BaseColor.blactText
                font.pixelSize: 16
                font.weight: Font.Bold
                lineHeightMode: Text.FixedHeight
                lineHeight: 24
            }
            ScrollView {
                objectName: "infoScroll"
                width: parent.inner
                height: Math.min(middle.implicitHeight, Math.max(0, sheet.maxHeight - parent.fixedPart))
                contentWidth: availableWidth
                Column {
                    id: middle
                    width: parent.width
                    spacing: 16
                    Text {
                        objectName: "infoDescription"
                        width: parent.width
                        text: sheet.controller?.description ?? ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                        color: BaseColor.blactSubText65
                        font.pixelSize: 14
                        lineHeightMode: Text.FixedHeight
                        lineHeight: 20
                    }
                    SheetPicture {}
                }
            }
            Item {
                width: parent.inner
                height: 48
                SheetButton { radius: 8 }
            }
        }
    }
}
