// The language dialog of the settings page, as a standard alert: the title "Language",
// the rows "中文" and "English", each with a radio button that shows the current value
// (neither for "auto"), and one "Cancel" button that only closes it. A row or its
// radio button applies that language.
import QtQuick
import QtQuick.Controls
import OxUiKit
import Lumvale

OxDialogPanel {
    id: dialog
    objectName: "languageDialog"

    property QtObject controller
    // The settings page's controller.
    property QtObject logic

    component LanguageRow: OxPressable {
        id: row
        property string value
        property string label
        width: dialog.width
        height: 48
        keyboardStop: true
        // The panel clips a mark drawn outside the row.
        focusOutset: -4
        focusRadius: dialog.radius
        tapAction: () => dialog.logic.chooseLanguage(row.value)
        Item {
            width: row.width
            height: row.height
            Text {
                objectName: "languageRowLabel_" + row.value
                x: 24
                anchors.verticalCenter: parent.verticalCenter
                text: row.label
                color: UIColor.primaryText
                font.pixelSize: 16
            }
            RadioButton {
                objectName: "languageRadio_" + row.value
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                checked: dialog.logic.language === row.value
                // The radio only reflects the value; a tap applies the row's language. The
                // row is the keyboard's stop.
                checkable: false
                focusPolicy: Qt.NoFocus
                onClicked: dialog.logic.chooseLanguage(row.value)
            }
        }
    }

    Item { width: 1; height: 20 }
    Text {
        objectName: "languageDialogTitle"
        x: 16
        width: parent.width - 32
        text: qsTrId("settings_language")
        horizontalAlignment: Text.AlignHCenter
        color: UIColor.primaryText
        font.pixelSize: 18
        font.weight: Font.Bold
    }
    Item { width: 1; height: 8 }
    LanguageRow { objectName: "languageRow_zh"; value: "zh"; label: qsTrId("settings_language_chinese") }
    LanguageRow { objectName: "languageRow_en"; value: "en"; label: qsTrId("settings_language_english") }
    Item { width: 1; height: 8 }
    OxDialogButtons {
        objectName: "languageDialogButtons"
        x: 16
        width: parent.width - 32
        showCancel: false
        confirmLabel: qsTrId("base_cancel")
        onConfirmed: AppNavigator.pop()
    }
    Item { width: 1; height: 16 }
}
