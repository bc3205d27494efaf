// The advanced-settings page: it holds no state of its own and shows the hub's access
// mode through `AdvancedSettingsContent`, following every change of the mode and of the
// mode being applied.
import QtQuick
import Lumvale

AdvancedSettingsContent {
    id: page
    objectName: "advancedSettingsPage"

    // The route registers no controller.
    property QtObject controller
    // The hub's access mode as this page shows it.
    readonly property AdvancedSettingsState access: AdvancedSettingsViews.attach(page)

    isInternetOnly: access ? access.isInternetOnly : false
    isUpdating: access ? access.isUpdating : false
    onChanged: (turnedOn) => { if (access) access.onChanged(turnedOn) }
    onInfoRequested: { if (access) access.showLanInfo() }
}
