// One glyph of an icon font, sized like an icon. Without a colour it takes the
// surrounding icon colour (the nearest ancestor's `iconColor`, else black); under a
// surrounding `iconOpacity` other than 1 the colour's alpha is multiplied by it.
import QtQuick

Item {
    id: root

    property int codePoint
    property string family
    property real size: 24
    property var color

    function surrounding(name) {
        for (let item = root.parent; item; item = item.parent) {
            if (item[name] !== undefined) return item[name]
        }
        return undefined
    }

    readonly property color drawnColor: {
        const own = root.color !== undefined ? root.color : surrounding("iconColor")
        const base = own !== undefined ? Qt.color(own) : Qt.color("black")
        const opacity = surrounding("iconOpacity")
        if (opacity === undefined || opacity === 1) return base
        return Qt.rgba(base.r, base.g, base.b, base.a * opacity)
    }

    implicitWidth: glyph.implicitWidth
    implicitHeight: glyph.implicitHeight
    Accessible.ignored: true

    Text {
        id: glyph
        objectName: "glyph"
        anchors.centerIn: parent
        text: String.fromCodePoint(root.codePoint)
        textFormat: Text.PlainText
        font.family: root.family
        font.pixelSize: root.size
        color: root.drawnColor
    }
}
