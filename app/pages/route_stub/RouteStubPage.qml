// Stands for a screen whose area is not built yet: it names the route, the screen it
// will show and the values its arguments were read into.
import QtQuick
import OxUiKit
import Lumvale

Rectangle {
    id: page
    objectName: "routeStubPage"

    property QtObject controller
    property string routeName
    property string screen
    property var values: ({})
    property string valuesText

    color: UIColor.mainBg

    UIAppBar {
        id: bar
        width: parent.width
        title: page.screen
        canPop: AppNavigator.canPop
        onBack: AppNavigator.back()
    }

    Column {
        anchors.centerIn: parent
        spacing: 8
        Text { objectName: "stubRouteName"; text: page.routeName; font.pixelSize: 16; color: BaseColor.blactText }
        Text { objectName: "stubValues"; text: page.valuesText; font.pixelSize: 14; color: BaseColor.blactSubText }
    }
}
