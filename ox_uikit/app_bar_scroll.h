#pragma once
// How far the content under an app bar has scrolled, and the shadow and background
// that follow from it.
#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace lumvale {

// The bar has no shadow until the first scroll notification, and keeps one after. The
// progress is the offset ÷ 50 (at most 1, negative while the content is pulled past its
// start); once it reached 0.8, offsets of 50 and more leave it alone. Thread rule: UI thread.
class AppBarScroll : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool scrolled READ scrolled NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(int shadowAlpha READ shadowAlpha NOTIFY changed)
    Q_PROPERTY(bool whiteBackground READ whiteBackground NOTIFY changed)

public:
    using QObject::QObject;

    bool scrolled() const { return _scrolled; }
    double progress() const { return _progress; }
    // The shadow's alpha byte, 0 to 60; 0 without a shadow.
    int shadowAlpha() const;
    // White once the shadow shows at a progress of 0.8 or more; else the bar's colour.
    bool whiteBackground() const { return _scrolled && _progress >= 0.8; }

    // A scroll notification at `offset`.
    Q_INVOKABLE void scrolledTo(double offset);
    // The bar now follows another scroll view, at `offset` (none: not attached yet).
    // The scrolled flag stays as it was.
    Q_INVOKABLE void followed(double offset, bool attached = true);

signals:
    void changed();

private:
    bool _scrolled = false;
    double _progress = 0;
};

}  // namespace lumvale
