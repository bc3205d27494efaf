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
// line's height) and `glyphs`, the box of the letters its ring goes round: the part's
// drawn letters and the marks of punctuation that cling to it (`clingsAfterLink`), in
// the text's coordinates. A plain text has no places and costs no look at its layout.
// A hidden text has none. Thread rule: the GUI thread. It does not watch the text: call
// `measure` when its layout changes.
class InlineLinkPlaces : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QVariantList places READ places NOTIFY placesChanged)

public:
    using QObject::QObject;

    QQuickItem* text() const { return _text; }
    void setText(QQuickItem* text);
    // The places found by the last `measure`.
    QVariantList places() const { return _places; }

    // Finds the places anew; they change (and tell so) only where a link moved, so the
    // stop that holds the keyboard stays.
    Q_INVOKABLE void measure();

    // Whether `character`, written right after a link with no space between, clings to
    // it: a mark that ends a phrase (a full stop, a comma, a closing bracket or quote).
    // No ring fits between the two without opening a gap that reads as a space, so the
    // link's ring goes round both, and the text keeps no room for the ring there.
    static bool clingsAfterLink(QChar character);

signals:
    void textChanged();
    void placesChanged();

private:
    QVariantList found() const;

    QPointer<QQuickItem> _text;
    QVariantList _places;
};

}  // namespace lumvale
