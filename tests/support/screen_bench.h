#pragma once
// The screen-check bench: loads a QML component offscreen into a window of a given size,
// renders and grabs frames (each kept as a PNG under the build tree's screenshots/
// folder), and checks item geometry, pixels and texts. Route views whose objects a test
// does not build it shows as plain pages (`plainViews`).
#include "tests/support/plain_views.h"

#include <QColor>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QSize>
#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace test {

// What a text item should show; unset parts are not checked.
struct TextLook {
    QString text;
    std::optional<int> pixelSize;
    std::optional<int> weight;  // QFont::Weight
    std::optional<QRgb> color;  // ARGB
};

// The bench sets the application's font, so grabs are the same on every machine.
// Checks compare exactly: sample pixels inside areas, never on anti-aliased edges.
class ScreenBench {
public:
    explicit ScreenBench(QSize windowSize);
    ~ScreenBench();

    // The engine, prepared for the application's modules; provide singletons before `load`.
    QQmlEngine& engine() { return _engine; }
    QQuickWindow& window() { return *_window; }
    // The views shown as plain pages; name them before they load.
    PlainViews& plainViews() { return _plainViews; }

    // Creates the component whose QML text is `qml` (with its own imports) as the
    // window's content and shows the window. Null, with a test failure naming the
    // errors, when the component does not load.
    QQuickItem* load(const QByteArray& qml);

    // Renders a frame and returns it; saved as <suite>.<test>.<name>.png.
    QImage grab(const QString& name);

    // The item of that objectName under the loaded root (or the root itself), among its
    // object children or else among the items it shows; null if none.
    QQuickItem* item(const QString& objectName) const;
    // Waits until `item(objectName)` is there and visible; null, with a test failure, if
    // it never is.
    QQuickItem* shownItem(const QString& objectName) const;
    // A left click at the item's centre.
    void tap(const QQuickItem* target);
    // The item's centre in window coordinates.
    static QPoint centreOf(const QQuickItem* item);

    // The item's rectangle in window coordinates.
    ::testing::AssertionResult hasGeometry(const QString& objectName, const QRectF& expected) const;
    // The exact ARGB of the grab at `point`.
    static ::testing::AssertionResult hasPixel(const QImage& grab, QPoint point, QRgb expected);
    // A text item's text, and its pixel size, weight and colour where given.
    ::testing::AssertionResult hasText(const QString& objectName, const TextLook& expected) const;

    // Keeps `image` as `file`.png in the grabs' folder. It is written whole under a
    // name of its own and then renamed, so that a grab of the same name by another
    // test run of this build folder replaces it and never mixes with it.
    static bool keep(const QImage& image, const QString& file);

private:
    PlainViews _plainViews;
    QQmlEngine _engine;
    std::unique_ptr<QQuickWindow> _window;
    std::unique_ptr<QObject> _root;
};

// 0xAARRGGBB, as the checks' messages write colours.
QString argbText(QRgb color);

}  // namespace test
