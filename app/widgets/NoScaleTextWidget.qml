// Shields its child from the system's text-size setting. Every text of the application
// is sized in pixels, which Qt never scales by that setting, so the child is shown as it
// is; the wrapper keeps the place where the application view puts it around the toast
// layer and the pages.
import QtQuick

Item {
    default property alias child: holder.data

    Item {
        id: holder
        anchors.fill: parent
    }
}
