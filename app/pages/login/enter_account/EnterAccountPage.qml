// The account page: "Enter Lumvale Account" with its tip, the kit's input row labelled
// "Lumvale Account" over the controller's account text, and "Confirm" at the bottom,
// whose tap does nothing.
import QtQuick
import OxUiKit
import Lumvale

EntryStepPage {
    id: page
    objectName: "enterAccountPage"

    property QtObject controller

    title: qsTrId("auth_enterTolvarAccount")
    tip: qsTrId("auth_enterTolvarAccountTip")
    buttonText: qsTrId("base_confirm")
    buttonName: "enterAccountConfirm"
    // The confirm action has no effect.
    buttonAction: () => {}

    UISingletInput {
        id: account
        objectName: "enterAccountInput"
        width: parent.width
        title: qsTrId("auth_tolvarAccount")
        text: page.controller ? page.controller.accountText : ""
    }
    Connections {
        target: account.input
        function onTextEdited() { page.controller.accountText = account.text }
    }
}
