// The splash: the brand artwork for the splash's 3 s. Its controller decides where the
// user goes next and navigates at the deadline; this view starts it when shown and ends
// it when gone.
import QtQuick
import Lumvale

Item {
    id: page
    objectName: "splashPage"

    property QtObject controller

    Component.onCompleted: if (controller) controller.start()
    Component.onDestruction: if (controller) controller.stop()

    SplashArtworkMetrics {
        id: metrics
        availableWidth: page.width
        availableHeight: page.height
    }

    Rectangle {
        objectName: "splashBackground"
        anchors.fill: parent
        color: "#fff4f9fd"
        gradient: Gradient {
            GradientStop { position: 0; color: "#fff4f9fd" }
            GradientStop { position: 1; color: "#ffffffff" }
        }
    }

    // The band the card and the title are centred in: 24 in from the sides.
    Item {
        id: band
        x: 24
        width: Math.max(0, page.width - 48)
        height: page.height

        // The card's shadow: 0x0A0F172A, 0.02 × S down, blurred over 0.14 × S.
        Repeater {
            model: 4
            Rectangle {
                readonly property real spread: metrics.logoSize * 0.14 * (index + 1) / 8
                x: logoCard.x - spread
                y: logoCard.y + metrics.logoSize * 0.02 - spread
                width: logoCard.width + 2 * spread
                height: logoCard.height + 2 * spread
                radius: logoCard.radius + spread
                color: Qt.rgba(0x0F / 255, 0x17 / 255, 0x2A / 255, 0x0A / 255 / 2)
                visible: metrics.logoSize > 0
            }
        }

        Rectangle {
            id: logoCard
            objectName: "logoCard"
            width: metrics.logoSize
            height: metrics.logoSize
            x: (band.width - width) / 2
            y: metrics.logoTop
            radius: 0.12 * metrics.logoSize
            color: "white"

            // Loads the logo; the card draws it once it is there.
            Image {
                id: logo
                objectName: "logo"
                visible: false
                source: "qrc:/asset/png/icons/splash_brand_logo.png"
                asynchronous: true
                // Shown once per run: not kept in the picture cache, so its texture goes with the page.
                cache: false
                onStatusChanged: {
                    if (status === Image.Ready) logoPainter.loadImage(source)
                    if (!page.controller) return
                    if (status === Image.Ready) page.controller.artworkPrepared("")
                    else if (status === Image.Error) page.controller.artworkPrepared("cannot load " + source)
                }
            }

            // The logo fitted inside the card and clipped to its rounded corners. The canvas draws
            // pictures without smoothing, which leaves a logo drawn smaller than its pixels with
            // stair-stepped edges: it paints at the logo's own resolution and is scaled down to
            // the card by the smooth scaling of the scene.
            Canvas {
                id: logoPainter
                readonly property real density: logo.status === Image.Ready && logoCard.width > 0
                    ? Math.max(1, Math.min(logo.sourceSize.width, logo.sourceSize.height) / logoCard.width) : 1
                width: logoCard.width * density
                height: logoCard.height * density
                transformOrigin: Item.TopLeft
                scale: 1 / density
                smooth: true
                onImageLoaded: requestPaint()
                onWidthChanged: requestPaint()
                onPaint: {
                    const ctx = getContext("2d")
                    ctx.reset()
                    if (!isImageLoaded(logo.source) || width <= 0) return
                    const r = logoCard.radius * density
                    ctx.beginPath()
                    ctx.roundedRect(0, 0, width, height, r, r)
                    ctx.clip()
                    const scale = Math.min(width / logo.sourceSize.width, height / logo.sourceSize.height)
                    const w = logo.sourceSize.width * scale
                    const h = logo.sourceSize.height * scale
                    ctx.drawImage(logo.source, (width - w) / 2, (height - h) / 2, w, h)
                }
            }
        }

        Text {
            objectName: "title"
            width: band.width
            anchors.bottom: parent.bottom
            anchors.bottomMargin: metrics.bottomGap
            horizontalAlignment: Text.AlignHCenter
            text: "Lumvale"
            font.family: "SplashNunitoSans"
            font.pixelSize: 32
            font.weight: 700
            lineHeightMode: Text.ProportionalHeight
            lineHeight: 1.5625
            color: "#e614171c"
        }
    }
}
