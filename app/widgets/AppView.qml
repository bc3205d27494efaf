// The application view: the navigator's routes inside the root scopes, from the outside
// in: the theme's page background, the gesture scope (a tap on an empty spot drops the
// focus, a pan there moves the window, which has no system title bar), the text-size
// shield, and the toast layer and the snack bar above the routes. The log shortcut is an event filter of
// the whole application, so it needs no place here.
import QtQuick
import Lumvale

Rectangle {
    id: root

    anchors.fill: parent
    color: ThemeController.theme.scaffoldBackground

    AppGestureScope {
        objectName: "appGestureScope"
        anchors.fill: parent
        panStartAction: () => WindowManager.startDragging()

        NoScaleTextWidget {
            anchors.fill: parent

            NavigatorView {}
            ToastLayer {}
            SnackBarLayer {}
        }
    }
}
