// The accent button: its text on one line, full width, 55 high.
import QtQuick
import OxUiKit

UIButton {
    style: UIButtonStyles.primaryStyleValue()
}
