// An endlessly turning half ring: one turn per `period` about its centre, while it is on
// screen (a hidden spinner draws no frames).
import QtQuick
import OxUiKit
import Lumvale

HalfRingArc {
    id: spinner

    property real size: 20
    property int period: 1200

    width: size
    height: size
    color: BaseColor.blactSubText
    strokeWidth: 2

    NumberAnimation on rotation {
        from: 0
        to: 360
        duration: spinner.period
        loops: Animation.Infinite
        running: spinner.OnScreen.shown
    }
}
