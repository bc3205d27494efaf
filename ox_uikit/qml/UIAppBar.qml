// A page's header: leading item (or a back button when the page can be popped), a
// centred title cut by an ellipsis, trailing actions; a shadow and a white background
// appear as the content under it scrolls.
import QtQuick
import OxUiKit

Rectangle {
    id: bar

    // The leading item (a UIAppbarItem); none: the back button when `canPop`.
    property Component leading: null
    property string title
    // The trailing views.
    default property alias actions: trailing.data
    property color backgroundColor: UIColor.mainBg
    // The one scroll view under the bar, if any.
    property Flickable scrollView: null
    // Whether the navigator can pop the current route.
    property bool canPop: false
    // The back button was pressed: the navigator pops the route if it may.
    signal back()

    readonly property alias scroll: tracker

    width: parent ? parent.width : 0
    implicitHeight: 58
    color: tracker.whiteBackground ? UIColor.white : backgroundColor

    AppBarScroll { id: tracker }

    property bool _created: false
    Component.onCompleted: _created = true
    onScrollViewChanged: {
        if (_created) tracker.followed(scrollView ? scrollView.contentY - scrollView.originY : 0, scrollView !== null)
    }
    Connections {
        target: bar.scrollView
        function onContentYChanged() { tracker.scrolledTo(bar.scrollView.contentY - bar.scrollView.originY) }
    }

    BoxShadow {
        objectName: "shadow"
        visible: tracker.scrolled
        anchors.top: parent.bottom
        width: parent.width
        height: 12
        color: Qt.rgba(UIColor.shadow.r, UIColor.shadow.g, UIColor.shadow.b, tracker.shadowAlpha / 255)
        offsetY: 3
        blurRadius: 8
        spread: 0.5
    }

    Item {
        anchors.fill: parent
        anchors.leftMargin: 9
        anchors.rightMargin: 9

        Item {
            id: leadingBox
            anchors.verticalCenter: parent.verticalCenter
            width: backButton.visible ? backButton.width : leadingLoader.width
            height: backButton.visible ? backButton.height : leadingLoader.height
            Loader { id: leadingLoader; sourceComponent: bar.leading }
            UIAppBarBack {
                id: backButton
                objectName: "back"
                visible: bar.leading === null && bar.canPop
                pressAction: () => bar.back()
            }
        }

        Text {
            objectName: "title"
            anchors.verticalCenter: parent.verticalCenter
            x: Math.max(leadingBox.width + 10, (parent.width - width) / 2)
            width: Math.min(implicitWidth, parent.width - 2 * Math.max(leadingBox.width, trailing.width) - 20)
            text: bar.title
            textFormat: Text.PlainText
            maximumLineCount: 1
            elide: Text.ElideRight
            color: UIColor.primaryText
            font.pixelSize: 17
            font.weight: 500
        }

        Row {
            id: trailing
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
