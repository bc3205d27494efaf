// A vertical spacer (the kit's UISpace.V): an empty box `size` high.
import QtQuick

Item {
    property real size: 0
    implicitWidth: 0
    implicitHeight: size
}
