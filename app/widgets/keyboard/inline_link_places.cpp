/*
 * Measures where a text's links lie and publishes the boxes as QML maps. Each measure call walks
 * the laid-out paragraphs, turns the first laid-out part of each address into a place, and
 * replaces the stored list only if something differs.
 */
#include "app/widgets/keyboard/inline_link_places.h"

#include "app/widgets/keyboard/laid_out_text.h"

#include <QRectF>
#include <QSet>
#include <QVariantMap>

#include <algorithm>

namespace lumvale {

namespace {

QVariantMap boxOf(const QRectF& box) {
    return {{QStringLiteral("x"), box.x()}, {QStringLiteral("y"), box.y()}, {QStringLiteral("width"), box.width()},
            {QStringLiteral("height"), box.height()}};
}

}  // namespace

void InlineLinkPlaces::setText(QQuickItem* text) {
    if (_text == text) return;
    _text = text;
    emit textChanged();
}

void InlineLinkPlaces::measure() {
    QVariantList now = found();
    if (now == _places) return;
    _places = std::move(now);
    emit placesChanged();
}

bool InlineLinkPlaces::clingsAfterLink(QChar character) {
    switch (character.category()) {
    case QChar::Punctuation_Other:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_FinalQuote:
        return true;
    default:
        return false;
    }
}

QVariantList InlineLinkPlaces::found() const {
    if (!_text || !_text->isVisible() || !mayHoldLinks(*_text)) return {};
    QVariantList found;
    QSet<QString> seen;
    for (const LaidOutParagraph& paragraph : laidOutParagraphs(*_text)) {
        for (const LaidOutLink& link : paragraph.links) {
            if (seen.contains(link.address)) continue;
            const QTextLine line = paragraph.layout->lineForTextPosition(link.start);
            if (!line.isValid()) continue;
            // Marked only once a valid line is found, so a later link with the same address can
            // still supply the place.
            seen.insert(link.address);
            // The spaces that end a line draw nothing and take no tap.
            const QString& characters = paragraph.characters;
            const int lineEnd = line.textStart() + line.textLength();
            // A link wrapping onto the next line is cut at this line's end: start 10, length 8 and
            // a line ending at 15 give 15. If character 14 is a space, the end drops to 14, and at
            // least one character is kept. Marks are added only when the link's true end, 18 here,
            // lies on this line.
            int end = std::min(link.start + link.length, lineEnd);
            while (end > link.start + 1 && characters.at(end - 1).isSpace()) --end;
            // What clings to the link follows its last letter on the same line.
            int ringEnd = end;
            while (end == link.start + link.length && ringEnd < lineEnd && clingsAfterLink(characters.at(ringEnd))) ++ringEnd;
            // In right-to-left text the end can lie left of the start, hence the minimum and the
            // absolute width below.
            const qreal from = line.cursorToX(link.start);
            const qreal to = line.cursorToX(end);
            // Line positions are relative to the paragraph's layout; adding its origin gives the
            // text's coordinates.
            const QRectF box = QRectF(std::min(from, to), line.y(), std::abs(to - from), line.height()).translated(paragraph.origin);
            const QRectF ink = drawnLetters(paragraph, line, link.start, ringEnd - link.start);
            QVariantMap place = boxOf(box);
            place.insert(QStringLiteral("link"), link.address);
            // Without any ink to measure, the link's own box stands in.
            place.insert(QStringLiteral("glyphs"), boxOf(ink.isEmpty() ? box : ink));
            found.push_back(place);
        }
    }
    return found;
}

}  // namespace lumvale
