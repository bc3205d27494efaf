#pragma once
// A Text item's own layout, read as the item drew it.
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTextLayout>

#include <vector>

class QQuickItem;

namespace lumvale {

// A link's characters within a paragraph: from `start`, `length` of them, to `address`.
struct LaidOutLink {
    int start;
    int length;
    QString address;
};

// One paragraph of a Text item as the item laid it out: its layout, where that layout's
// coordinates start in the item's, its characters (a rich text's layout holds none of its
// own) and the links among them in reading order.
struct LaidOutParagraph {
    const QTextLayout* layout;
    QPointF origin;
    QString characters;
    std::vector<LaidOutLink> links;
};

// The paragraphs that the Text item `text` shows (plain, styled or rich), read from the
// layout the item itself made and draws, so whatever its font, width, wrapping,
// alignment, padding or line height, a place found in them is where the item shows it:
// a second layout of the same text could break its lines elsewhere. Empty for an item
// that is no Text. The layouts belong to the item and change on its next layout: use
// them at once. Thread rule: the GUI thread. It does not read an elided text's
// shortened line, nor inline images or tables of a rich text.
std::vector<LaidOutParagraph> laidOutParagraphs(const QQuickItem& text);

// The box of what the `length` characters from `start` on `line` of `paragraph` draw
// (their ink and underline, not their advance), in the text's coordinates, as the item
// draws it; empty where they draw nothing (spaces).
QRectF drawnLetters(const LaidOutParagraph& paragraph, const QTextLine& line, int start, int length);

// Whether the Text item `text` is read as styled or rich text, the formats that can hold
// links; a plain text holds none.
bool mayHoldLinks(const QQuickItem& text);

}  // namespace lumvale
