#pragma once
// Where the links of a Text item lie, for the Tab stops laid over them.
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace lumvale {

// The links of a styled or rich Text item, found in the layout the item made (no probe
// of its area): one place per link address, in reading order, over the link's part on
// the line where it starts. A place gives `link` (its address), the box of that part
// (`x`, `y`, `width`, `height`: from its first letter's edge to its last one's, the
// line's height) and `glyphs`, the box of the part's drawn letters inside it, in the
// text's coordinates. A plain text has no places and costs no look at its layout.
// Thread rule: the GUI thread. It does not watch the text: ask again when its layout
// changes.
class InlineLinkPlaces : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* text READ text WRITE setText NOTIFY textChanged)

public:
    using QObject::QObject;

    QQuickItem* text() const { return _text; }
    void setText(QQuickItem* text);

    Q_INVOKABLE QVariantList places() const;

signals:
    void textChanged();

private:
    QPointer<QQuickItem> _text;
};

}  // namespace lumvale
