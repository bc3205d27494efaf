// A tip whose highlighted words show the hand cursor and take a tap (which does
// nothing). Give `parts`, or `autoText` with `keysMap` ({key: {style}}) to mark the words
// between two copies of a key.
import QtQuick
import OxUiKit

Text {
    id: tip

    property var parts: []
    property string autoText
    property var keysMap
    property var style: UITextStyles.tip
    property var highlightStyle: UITextStyles.tipPrimary
    // {left, top, right, bottom}; none: 13, 5, 13, 0.
    property var padding

    readonly property var shownParts: autoText !== "" ? UIRichTipText.autoParts(autoText, keysMap) : parts

    text: UIRichTipText.html(shownParts, style, highlightStyle)
    textFormat: Text.RichText
    wrapMode: Text.Wrap
    horizontalAlignment: Text.AlignLeft
    clip: true
    color: UIColor.secondaryText
    font.pixelSize: 13
    leftPadding: padding ? padding.left : 13
    topPadding: padding ? padding.top : 5
    rightPadding: padding ? padding.right : 13
    bottomPadding: padding ? padding.bottom : 0

    onLinkActivated: {}

    HoverHandler {
        cursorShape: tip.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
}
