// One button of the scan page's action row: a 60 by 60 circle with a 26 by 26 white
// picture and its label 10 below, 110 wide in all. Disabled it is drawn at 45 % and takes
// no tap; active (the torch on) its circle is lighter.
import QtQuick
import Lumvale

Item {
    id: button

    property bool enabledNow: true
    property bool active: false
    property string picture
    property string label
    property var action: null

    width: 110
    height: 60 + 10 + caption.height
    opacity: enabledNow ? 1 : 0.45

    OxPressable {
        objectName: button.objectName + "Circle"
        anchors.horizontalCenter: parent.horizontalCenter
        width: 60
        height: 60
        enabled: button.enabledNow
        tapAction: button.action
        Rectangle {
            objectName: button.objectName + "Fill"
            width: 60
            height: 60
            radius: 30
            color: button.active ? Qt.rgba(1, 1, 1, 0.24) : Qt.rgba(0, 0, 0, 0.28)
            border.color: button.active ? Qt.rgba(1, 1, 1, 0.24) : Qt.rgba(1, 1, 1, 0.08)
            border.width: 1
            Image {
                anchors.centerIn: parent
                width: 26
                height: 26
                source: button.picture
            }
        }
    }
    Text {
        id: caption
        objectName: button.objectName + "Label"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 70
        text: button.label
        color: "white"
        font.pixelSize: 14
    }
}
