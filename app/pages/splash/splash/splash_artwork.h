#pragma once
// The splash artwork's layout: the bottom gap under the title, the logo card's size and
// its top, for the space the artwork gets.
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace lumvale {

struct SplashArtworkInput {
    double width = 0;   // W
    double height = 0;  // H
    double top = 0;     // safe-area insets T, B, L, R
    double bottom = 0;
    double left = 0;
    double right = 0;
    double textScale = 1;  // k
};

struct SplashArtworkLayout {
    double titleLineHeight;  // h: 32 px text at 1.5625
    double bottomGap;        // G: from the title's bottom to the bottom edge
    double logoSize;         // S
    double logoTop;          // Y
};

SplashArtworkLayout splashArtworkLayout(const SplashArtworkInput& input);

// The layout for the splash view: set the inputs, read the results. Thread rule: UI thread.
class SplashArtworkMetrics : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double availableWidth MEMBER _width WRITE setAvailableWidth NOTIFY changed)
    Q_PROPERTY(double availableHeight MEMBER _height WRITE setAvailableHeight NOTIFY changed)
    Q_PROPERTY(double textScale MEMBER _textScale WRITE setTextScale NOTIFY changed)
    Q_PROPERTY(double titleLineHeight READ titleLineHeight NOTIFY changed)
    Q_PROPERTY(double bottomGap READ bottomGap NOTIFY changed)
    Q_PROPERTY(double logoSize READ logoSize NOTIFY changed)
    Q_PROPERTY(double logoTop READ logoTop NOTIFY changed)

public:
    using QObject::QObject;

    void setAvailableWidth(double width) { set(_width, width); }
    void setAvailableHeight(double height) { set(_height, height); }
    void setTextScale(double scale) { set(_textScale, scale); }
    double titleLineHeight() const { return layout().titleLineHeight; }
    double bottomGap() const { return layout().bottomGap; }
    double logoSize() const { return layout().logoSize; }
    double logoTop() const { return layout().logoTop; }

signals:
    void changed();

private:
    // The desktop window has no safe-area insets.
    SplashArtworkLayout layout() const {
        return splashArtworkLayout({.width = _width, .height = _height, .textScale = _textScale});
    }
    void set(double& field, double value) {
        if (field == value) return;
        field = value;
        emit changed();
    }

    double _width = 0;
    double _height = 0;
    double _textScale = 1;
};

}  // namespace lumvale
