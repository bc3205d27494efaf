/*
 * Turns QML text into items in a real window and compares the outcome with what a test expects.
 * The constructor readies font, engine and window, `load` puts a root item in the window and shows
 * it, and then `grab` renders frames while the checks look items up by objectName. Lookups start
 * at `_root`, so they find nothing before a successful load. The `has...` checks return their
 * message to the caller, whereas `load` and `grab` record a failure themselves.
 */
#include "tests/support/screen_bench.h"

#include "app/common/qml_engine.h"
#include "app/theme/app_font.h"
#include "tests/support/run_loop.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QSaveFile>
#include <QTest>

namespace test {

QString argbText(QRgb color) {
    // Eight digits keep a zero alpha visible: 0x00112233 stays 0x00112233. Only the digits are
    // upper-cased, or the prefix would become 0X.
    return QStringLiteral("0x") + QStringLiteral("%1").arg(color, 8, 16, QLatin1Char('0')).toUpper();
}

bool ScreenBench::keep(const QImage& image, const QString& file) {
    const QString folder = QStringLiteral(LUMVALE_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    QSaveFile saved(folder + u'/' + file + QStringLiteral(".png"));
    // If opening or encoding fails, commit() is not reached and QSaveFile discards its temporary
    // file, so an earlier picture of that name stays. A folder that could not be made shows up
    // here as a failed open.
    return saved.open(QIODevice::WriteOnly) && image.save(&saved, "PNG") && saved.commit();
}

ScreenBench::ScreenBench(QSize windowSize) : _window(std::make_unique<QQuickWindow>()) {
    QGuiApplication::setFont(lumvale::appFont());
    lumvale::prepareQmlEngine(_engine);
    // The engine keeps only a pointer to the interceptor, so `_plainViews` must stay declared
    // before `_engine`: members are destroyed in reverse order, the engine first.
    _engine.addUrlInterceptor(&_plainViews);
    _window->resize(windowSize);
    // This is the colour a grab shows wherever the content paints nothing.
    _window->setColor(Qt::white);
}

ScreenBench::~ScreenBench() {
    // The content goes before the window it is drawn in. The renderer frees the textures
    // of pictures that went on its next frame: draw one, or they stay until exit. Items
    // and textures are freed by deferred deletes, which need a turn that a test's end
    // does not give: run them here.
    _root.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Skipped for a window that is not exposed, such as one that `load` never got to show.
    if (_window->isExposed()) _window->grabWindow();
    _window->releaseResources();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    _window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QQuickItem* ScreenBench::load(const QByteArray& qml) {
    QQmlComponent component(&_engine);
    // Nothing is read from this address, as the text comes from `qml`; it is the base for relative
    // addresses and the place that errors name, as in "View.qml:2" for the second line of the
    // text.
    component.setData(qml, QUrl(QStringLiteral("qrc:/screen_bench/View.qml")));
    std::unique_ptr<QObject> created(component.create());
    auto* root = qobject_cast<QQuickItem*>(created.get());
    // A root that is not a visual item, such as a plain QtObject, ends here too, and `created`
    // deletes it on return.
    if (!root) {
        ADD_FAILURE() << "component did not load: " << component.errorString().toStdString();
        return nullptr;
    }
    // This sets only the visual parent; ownership stays with the unique_ptr, which is why the
    // destructor can drop the content before the window.
    root->setParentItem(_window->contentItem());
    // A second load deletes the previous root here, so item pointers obtained from it are no
    // longer valid.
    _root = std::move(created);
    _window->show();
    if (!QTest::qWaitForWindowExposed(_window.get())) ADD_FAILURE() << "window not exposed";
    // The pointer starts off the window, wherever an earlier test's window left it: Qt makes
    // no hover of a move to where the pointer already is.
    QTest::mouseMove(_window.get(), QPoint(-1, -1));
    return root;
}

QImage ScreenBench::grab(const QString& name) {
    QImage image = _window->grabWindow();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    QString file = name;
    // A grab "scene" in ScreenBenchTest.PassesWhatWasDrawn becomes
    // "ScreenBenchTest.PassesWhatWasDrawn.scene". Parameterised tests have slashes in their names,
    // which would otherwise be read as folders, so they are replaced below.
    if (info) file = QStringLiteral("%1.%2.%3").arg(QString::fromUtf8(info->test_suite_name()), QString::fromUtf8(info->name()), name);
    file.replace(u'/', u'_');
    if (!keep(image, file)) ADD_FAILURE() << "could not save grab " << file.toStdString();
    return image;
}

namespace {

// The item of that objectName among the visual descendants of `item`: views that a
// Repeater or a ListView creates belong to their model, not to the item they are shown in.
QQuickItem* findShownItem(const QQuickItem& item, const QString& objectName) {
    // Depth first: a child's whole subtree is searched before its next sibling, and the first
    // match wins when a name occurs twice.
    for (QQuickItem* child : item.childItems()) {
        if (child->objectName() == objectName) return child;
        if (QQuickItem* found = findShownItem(*child, objectName)) return found;
    }
    return nullptr;
}

}  // namespace

QQuickItem* ScreenBench::shownItem(const QString& objectName) const {
    QQuickItem* found = nullptr;
    // The lookup is repeated on each poll, so an item that a binding or a model creates meanwhile
    // is still found.
    runUntil([&] { return (found = item(objectName)) && found->isVisible(); });
    return found;
}

void ScreenBench::tap(const QQuickItem* target) {
    // The click goes to the window at that point, not to the item itself, so an item lying on top
    // there can take it. `target` must not be null.
    QTest::mouseClick(_window.get(), Qt::LeftButton, {}, centreOf(target));
}

QPoint ScreenBench::centreOf(const QQuickItem* item) {
    // An unscaled item at (10,20) sized 40x30 in the scene gives (30,35); halves are rounded to
    // whole pixels.
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

QQuickItem* ScreenBench::item(const QString& objectName) const {
    auto* root = qobject_cast<QQuickItem*>(_root.get());
    if (!root) return nullptr;
    if (root->objectName() == objectName) return root;
    // findChild searches the object tree at every depth but leaves out the root itself, hence the
    // check before it. Items that only the visual tree links to the root are left to the last
    // search.
    if (auto* found = root->findChild<QQuickItem*>(objectName)) return found;
    return findShownItem(*root, objectName);
}

::testing::AssertionResult ScreenBench::hasGeometry(const QString& objectName, const QRectF& expected) const {
    const QQuickItem* found = item(objectName);
    if (!found) return ::testing::AssertionFailure() << "no item named " << objectName.toStdString();
    const QRectF rect = found->mapRectToScene(QRectF(0, 0, found->width(), found->height()));
    // QRectF compares with a small tolerance, so rounding from the mapping does not fail the
    // check, while a height of 31 instead of 30 does.
    if (rect == expected) return ::testing::AssertionSuccess();
    auto text = [](const QRectF& r) {
        return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
    };
    return ::testing::AssertionFailure() << "item " << objectName.toStdString() << " at " << text(expected)
                                         << " expected, found " << text(rect);
}

::testing::AssertionResult ScreenBench::hasPixel(const QImage& grab, QPoint point, QRgb expected) {
    // Must come before pixel(), which has no valid result outside the image: a grab 100 wide has x
    // from 0 to 99.
    if (!grab.rect().contains(point)) {
        return ::testing::AssertionFailure() << "pixel (" << point.x() << "," << point.y() << ") lies outside the grab";
    }
    const QRgb found = grab.pixel(point);
    if (found == expected) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << point.x() << "," << point.y() << "): expected "
                                         << argbText(expected).toStdString() << ", found " << argbText(found).toStdString();
}

::testing::AssertionResult ScreenBench::hasText(const QString& objectName, const TextLook& expected) const {
    const QQuickItem* found = item(objectName);
    if (!found) return ::testing::AssertionFailure() << "no item named " << objectName.toStdString();
    const std::string where = "text " + objectName.toStdString();
    // Properties are read by name, so the check works for any item type that has them; an item
    // without a `text` property reads as empty text.
    const QString text = found->property("text").toString();
    if (text != expected.text) {
        return ::testing::AssertionFailure() << where << ": expected \"" << expected.text.toStdString() << "\", found \""
                                             << text.toStdString() << "\"";
    }
    const QFont font = found->property("font").value<QFont>();
    // The parts are checked in turn and only the first mismatch is reported. A font sized in
    // points has pixel size -1.
    if (expected.pixelSize && font.pixelSize() != *expected.pixelSize) {
        return ::testing::AssertionFailure() << where << ": expected pixel size " << *expected.pixelSize << ", found "
                                             << font.pixelSize();
    }
    if (expected.weight && font.weight() != *expected.weight) {
        return ::testing::AssertionFailure() << where << ": expected weight " << *expected.weight << ", found "
                                             << font.weight();
    }
    // Alpha is part of the comparison, so "#112233" in QML must be expected as 0xFF112233.
    const QRgb color = found->property("color").value<QColor>().rgba();
    if (expected.color && color != *expected.color) {
        return ::testing::AssertionFailure() << where << ": expected colour " << argbText(*expected.color).toStdString()
                                             << ", found " << argbText(color).toStdString();
    }
    return ::testing::AssertionSuccess();
}

}  // namespace test
