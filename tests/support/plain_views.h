#pragma once
// Route views whose objects a screen test does not build (the page's binding or logic),
// each shown as a plain white page in its place: the real view, without them, would
// fail and warn on what it lacks. The plain page takes the properties that route views
// are given and the keyboard, as a page does. The screen bench holds one for its engine;
// name the views before they load. GUI thread; the pages' files live as long as the object.
#include <QFile>
#include <QQmlAbstractUrlInterceptor>
#include <QTemporaryDir>

#include <map>

namespace test {

class PlainViews final : public QQmlAbstractUrlInterceptor {
public:
    // Shows a plain page named `objectName` wherever a view file named `fileName` (as
    // "StartPage.qml") would load.
    void replace(const QString& fileName, const QByteArray& objectName) {
        const QString path = _dir.filePath(fileName);
        QFile view(path);
        view.open(QIODevice::WriteOnly);
        view.write("import QtQuick\nRectangle {\n    objectName: \"" + objectName +
                   "\"\n    property QtObject controller\n    property var pageUI\n    property var scannedAccessCode\n"
                   "    property var clipboardAccessCode\n    property var shouldRequest\n    property var allowNativeActivity\n"
                   "    focus: true\n    color: \"white\"\n}\n");
        _views[fileName] = QUrl::fromLocalFile(path);
    }

    QUrl intercept(const QUrl& url, DataType type) override {
        if (type != QmlFile) return url;
        const auto plain = _views.find(url.fileName());
        return plain == _views.end() ? url : plain->second;
    }

private:
    QTemporaryDir _dir;
    std::map<QString, QUrl> _views;
};

}  // namespace test
