// The About page: the window header, the shared top bar with its back button, then,
// centred and at most 456 wide, the title "About" in large bold type (three quick taps
// on it open the environment list), the Legal card and the Information card with the
// version row, the provider and the log exports. The update status is asked once the
// first frame has been drawn.
import QtQuick
import Lumvale

Rectangle {
    id: page
    objectName: "aboutPage"

    property QtObject controller

    color: BaseColor.pageBackground

    Component.onCompleted: AfterNextFrame.run(page, () => page.controller.onFirstFrame())

    PcHeadrCommonWidget {
        id: header
        objectName: "aboutHeader"
        anchors.top: parent.top
        anchors.left: parent.left
    }

    TopNavigationWidgt {
        id: navigation
        objectName: "aboutTopBar"
        anchors.top: header.bottom
        anchors.left: parent.left
        collapsed: true
    }

    Flickable {
        objectName: "aboutScroll"
        anchors.top: navigation.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: column.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column
            objectName: "aboutColumn"
            width: Math.min(456, page.width)
            x: (page.width - width) / 2
            leftPadding: 16
            rightPadding: 16
            bottomPadding: 24
            spacing: 16
            readonly property real innerWidth: width - leftPadding - rightPadding

            OxPressable {
                objectName: "about_environment_switch_trigger"
                width: title.implicitWidth
                height: title.implicitHeight
                tapAction: () => page.controller.tapTitle()
                Text {
                    id: title
                    objectName: "about_title"
                    text: qsTrId("about_title")
                    textFormat: Text.PlainText
                    color: BaseColor.blactText
                    font.pixelSize: 32
                    font.weight: Font.Bold
                }
            }

            CardWidgt {
                objectName: "aboutLegalCard"
                width: column.innerWidth
                title: qsTrId("about_legal")
                rows: [
                    { title: qsTrId("about_termsOfService") },
                    { title: qsTrId("about_privacyPolicy") }
                ]
                onTap: (index, rowTitle) => page.controller.tapLegal(index, rowTitle)
            }

            CardWidgt {
                objectName: "aboutInformationCard"
                width: column.innerWidth
                title: qsTrId("about_information")
                rows: [
                    { title: qsTrId("about_checkUpdate"), subTitle: page.controller ? page.controller.subTitle : "",
                      isShowRed: page.controller ? page.controller.isShowRed : false },
                    { title: qsTrId("about_provider"), subTitle: qsTrId("about_providerValue") },
                    { title: qsTrId("about_exportLogs") }
                ]
                onTap: (index, rowTitle) => page.controller.tapInformation(index, rowTitle)
            }
        }
    }
}
