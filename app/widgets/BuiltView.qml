// A view made by `component` with `properties` as its initial properties, made anew
// whenever either changes; it sizes itself to the view it made.
import QtQuick

Item {
    id: holder

    property Component component: null
    property var properties: ({})
    property Item view: null

    implicitWidth: view ? view.implicitWidth : 0
    implicitHeight: view ? view.implicitHeight : 0

    function rebuild() {
        if (view) {
            // Gone at once for whoever looks, deleted on a later turn.
            view.visible = false
            view.objectName = ""
            view.destroy()
        }
        view = component ? component.createObject(holder, properties) : null
    }
    // Changes during creation wait for its end: the view is made once the whole
    // holder is set up.
    property bool _complete: false
    onComponentChanged: if (_complete) rebuild()
    onPropertiesChanged: if (_complete) rebuild()
    Component.onCompleted: {
        _complete = true
        rebuild()
    }
}
