#pragma once
// The screen metrics of the application's window, and lengths scaled from the design size.
#include <QPointer>
#include <QSizeF>
#include <QWindow>

namespace lumvale {

// The metrics the screens lay out with. On the desktop the "screen" is the application's
// window, and it has no safe-area insets. Thread rule: UI thread; a destroyed window
// reads as 0 × 0.
class Screens {
public:
    // The size the designs are drawn at.
    static constexpr QSizeF kDesignSize{750, 1624};

    explicit Screens(QWindow& window) : _window(&window) {}

    double width() const { return _window ? _window->width() : 0; }
    double height() const { return _window ? _window->height() : 0; }
    static constexpr double topSafeHeight() { return 0; }
    // A design width (or height) scaled to the window's width (or height).
    double scaledWidth(double designLength) const { return designLength * width() / kDesignSize.width(); }
    double scaledHeight(double designLength) const { return designLength * height() / kDesignSize.height(); }

private:
    QPointer<QWindow> _window;
};

}  // namespace lumvale
