// The Tab stops over the links of a text: one per link, in reading order, each lying over
// its link as the text laid it out (its alignment, padding, line height and wrapping),
// its ring round the link's letters as the text draws them, clear of every letter in the
// window's pixels, and none for a text without links.
#include "tests/app/widgets/widget_screen.h"
#include "tests/support/mark_pixels.h"
#include "tests/support/open_gl_run.h"
#include "tests/support/run_loop.h"

#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumvale {
namespace {

// A link of the text, and whether a mark of punctuation clings to it (its part on the
// line where it starts), which its ring goes round too.
struct LinkStop {
    const char* link;
    bool markClings = false;
};

struct LinkStopsCase {
    const char* name;
    // The Text's properties besides its width, font and wrapping, and its text.
    const char* look;
    const char* text;
    std::vector<LinkStop> links;
    bool rich = false;
};

class InlineLinkStopsTest : public WidgetScreenTest, public ::testing::WithParamInterface<LinkStopsCase> {
protected:
    QString linkAt(QQuickItem* text, QPointF at) const {
        QString link;
        QMetaObject::invokeMethod(text, "linkAt", Q_RETURN_ARG(QString, link), Q_ARG(qreal, at.x()), Q_ARG(qreal, at.y()));
        return link;
    }
    // The stops inside `text`, in the Tab order.
    std::vector<QQuickItem*> stopsOf(QQuickItem* text) const {
        std::vector<QQuickItem*> stops;
        QQuickItem* first = text->nextItemInFocusChain(true);
        for (QQuickItem* at = first; at && text->isAncestorOf(at); at = at->nextItemInFocusChain(true)) {
            stops.push_back(at);
            if (at->nextItemInFocusChain(true) == first) break;
        }
        return stops;
    }
};

TEST_P(InlineLinkStopsTest, EachLinkGetsOneStopLyingOverItsLetters) {
    const LinkStopsCase& row = GetParam();
    ASSERT_TRUE(load(QByteArray(R"(Item {
        width: 320; height: 120
        Text {
            objectName: "sentence"
            x: 6; y: 4
            width: 220
            wrapMode: Text.Wrap
            font.pixelSize: 14
            )") + row.look + "\ntext: \"" + row.text + R"("
            InlineLinkStops {}
        }
        Text {
            objectName: "witness"
            y: 130
            textFormat: Text.StyledText
            text: "<a href='w'>w</a>"
            InlineLinkStops {}
        }
    })"));
    QQuickItem* text = bench.item(QStringLiteral("sentence"));
    // The stops are laid once the texts are: the witness's stop tells when.
    ASSERT_TRUE(test::runUntil([&] { return stopsOf(bench.item(QStringLiteral("witness"))).size() == 1; }));
    ASSERT_EQ(stopsOf(text).size(), row.links.size());
    const std::vector<QQuickItem*> stops = stopsOf(text);
    for (std::size_t i = 0; i < stops.size(); ++i) {
        const std::string link = row.links[i].link;
        QQuickItem* stop = stops[i];
        EXPECT_EQ(stop->objectName().toStdString(), "sentence/" + link);
        const QRectF box = stop->mapRectToItem(text, QRectF(0, 0, stop->width(), stop->height()));
        const qreal middle = box.center().y();
        EXPECT_EQ(linkAt(text, box.center()).toStdString(), link) << "the stop lies over its link";
        EXPECT_EQ(linkAt(text, QPointF(box.left() + 0.5, middle)).toStdString(), link) << "from its first letter";
        EXPECT_NE(linkAt(text, QPointF(box.right() + 0.5, middle)).toStdString(), link) << "and no further";
        // A rich text answers `linkAt` by the nearest edge between letters, so there the
        // link ends for it half a letter early and starts half a space early.
        if (!row.rich) {
            EXPECT_EQ(linkAt(text, QPointF(box.right() - 0.5, middle)).toStdString(), link) << "to its last";
        }
        EXPECT_NE(linkAt(text, QPointF(box.left() - (row.rich ? 2.5 : 0.5), middle)).toStdString(), link) << "and no further";
        const QQuickItem* ring = stop->findChild<QQuickItem*>(QStringLiteral("keyboardFocusRing"));
        ASSERT_TRUE(ring);
        const QRectF letters = ring->parentItem()->mapRectToItem(text, QRectF(0, 0, ring->parentItem()->width(), ring->parentItem()->height()));
        const QRectF linkBox = box.adjusted(-1, 0, 1, 0);
        EXPECT_TRUE(letters.height() > 0 && letters.left() >= linkBox.left() && letters.top() >= linkBox.top() &&
                    letters.bottom() <= linkBox.bottom())
            << "the ring goes round the link's letters";
        if (row.links[i].markClings) {
            EXPECT_GT(letters.right(), linkBox.right()) << "and round the mark that clings to it";
        } else {
            EXPECT_LE(letters.right(), linkBox.right()) << "and no further";
        }
        // The sentences leave no room for a ring beside their links: only the letters it
        // frames are looked at.
        stop->forceActiveFocus();
        ASSERT_TRUE(ring->isVisible());
        const test::MarkOnLetters grabs =
            test::markOnLetters(bench, stop, text, QString::fromLatin1(row.name) + u'_' + QString::fromStdString(link));
        EXPECT_TRUE(test::markClearOfLetters(grabs, test::MarkLetters::framed));
    }
    bench.grab(QString::fromLatin1(row.name));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, InlineLinkStopsTest,
    ::testing::Values(
        LinkStopsCase{"styled", "textFormat: Text.StyledText",
                      "Read <a href='first'>the first</a> and then <a href='second'>the second</a>.", {{"first"}, {"second"}}},
        LinkStopsCase{"styled_wrapped_and_centred", "textFormat: Text.StyledText; horizontalAlignment: Text.AlignHCenter",
                      "Words enough to fill the whole first line, then <a href='late'>a link</a> on the next.", {{"late"}}},
        LinkStopsCase{"styled_right_aligned_with_padding",
                      "textFormat: Text.StyledText; horizontalAlignment: Text.AlignRight; padding: 9; leftPadding: 17",
                      "See <a href='here'>here</a>.", {{"here", true}}},
        LinkStopsCase{"styled_below_a_tall_top_padding", "textFormat: Text.StyledText; topPadding: 60",
                      "Lines start low, <a href='low'>this link</a> too.", {{"low"}}},
        LinkStopsCase{"rich_centred_in_fixed_lines",
                      "textFormat: Text.RichText; horizontalAlignment: Text.AlignHCenter; lineHeightMode: Text.FixedHeight; lineHeight: 22.5",
                      "By going on you agree to our<br><a href='terms'>Terms</a> and <a href='privacy'>Privacy</a>.",
                      {{"terms"}, {"privacy", true}}, true},
        LinkStopsCase{"rich_at_the_bottom_of_a_taller_text",
                      "textFormat: Text.RichText; height: 100; verticalAlignment: Text.AlignBottom",
                      "Near the bottom: <a href='bottom'>a link</a>.", {{"bottom", true}}, true},
        LinkStopsCase{"rich_parts_of_one_link_and_a_repeated_link", "textFormat: Text.RichText",
                      "<a href='one'>one <b>bold</b> link</a>, <a href='two'>two</a> and <a href='one'>one again</a>",
                      {{"one", true}, {"two"}}, true},
        LinkStopsCase{"plain_text_with_markup", "textFormat: Text.PlainText", "Not <a href='x'>a link</a>", {}},
        LinkStopsCase{"rich_text_without_links", "textFormat: Text.RichText", "Only <b>bold</b> words", {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The same texts on Qt Quick's OpenGL renderer, which draws a text's letters from
// distance fields unless the text asks for the font's own: a child run of this program
// on an X display of its own draws them there.
TEST(InlineLinkStopsOnOpenGlTest, EachLinkGetsOneStopLyingOverItsLetters) {
    EXPECT_TRUE(test::passOnOpenGl(QStringLiteral("Texts/InlineLinkStopsTest.*"), QSize(400, 300)));
}

}  // namespace
}  // namespace lumvale
