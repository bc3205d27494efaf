// The back button of an app bar: the left chevron in the button's foreground colour.
import QtQuick
import OxUiKit

UIButton {
    boxWidth: 44
    boxHeight: 44
    style: UIButtonStyles.appBarIconStyleValue()
    contentItem: OxFontIcon {
        objectName: "chevron"
        codePoint: 0xE6E1
        family: "UIKitFontIcon"
        size: 22
    }
}
