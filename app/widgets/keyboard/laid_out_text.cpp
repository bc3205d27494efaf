#include "app/widgets/keyboard/laid_out_text.h"

#include <QAbstractTextDocumentLayout>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextBlock>
#include <QTextDocument>
#include <QtQuick/private/qquicktext_p.h>
#include <QtQuick/private/qquicktext_p_p.h>
#include <QtQuick/private/qquicktextdocument_p.h>

#include <algorithm>
#include <cmath>

namespace lumvale {

namespace {

// Where a text of `textSize` starts inside `room` under `alignment`, as the item places
// its lines when it draws them and when it answers `linkAt`.
qreal alignedX(qreal textWidth, qreal room, int alignment) {
    if (alignment & Qt::AlignRight) return room - textWidth;
    if (alignment & Qt::AlignHCenter) return (room - textWidth) / 2;
    return 0;
}
qreal alignedY(qreal textHeight, qreal room, int alignment) {
    if (alignment & Qt::AlignVCenter) return (room - textHeight) / 2;
    if (alignment & Qt::AlignBottom) return room - textHeight;
    return 0;
}

// The links among a styled layout's formats, in reading order.
std::vector<LaidOutLink> linksOf(const QTextLayout& layout) {
    std::vector<LaidOutLink> links;
    for (const QTextLayout::FormatRange& range : layout.formats()) {
        if (range.format.isAnchor() && !range.format.anchorHref().isEmpty()) {
            links.push_back({range.start, range.length, range.format.anchorHref()});
        }
    }
    std::sort(links.begin(), links.end(), [](const LaidOutLink& a, const LaidOutLink& b) { return a.start < b.start; });
    return links;
}

// The links of a rich text's block, by its characters; the parts of one link that differ
// only in look (a bold word inside it) make one.
std::vector<LaidOutLink> linksOf(const QTextBlock& block) {
    std::vector<LaidOutLink> links;
    for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
        const QTextFragment part = fragment.fragment();
        const QTextCharFormat format = part.charFormat();
        if (!format.isAnchor() || format.anchorHref().isEmpty()) continue;
        const int start = part.position() - block.position();
        if (!links.empty() && links.back().address == format.anchorHref() && links.back().start + links.back().length == start) {
            links.back().length += part.length();
        } else {
            links.push_back({start, part.length(), format.anchorHref()});
        }
    }
    return links;
}

}  // namespace

QRectF drawnLetters(const LaidOutParagraph& paragraph, const QTextLine& line, int start, int length) {
    QRectF ink;
    for (const QGlyphRun& run : line.glyphRuns(start, length)) {
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        QRectF letters;
        for (qsizetype i = 0; i < std::min(glyphs.size(), positions.size()); ++i) {
            const QRectF drawn = run.rawFont().boundingRect(glyphs[i]).translated(positions[i]);
            if (!drawn.isEmpty()) letters |= drawn;
        }
        if (letters.isEmpty()) continue;
        letters.translate(paragraph.origin);
        // An underline runs under the characters' advances, from the edge before the first
        // to the edge after the last (wider than their ink), on the whole pixel row that the
        // item rounds the line's baseline and the font's underline offset to.
        if (run.underline()) {
            const QRectF advances = run.boundingRect().translated(paragraph.origin);
            const qreal top = std::round(paragraph.origin.y() + line.y() + line.ascent() + run.rawFont().underlinePosition());
            letters |= QRectF(advances.left(), top, advances.width(), run.rawFont().lineThickness());
        }
        ink |= letters;
    }
    return ink;
}

bool mayHoldLinks(const QQuickItem& text) {
    const auto* item = qobject_cast<const QQuickText*>(&text);
    if (!item) return false;
    const QQuickTextPrivate* d = QQuickTextPrivate::get(const_cast<QQuickText*>(item));
    return d->styledText || d->richText;
}

std::vector<LaidOutParagraph> laidOutParagraphs(const QQuickItem& text) {
    auto* item = qobject_cast<QQuickText*>(const_cast<QQuickItem*>(&text));
    if (!item) return {};
    const QQuickTextPrivate* d = QQuickTextPrivate::get(item);
    const qreal roomWidth = item->width() - item->leftPadding() - item->rightPadding();
    const qreal roomHeight = item->height() - item->topPadding() - item->bottomPadding();
    const QPointF padded(item->leftPadding(),
                         item->topPadding() + alignedY(d->layedOutTextRect.height() + d->lineHeightOffset(), roomHeight, item->vAlign()));
    if (!d->richText) return {{&d->layout, padded, d->layout.text(), d->styledText ? linksOf(d->layout) : std::vector<LaidOutLink>{}}};
    if (!d->extra.isAllocated() || !d->extra->doc) return {};
    const QTextDocument* document = d->extra->doc;
    const QPointF aligned = padded + QPointF(alignedX(d->layedOutTextRect.width(), roomWidth, item->effectiveHAlign()), 0);
    std::vector<LaidOutParagraph> paragraphs;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        if (!layout || layout->lineCount() == 0) continue;
        // The item draws a block's lines from the corner of the block's box, though their
        // own places already hold how far its first line starts below that corner (lines
        // of a fixed height start lower): so it draws them lower than it lays them out.
        const QRectF placed = document->documentLayout()->blockBoundingRect(block);
        paragraphs.push_back({layout, aligned + placed.topLeft(), block.text(), linksOf(block)});
    }
    return paragraphs;
}

}  // namespace lumvale
