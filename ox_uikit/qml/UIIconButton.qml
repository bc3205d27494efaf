// An icon button: a 36 × 36 box with the kit's icon style unless given otherwise.
import QtQuick
import OxUiKit

UIButton {
    boxWidth: 36
    boxHeight: 36
    style: UIButtonStyles.iconStyleValue()
}
