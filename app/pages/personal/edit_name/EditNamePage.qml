// The user-name change: the window header and the top bar, then, in a column at most 520
// wide, the title and an information card; while the change is allowed, the label, the
// 48-high name field (its outline in the error colour for a failing name, in the accent
// colour while focused or filled), the three rule lines (each in the error colour when a
// non-empty name breaks it) and "Confirm". The name is drawn as plain text.
import QtQuick
import Lumvale

Rectangle {
    id: page
    objectName: "editNamePage"

    property QtObject controller
    readonly property color accent: "#ff5271ec"

    color: BaseColor.pageBackground

    Component.onCompleted: if (controller) nameInput.setText(controller.initialUserName)

    component Rule: Text {
        property bool failed: false
        width: parent ? parent.width : 0
        wrapMode: Text.Wrap
        color: failed ? BaseColor.error : BaseColor.greyText
        font.pixelSize: 12
    }

    PcHeadrCommonWidget {
        id: header
        objectName: "editNameHeader"
        anchors.top: parent.top
        anchors.left: parent.left
    }

    TopNavigationWidgt {
        id: navigation
        objectName: "editNameTopBar"
        anchors.top: header.bottom
        anchors.left: parent.left
        collapsed: true
    }

    Flickable {
        anchors.top: navigation.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: column.implicitHeight
        // Scrolls only when the column is taller than the room.
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: column
            objectName: "editNameColumn"
            width: Math.min(520, parent.width) - 32
            x: (parent.width - width) / 2
            bottomPadding: 24
            spacing: 16

            Text {
                objectName: "editNameTitle"
                width: parent.width
                text: qsTrId("device_editNameTitle")
                color: BaseColor.blactText
                font.pixelSize: 24
                font.weight: Font.Bold
            }
            Rectangle {
                objectName: "editNameInfoCard"
                width: parent.width
                height: infoRow.implicitHeight + 24
                radius: 12
                color: "white"
                Row {
                    id: infoRow
                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: 8
                    Image {
                        width: 16
                        height: 16
                        sourceSize: Qt.size(32, 32)
                        source: "qrc:/asset/png/icons/ask.png"
                    }
                    Text {
                        objectName: "editNameInfoText"
                        width: parent.width - 24
                        wrapMode: Text.Wrap
                        text: page.controller ? page.controller.infoMessage : ""
                        color: BaseColor.greyText
                        font.pixelSize: 14
                    }
                }
            }
            Column {
                objectName: "editNameForm"
                visible: page.controller ? page.controller.showEditForm : false
                width: parent.width
                spacing: 8

                Text {
                    text: qsTrId("auth_username")
                    color: BaseColor.blactText
                    font.pixelSize: 14
                    font.weight: Font.Medium
                }
                Rectangle {
                    objectName: "editNameBox"
                    width: parent.width
                    height: 48
                    radius: 12
                    color: "white"
                    border.width: 1
                    border.color: page.controller && page.controller.hasInvalidUsername ? BaseColor.error
                                : nameInput.activeFocus || nameInput.text !== "" ? page.accent : "#ffd5dbe8"

                    FormattedTextInput {
                        id: nameInput
                        objectName: "editNameInput"
                        // The outline draws a filled field as focused, so the field opens
                        // with the keyboard: the route's view gives it here.
                        focus: true
                        anchors.left: parent.left
                        anchors.leftMargin: 16
                        anchors.right: clear.left
                        anchors.verticalCenter: parent.verticalCenter
                        font.pixelSize: 16
                        color: BaseColor.blactText
                        EnterKey.type: Qt.EnterKeyDone
                        formatEdit: (oldText, oldCaret, newText, newCaret) =>
                            page.controller.formatNameEdit(oldText, oldCaret, newText, newCaret)
                        onEdited: (text) => page.controller.onUsernameChanged(text)
                        onAccepted: page.controller.submitTapped()
                        Text {
                            anchors.fill: parent
                            verticalAlignment: Text.AlignVCenter
                            visible: nameInput.text === "" && nameInput.preeditText === ""
                            text: qsTrId("auth_enterUsernameHint")
                            elide: Text.ElideRight
                            color: "#ffb0b3ba"
                            font: nameInput.font
                        }
                    }
                    InputClearSuffix {
                        id: clear
                        objectName: "editNameClear"
                        anchors.right: parent.right
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        field: nameInput
                        onChanged: (text) => page.controller.onUsernameChanged(text)
                    }
                }
                Rule {
                    objectName: "editNameRuleLength"
                    text: qsTrId("auth_usernameRuleLength")
                    failed: page.controller ? page.controller.lengthRuleFailed : false
                }
                Rule {
                    objectName: "editNameRuleStart"
                    text: qsTrId("auth_usernameRuleStart")
                    failed: page.controller ? page.controller.startRuleFailed : false
                }
                Rule {
                    objectName: "editNameRuleCharset"
                    text: qsTrId("auth_usernameRuleCharset")
                    failed: page.controller ? page.controller.charsetRuleFailed : false
                }
                Item { width: 1; height: 16 }
                LoadingButtonWidget {
                    buttonKey: "edit_name_confirm_button"
                    width: parent.width
                    text: qsTrId("base_confirm")
                    isLoading: page.controller ? page.controller.isSubmitting : false
                    pressAction: page.controller && page.controller.canSubmit ? () => page.controller.submitTapped() : null
                }
            }
        }
    }
}
