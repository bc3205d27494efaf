// Shows what `builder` makes of the camera permission's answer (its `answer` property:
// undefined until the system answered, then true or false), asked when shown and again
// when the application comes back after a pause.
import QtQuick
import Lumvale

BuiltView {
    id: built

    property alias builder: built.component
    // Ask the user when the permission is not yet decided.
    property bool request: false
    readonly property var answer: gate.answer

    properties: ({ answer: gate.answer })

    PermissionBuilderState {
        id: gate
        permissions: PermissionUtil
        lifecycle: AppLifecycle
        request: built.request
    }
}
