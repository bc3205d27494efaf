// The standard icon views of the FASolid font's glyphs, used as `FASolidIcons.Qrcode {}`.
import QtQuick

QtObject {
    // The QR-code symbol at size 14 in the application's primary blue.
    component Qrcode: OxFontIcon {
        codePoint: 0xE9EF
        family: "FASolid"
        size: 14
        color: "#ff5271ec"
    }
}
