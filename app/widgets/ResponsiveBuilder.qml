// Lays out what `builder` makes for the layout class: the component receives it as its
// `deviceType` property. The desktop client lays out every window as DeviceType.Pc.
import QtQuick
import Lumvale

BuiltView {
    property alias builder: built.component
    id: built
    properties: ({ deviceType: DeviceType.Pc })
}
