// The product picture of a device model at the given width and height, scaled to fit
// with its proportions kept. The fallback picture shows while no address is known, while
// the picture loads and when it cannot be loaded or decoded. Pictures come through the
// application's HTTP client (image://productpicture), never by the image's own fetch.
import QtQuick
import Lumvale

Item {
    id: icon

    // A model identifier; undefined, null or blank: the fallback stays.
    property var model: undefined

    readonly property alias address: resolver.address
    // A picture that cannot be had arrives empty (see ProductPictureProvider): not shown.
    readonly property bool showsPicture: picture.status === Image.Ready && picture.implicitWidth > 0

    ResolvedProductIcon {
        id: resolver
        model: icon.model
    }

    Image {
        objectName: "productFallback"
        anchors.fill: parent
        visible: !icon.showsPicture
        fillMode: Image.PreserveAspectFit
        source: "qrc:/asset/png/icons/tolvar_device_logo.png"
        // Each icon holds its own small copy, so the picture and its texture go with the view.
        cache: false
    }
    Image {
        id: picture
        objectName: "productPicture"
        anchors.fill: parent
        visible: icon.showsPicture
        asynchronous: true
        cache: false
        fillMode: Image.PreserveAspectFit
        source: resolver.address === "" ? "" : "image://productpicture/" + encodeURIComponent(resolver.address)
    }
}
