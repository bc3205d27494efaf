// The place below every top navigation bar where the application-wide no-network banner
// goes. What the banner shows is not settled yet, so the slot takes no space.
import QtQuick

Item {
    objectName: "noNetworkBannerSlot"
    implicitHeight: 0
}
