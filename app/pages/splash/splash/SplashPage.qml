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

            // The logo fitted inside the card, clipped to its corners by the picture itself (its
            // corners are rounded by 0.12 of its side, as the card's). Read as the page is made, so
            // the card's first frame shows it: a picture read in the background, or painted on a
            // canvas, left the card an empty tile for its first frames. Drawn at half its pixels
            // with smooth scaling, the rings' edges stay smooth.
            Image {
                id: logo
                objectName: "logo"
                anchors.fill: parent
                source: "qrc:/asset/png/icons/splash_brand_logo.png"
                fillMode: Image.PreserveAspectFit
                // Shown once per run: not kept in the picture cache, so its texture goes with the page.
                cache: false
                onStatusChanged: {
                    if (!page.controller) return
                    if (status === Image.Ready) page.controller.artworkPrepared("")
                    else if (status === Image.Error) page.controller.artworkPrepared("cannot load " + source)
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
