#pragma once
// The keyboard's mark of a link's stop as the window draws it: the pixels of its line
// against the pixels of the text's letters, which no box measured from the layout can
// stand for (a renderer may draw the letters elsewhere than the layout says, and both
// blur over the pixel grid).
#include "tests/support/screen_bench.h"

#include <QImage>
#include <QPoint>
#include <QQuickItem>
#include <QRect>
#include <QRectF>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace test {

// How many clear pixels the mark's line keeps from any pixel of the text it lies in:
// one row or column at the least, which shows on any pixel grid as a gap.
inline constexpr int kMarkClearPixels = 1;

// The letters whose pixels a mark keeps clear of: those it frames (inside its line), or
// every letter of its text, the words beside the link too.
enum class MarkLetters { framed, all };

// Three grabs of the window: with the mark of a link's stop, without it and without its
// text; the mark and the text are hidden by their opacity, so nothing else of the window
// moves between them. The mark's pixels are where the first two differ, the text's
// where the last two do.
struct MarkOnLetters {
    QImage withMark;
    QImage withoutMark;
    QImage withoutText;
    // Inside the mark's line, in the window's coordinates.
    QRectF inside;
    // The text, for messages.
    QString text;
};

namespace mark_pixels_detail {

// The pixels where `a` and `b` differ inside `area`.
inline std::vector<QPoint> differing(const QImage& a, const QImage& b, const QRect& area) {
    std::vector<QPoint> found;
    const QRect inside = area & a.rect() & b.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) found.emplace_back(x, y);
        }
    }
    return found;
}

// Sets `item`'s opacity for one grab and puts the old one back.
inline QImage grabWithOpacity(ScreenBench& bench, QQuickItem* item, qreal opacity, const QString& name) {
    const qreal before = item->opacity();
    item->setOpacity(opacity);
    QImage grab = bench.grab(name);
    item->setOpacity(before);
    return grab;
}

}  // namespace mark_pixels_detail

// The grabs of the mark of `focused`, a stop inside `text`, kept as `name` with "_mark",
// "_no_mark" and "_no_text".
inline MarkOnLetters markOnLetters(ScreenBench& bench, const QQuickItem* focused, QQuickItem* text, const QString& name) {
    namespace detail = mark_pixels_detail;
    MarkOnLetters grabs;
    auto* ring = focused->findChild<QQuickItem*>(QStringLiteral("keyboardFocusRing"));
    if (!ring) return grabs;
    const qreal line = ring->property("border").value<QObject*>()->property("width").toReal();
    grabs.inside = ring->mapRectToScene(QRectF(0, 0, ring->width(), ring->height())).adjusted(line, line, -line, -line);
    grabs.text = text->property("text").toString();
    grabs.withMark = bench.grab(name + QStringLiteral("_mark"));
    grabs.withoutMark = detail::grabWithOpacity(bench, ring, 0, name + QStringLiteral("_no_mark"));
    grabs.withoutText = detail::grabWithOpacity(bench, text, 0, name + QStringLiteral("_no_text"));
    return grabs;
}

// The mark keeps `kMarkClearPixels` at the least between its line and every pixel of the
// text's `which` letters: it neither crosses nor touches one.
inline ::testing::AssertionResult markClearOfLetters(const MarkOnLetters& grabs, MarkLetters which = MarkLetters::all) {
    namespace detail = mark_pixels_detail;
    const int clear = kMarkClearPixels;
    const std::vector<QPoint> mark = detail::differing(grabs.withMark, grabs.withoutMark, grabs.withMark.rect());
    if (mark.empty()) return ::testing::AssertionFailure() << "the mark draws no pixel";
    QRect around;
    for (const QPoint& at : mark) around |= QRect(at, QSize(1, 1));
    std::vector<QPoint> letters =
        detail::differing(grabs.withoutMark, grabs.withoutText, around.adjusted(-clear - 1, -clear - 1, clear + 1, clear + 1));
    if (which == MarkLetters::framed) {
        std::erase_if(letters, [&](const QPoint& at) { return !grabs.inside.contains(QPointF(at) + QPointF(0.5, 0.5)); });
    }
    if (letters.empty()) return ::testing::AssertionFailure() << "the text draws no pixel near the mark";
    int nearest = 1 << 20;
    QPoint markAt;
    QPoint letterAt;
    for (const QPoint& line : mark) {
        for (const QPoint& letter : letters) {
            const int apart = std::max(std::abs(line.x() - letter.x()), std::abs(line.y() - letter.y()));
            if (apart < nearest) {
                nearest = apart;
                markAt = line;
                letterAt = letter;
            }
        }
    }
    // Two pixels `apart` (the larger of the distances across and down) leave `apart - 1`
    // clear pixels between them.
    if (nearest - 1 >= clear) return ::testing::AssertionSuccess();
    const char* how = nearest == 0 ? "crosses" : nearest == 1 ? "touches" : "comes too close to";
    return ::testing::AssertionFailure() << "the mark " << how << " the letters of \"" << grabs.text.toStdString()
                                         << "\": its pixel (" << markAt.x() << "," << markAt.y() << ") and the letters' pixel ("
                                         << letterAt.x() << "," << letterAt.y() << ") keep " << std::max(0, nearest - 1)
                                         << " clear pixels between them, " << clear << " wanted";
}

// How many clear columns the text leaves, on the rows of `link` (the box of a link's
// stop, in the window's coordinates), between the link's last drawn column and the next
// column it draws on; -1 where it draws nothing after the link.
inline int clearColumnsAfter(const MarkOnLetters& grabs, const QRectF& link) {
    const QImage& letters = grabs.withoutMark;
    const int top = std::max(0, int(std::floor(link.top())));
    const int bottom = std::min(letters.height(), int(std::ceil(link.bottom())));
    const auto drawn = [&](int x) {
        for (int y = top; y < bottom; ++y) {
            if (letters.pixel(x, y) != grabs.withoutText.pixel(x, y)) return true;
        }
        return false;
    };
    int last = std::min(letters.width(), int(std::ceil(link.right()))) - 1;
    while (last >= 0 && !drawn(last)) --last;
    if (last < 0) return -1;
    for (int x = last + 1; x < letters.width(); ++x) {
        if (drawn(x)) return x - last - 1;
    }
    return -1;
}

}  // namespace test
