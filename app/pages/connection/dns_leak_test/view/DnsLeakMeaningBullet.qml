// One bullet of the DNS-leak explanation: a small dot, then its text. Where the text
// names the example address, that part is underlined, shows the hand cursor and opens
// the address on a tap. The texts are the translation tables' own, escaped before
// the link is marked up, so nothing in them is read as markup. The link's ring needs
// room beside it, which one space does not leave: the spaces before the link and after
// it (and after the mark that closes it, which its ring takes in) are as wide as two,
// and the line may still break there.
import QtQuick
import Lumvale

Item {
    id: bullet

    property string text
    property int weight: Font.Normal
    // The part of the text that links (none when empty or absent), and its action.
    property string linkText
    property var linkAction: null

    readonly property bool hasLink: linkText !== "" && text.indexOf(linkText) >= 0

    function escaped(value) {
        return value.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;")
    }

    implicitHeight: Math.max(label.implicitHeight, 20)

    Rectangle {
        objectName: "dnsLeakBulletDot"
        x: 0
        y: 8
        width: 5
        height: 5
        radius: 2.5
        color: BaseColor.blactText
    }
    Text {
        id: label
        objectName: "dnsLeakBulletText"
        x: 13
        width: bullet.width - 13
        textFormat: Text.StyledText
        text: {
            if (!bullet.hasLink) return bullet.escaped(bullet.text)
            const at = bullet.text.indexOf(bullet.linkText)
            const room = "&nbsp; "
            return bullet.escaped(bullet.text.slice(0, at)).replace(/\s+$/, room)
                   + "<a href=\"example\"><u>" + bullet.escaped(bullet.linkText) + "</u></a>"
                   + bullet.escaped(bullet.text.slice(at + bullet.linkText.length)).replace(/\s+/, room)
        }
        wrapMode: Text.Wrap
        linkColor: BaseColor.primary
        font.pixelSize: 14
        font.weight: bullet.weight
        lineHeight: 1.25
        color: BaseColor.blactText
        onLinkActivated: if (typeof bullet.linkAction === "function") bullet.linkAction()
        InlineLinkStops {}

        HoverHandler {
            cursorShape: label.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
        }
    }
}
