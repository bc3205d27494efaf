// An item of an app bar: a button 36 high (and 36 wide for an icon) with the app-bar
// icon style, keeping its own size inside the bar.
import QtQuick
import OxUiKit

UIButton {
    boxHeight: 36
    style: UIButtonStyles.appBarIconStyleValue()
}
