#pragma once
// The application's clipboard as views read it.
#include "app/common/clipboard_text_reader.h"
#include "ox_uikit/qml_singleton.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace lumvale {

// Thread rule: UI thread. Hands views' logic the reader the owner gives it (the system
// clipboard in the application, any text in tests).
class ViewClipboard : public QObject {
    Q_OBJECT

public:
    explicit ViewClipboard(ClipboardTextReader& reader, QObject* parent = nullptr) : QObject(parent), _reader(reader) {}

    ClipboardTextReader& reader() const { return _reader; }

private:
    ClipboardTextReader& _reader;
};

struct ViewClipboardQml {
    Q_GADGET
    QML_FOREIGN(lumvale::ViewClipboard)
    QML_SINGLETON
    QML_NAMED_ELEMENT(ViewClipboard)

public:
    static ViewClipboard* create(QQmlEngine* engine, QJSEngine*) { return providedQmlSingleton<ViewClipboard>(engine); }
};

}  // namespace lumvale
