#pragma once
// Whether the keyboard's mark of a focused control shows whole.
#include "app/widgets/keyboard/laid_out_text.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace test {

// Whether `item` is a field the person types into, which marks itself with its caret and
// needs no ring.
inline bool marksItself(const QQuickItem* item) {
    return (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit")) && !item->property("readOnly").toBool();
}

// The mark of `focused` (every control but a field, which marks itself, has one) is shown
// and lies whole inside every item that clips it and, for a control at rest, inside the
// window: a panel or the window's edge that cuts it leaves a stray line that tells nothing
// of which control has the keyboard. `atRest` is false for a control that may still slide in.
inline ::testing::AssertionResult focusMarkDrawnWhole(const QQuickItem* focused, bool atRest = false) {
    if (!focused) return ::testing::AssertionFailure() << "nothing has the keyboard";
    const QQuickItem* ring = focused->findChild<QQuickItem*>(QStringLiteral("keyboardFocusRing"));
    if (!ring) {
        if (marksItself(focused)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "\"" << focused->objectName().toStdString() << "\" draws no mark";
    }
    if (!ring->isVisible()) return ::testing::AssertionFailure() << "the mark is hidden";
    for (const QQuickItem* clip = ring->parentItem(); clip; clip = clip->parentItem()) {
        if (!clip->clip()) continue;
        const QRectF drawn = ring->mapRectToItem(clip, QRectF(0, 0, ring->width(), ring->height()));
        if (!QRectF(0, 0, clip->width(), clip->height()).contains(drawn)) {
            return ::testing::AssertionFailure() << "\"" << clip->objectName().toStdString() << "\" cuts the mark";
        }
    }
    if (const QQuickWindow* window = ring->window(); atRest && window) {
        const QRectF drawn = ring->mapRectToScene(QRectF(0, 0, ring->width(), ring->height()));
        if (!QRectF(0, 0, window->width(), window->height()).contains(drawn)) {
            return ::testing::AssertionFailure() << "the window's edge cuts the mark";
        }
    }
    return ::testing::AssertionSuccess();
}

// How far the mark's line stays from the lines of a text it frames: closer, it reads as a
// box drawn on the letters rather than as a mark around the control.
inline constexpr qreal kMarkTextClearance = 4;
// How far it stays from a text beside it. Outside, a gap that shows whole on any pixel
// grid (2 px at a fractional place blurs to less) already parts the line from the
// letters; 4 px cannot hold where an icon sits that close to a label (4 px between a
// caption and its icon, 6 px between a label and an icon whose own letter needs the ring
// 3 px out).
inline constexpr qreal kMarkNeighbourClearance = 3;
// How far the mark of a link inside a sentence stays off the sentence's letters, those it
// frames and those beside it: the words around the link leave no room for
// `kMarkTextClearance` or `kMarkNeighbourClearance`, so the mark hugs the link. Two pixels
// still leave a clear pixel between the line and a letter wherever the text lies on the
// pixel grid.
inline constexpr qreal kMarkLinkClearance = 2;

namespace focus_mark_detail {

// The part of `item`'s rectangle that shows in the window: cut by every item that clips
// it; empty where it is hidden, wholly transparent or clipped away.
inline QRectF shownRect(const QQuickItem* item, QRectF rect) {
    if (!item->isVisible()) return {};
    QRectF shown = item->mapRectToScene(rect);
    for (const QQuickItem* up = item; up; up = up->parentItem()) {
        if (up->opacity() == 0) return {};
        if (up->clip()) shown &= up->mapRectToScene(QRectF(0, 0, up->width(), up->height()));
    }
    return shown;
}

// The nearest fence of the keyboard's chain around `item` (a route's view, a dialog, an
// open drawer), or null.
inline const QQuickItem* layerOf(const QQuickItem* item) {
    for (; item; item = item->parentItem()) {
        if (item->inherits("lumvale::TabFence")) return item;
    }
    return nullptr;
}

// Whether `text` lies under `layer`, the layer that has the keyboard: it is outside that
// layer and the layer is drawn over where it is.
inline bool coveredBy(const QQuickItem* text, const QQuickItem* layer, const QRectF& shown) {
    return layer && !layer->isAncestorOf(text) && shownRect(layer, QRectF(0, 0, layer->width(), layer->height())).intersects(shown);
}

// One drawn letter of a text: the box of what it draws and the box of its character (from
// its edge to the next one's, the line's height), in the text's coordinates.
struct Letter {
    QChar character;
    QRectF drawn;
    QRectF cell;
};

// The letters that `text` draws, as it laid them out; spaces draw nothing.
inline std::vector<Letter> lettersOf(const QQuickItem& text) {
    std::vector<Letter> letters;
    for (const lumvale::LaidOutParagraph& paragraph : lumvale::laidOutParagraphs(text)) {
        const QTextLayout& layout = *paragraph.layout;
        for (int at = 0; at < layout.lineCount(); ++at) {
            const QTextLine line = layout.lineAt(at);
            for (int i = line.textStart(); i < line.textStart() + line.textLength(); ++i) {
                const QRectF drawn = lumvale::drawnLetters(paragraph, line, i, 1);
                if (drawn.isEmpty()) continue;
                const qreal from = line.cursorToX(i);
                const qreal to = line.cursorToX(i + 1);
                const QRectF cell(std::min(from, to), line.y(), std::abs(to - from), line.height());
                letters.push_back({paragraph.characters.at(i), drawn, cell.translated(paragraph.origin)});
            }
        }
    }
    return letters;
}

// Every item that `item` shows, at any depth.
inline void collectShown(const QQuickItem* item, std::vector<const QQuickItem*>& into) {
    for (const QQuickItem* child : item->childItems()) {
        into.push_back(child);
        collectShown(child, into);
    }
}

}  // namespace focus_mark_detail

// The mark of `focused`, where it has one, keeps clear of every text the window shows:
// a text it frames `kMarkTextClearance` inside its line, any other
// `kMarkNeighbourClearance` outside it. The mark of a link's stop inside its text is
// measured against that text's letters, each `kMarkLinkClearance` off its line: those it
// frames (the link's, and a mark of punctuation that clings to it) inside, the others
// outside. Texts under a cover over the layer of `focused` (a page beneath an open
// drawer or dialog) and hidden, transparent or clipped-away texts are not seen, so they
// do not count.
inline ::testing::AssertionResult focusMarkClearOfText(const QQuickItem* focused) {
    namespace detail = focus_mark_detail;
    const QQuickItem* ring = focused ? focused->findChild<QQuickItem*>(QStringLiteral("keyboardFocusRing")) : nullptr;
    if (!ring || !ring->window()) return ::testing::AssertionSuccess();
    const qreal line = ring->property("border").value<QObject*>()->property("width").toReal();
    const QRectF outer = ring->mapRectToScene(QRectF(0, 0, ring->width(), ring->height()));
    const QRectF inside = outer.adjusted(line, line, -line, -line);
    const QQuickItem* layer = detail::layerOf(focused);
    std::vector<const QQuickItem*> shown;
    detail::collectShown(ring->window()->contentItem(), shown);
    for (const QQuickItem* text : shown) {
        if (!(text->inherits("QQuickText") || text->inherits("QQuickTextInput") || text->inherits("QQuickTextEdit")) ||
            text->property("text").toString().isEmpty()) {
            continue;
        }
        const QRectF lines = detail::shownRect(text, text->boundingRect());
        if (lines.isEmpty() || detail::coveredBy(text, layer, lines)) continue;
        // A link's stop inside its sentence: the letters it frames keep inside the line,
        // the sentence's other letters outside it.
        if (text->isAncestorOf(ring)) {
            for (const detail::Letter& letter : detail::lettersOf(*text)) {
                const QRectF drawn = detail::shownRect(text, letter.drawn);
                if (drawn.isEmpty()) continue;
                const QRectF kept = drawn.adjusted(-kMarkLinkClearance, -kMarkLinkClearance, kMarkLinkClearance, kMarkLinkClearance);
                const QString named = QStringLiteral("\"%1\" of \"%2\"").arg(letter.character).arg(text->property("text").toString());
                if (inside.contains(text->mapToScene(letter.cell.center()))) {
                    if (!inside.contains(kept)) {
                        return ::testing::AssertionFailure() << "the mark cuts the letter " << named.toStdString() << " it frames";
                    }
                } else if (outer.intersects(kept)) {
                    return ::testing::AssertionFailure() << "the mark touches the letter " << named.toStdString() << " beside its link";
                }
            }
            continue;
        }
        const QRectF framed = lines.adjusted(-kMarkTextClearance, -kMarkTextClearance, kMarkTextClearance, kMarkTextClearance);
        const QRectF beside = lines.adjusted(-kMarkNeighbourClearance, -kMarkNeighbourClearance, kMarkNeighbourClearance, kMarkNeighbourClearance);
        if (!inside.contains(framed) && outer.intersects(beside)) {
            return ::testing::AssertionFailure() << "the mark touches the text \"" << text->property("text").toString().toStdString() << "\"";
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace test
