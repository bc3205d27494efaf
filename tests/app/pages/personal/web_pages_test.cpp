// Web pages: the address rule, the opener's toasts and log line, and the "/webPage" page
// offscreen through the real navigator and route table with a recording launcher: it
// closes after a launch, stays when covered meanwhile, and shows why it could not open;
// its retry works by keys alone.
#include "app/pages/personal/web_page/web_page_uri.h"
#include "app/pages/personal/web_page/web_pages.h"
#include "app/provider/translation_library_port.h"
#include "app/routes/app_router.h"
#include "app/utils/logan/logan.h"
#include "tests/app/pages/personal/personal_page_screen.h"
#include "tests/support/recording_url_launcher.h"
#include "tests/support/run_loop.h"
#include "tests/support/tab_walk.h"

#include <gtest/gtest.h>

namespace lumvale {
namespace {

// Checks three steps of opening a web address: the parser that accepts or refuses it,
// WebPages::open, which launches it and reports a failure in a toast, and the "/webPage" page,
// which launches on its own and shows progress or an error. The recording launcher notes the
// address and leaves the launch pending until the test answers with true, false or an exception,
// so the state in between can be looked at. Page tests therefore call show, wait for hasPending
// and then answer.
struct UriCase {
    const char* name;
    const char* text;
    // The address accepted, or null when refused.
    const char* accepted;
};

class WebPageUri : public ::testing::TestWithParam<UriCase> {};

TEST_P(WebPageUri, AcceptsOnlyHttpAndHttpsWithAHost) {
    const std::optional<QUrl> uri = tryParseWebPageUri(QString::fromUtf8(GetParam().text));
    if (GetParam().accepted) {
        // An ASSERT, because the next line reads the optional's value.
        ASSERT_TRUE(uri);
        EXPECT_EQ(uri->toString(), QString::fromUtf8(GetParam().accepted));
    } else {
        // The streamed message is evaluated only when the expectation fails, that is when uri
        // holds a value, so an empty optional is not read.
        EXPECT_FALSE(uri) << uri->toString().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Addresses, WebPageUri,
                         ::testing::Values(UriCase{"SpacesAround", " https://a.b ", "https://a.b"},
                                           UriCase{"CapitalScheme", "HTTPS://a.b", "https://a.b"},
                                           UriCase{"PlainHttpWithPathAndQuery", "http://a.b/p?q=1", "http://a.b/p?q=1"},
                                           UriCase{"Ftp", "ftp://a.b", nullptr},
                                           UriCase{"NoHost", "https://", nullptr},
                                           UriCase{"Mail", "mailto:x@y.z", nullptr},
                                           UriCase{"NoScheme", "a.b", nullptr},
                                           UriCase{"Blank", "   ", nullptr},
                                           UriCase{"Unparsable", "https://a b.c", nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

class WebPagesTest : public PersonalPageScreenTest {
protected:
    WebPagesTest() {
        language.setLanguage(u"en");
        // The sink is shared by the whole process, so the one it replaces is kept and put back by
        // the destructor.
        _previousSink = Logan::setSink([this](const LoganRecord& record) {
            // Other parts of the app may log as well; the filter keeps their records out of the
            // exact comparisons below.
            if (record.tag == "App") logLines.push_back(record.message);
        });
    }
    ~WebPagesTest() override {
        // Launches still pending are answered while the pages and the navigator exist, and the
        // flush then runs what the answers left on the clock.
        launcher.answerAll(false);
        clock.flush();
        // Restored last, because records written during the flush still go through the lambda. It
        // must be replaced before the fixture goes, since it holds this.
        Logan::setSink(std::move(_previousSink));
    }

    // An id of 0 stands for no toast so far, which the tests see as an empty text.
    std::string toastText() const { return toast.notificationId() == 0 ? "" : toast.message().toStdString(); }

    // Opens "/webPage" over a first page and waits for its view.
    base::Future<QVariant> show(const QString& url) {
        // The url argument is what the router's factory reads to build the page's state, and the
        // title appears in the top bar. The returned future completes when the page closes.
        return showRoute(router, QStringLiteral("/webPage"), QStringLiteral("webPage"),
                         QVariantMap{{QStringLiteral("title"), QStringLiteral("Provider")}, {QStringLiteral("url"), url}});
    }

    // Searches by controller name and not by the top route, so the state is still found when
    // another page covers it. Null once the page is gone.
    WebPagesState* state() const {
        return qobject_cast<WebPagesState*>(navigator.findController(QStringLiteral("WebPageLogic")));
    }

    test::RecordingUrlLauncher launcher;
    TranslationLibraryPort textPort{texts};
    // The launcher and the text port are declared above because this object is built from them,
    // and they are destroyed after it.
    WebPages pages{launcher, toast, textPort};
    AppRouter router{navigator,
                     {{QStringLiteral("WebPageLogic"),
                       [this](const QVariant& arguments) {
                           // A new state for each opening of the route. A missing url turns into
                           // an empty string here, not an error.
                           return std::make_unique<WebPagesState>(
                               launcher, navigator, arguments.toMap().value(QStringLiteral("url")).toString());
                       }}},
                     [] { return 1280.0; }};
    std::vector<std::string> logLines;

private:
    Logan::Sink _previousSink;
};

TEST_F(WebPagesTest, OpenRefusesAnInvalidAddressWithoutLaunching) {
    const base::Future<void> opened = pages.open(QStringLiteral("Terms"), QString());
    ASSERT_TRUE(test::runUntilComplete(opened));
    // The refusal comes before the launcher is reached, so no address is recorded.
    EXPECT_TRUE(launcher.addresses.empty());
    // The failure toast drops the final full stop.
    EXPECT_EQ(toastText(), "This web address is invalid");
}

TEST_F(WebPagesTest, OpenToastsOnlyWhenTheLaunchFails) {
    base::Future<void> opened = pages.open(QStringLiteral("Terms"), QStringLiteral(" https://a.b/terms "));
    // The launch has started by the time open() returns, with no turn of the event loop. The
    // ASSERT also guards the index below.
    ASSERT_EQ(launcher.addresses.size(), 1U);
    // The launcher gets the parsed address, without the spaces around the text.
    EXPECT_EQ(launcher.addresses[0], QUrl(QStringLiteral("https://a.b/terms")));
    launcher.answer(true);
    ASSERT_TRUE(test::runUntilComplete(opened));
    EXPECT_EQ(toastText(), "");

    opened = pages.open(QStringLiteral("Terms"), QStringLiteral("https://a.b/terms"));
    launcher.answer(false);
    ASSERT_TRUE(test::runUntilComplete(opened));
    EXPECT_EQ(toastText(), "Failed to open browser");
    // A launcher that answers false leads to a toast and no log line; the line is kept for
    // exceptions, as the next test shows.
    EXPECT_TRUE(logLines.empty());
}

TEST_F(WebPagesTest, OpenLogsTheTypeOfALaunchExceptionAndToasts) {
    const base::Future<void> opened = pages.open(QStringLiteral("Terms"), QStringLiteral("https://a.b"));
    launcher.fail();
    ASSERT_TRUE(test::runUntilComplete(opened));
    // The exception is handled inside open(), so the caller's future completes normally.
    EXPECT_FALSE(opened.hasError());
    EXPECT_EQ(toastText(), "Failed to open browser");
    // The line names the exception's type and nothing else, neither its message nor the address.
    EXPECT_EQ(logLines, std::vector<std::string>{"WebPage: browserLaunchFailed type=runtime_error"});
}

TEST_F(WebPagesTest, PageShowsProgressAndClosesOnceTheBrowserStarted) {
    const base::Future<QVariant> closed = show(QStringLiteral("https://a.b"));
    ASSERT_TRUE(test::runUntil([&] { return launcher.hasPending(); }));
    EXPECT_TRUE(bench.item(QStringLiteral("webPageProgress"))->isVisible());
    EXPECT_FALSE(bench.item(QStringLiteral("webPageError"))->isVisible());
    EXPECT_TRUE(bench.hasText(QStringLiteral("topNavigationTitle"), {.text = QStringLiteral("Provider")}));
    bench.grab(QStringLiteral("web_page_opening"));
    launcher.answer(true);
    ASSERT_TRUE(test::runUntilComplete(closed));
    // "/homePage" is the page that showRoute had put underneath.
    EXPECT_EQ(navigator.currentName(), QStringLiteral("/homePage"));
    EXPECT_EQ(launcher.addresses.size(), 1U);
}

TEST_F(WebPagesTest, PageStaysWhenAnotherPageCameOnTopMeanwhile) {
    const base::Future<QVariant> closed = show(QStringLiteral("https://a.b"));
    ASSERT_TRUE(test::runUntil([&] { return launcher.hasPending(); }));
    // Covers the web page while its launch is still pending, which is the case where closing the
    // top route would take away the wrong page.
    pushPlainPage(QStringLiteral("/aboutPage"));
    launcher.answer(true);
    clock.flush();
    QCoreApplication::processEvents();
    // Once the state has left "opening" the answer has been dealt with, so the checks below do not
    // pass merely for being early.
    ASSERT_TRUE(test::runUntil([&] { return state() && !state()->isOpening(); }));
    EXPECT_EQ(navigator.currentName(), QStringLiteral("/aboutPage"));
    // Still open beneath the other page, so its future has no result yet.
    EXPECT_FALSE(closed.isCompleted());
}

struct FailureCase {
    const char* name;
    // Whether the launch ends with an exception or with the answer false. The user sees the same
    // page either way, and the log tells them apart.
    bool throws;
};

class WebPageFailure : public WebPagesTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(WebPageFailure, ShowsWhyAndRetriesWithTheButtonDisabledUntilAnswered) {
    show(QStringLiteral("https://a.b"));
    ASSERT_TRUE(test::runUntil([&] { return launcher.hasPending(); }));
    if (GetParam().throws) {
        launcher.fail();
    } else {
        launcher.answer(false);
    }
    ASSERT_TRUE(test::runUntil([&] { return bench.item(QStringLiteral("webPageError"))->isVisible(); }));
    EXPECT_TRUE(bench.hasText(QStringLiteral("webPageUnavailable"), {.text = QStringLiteral("Unable to load this page")}));
    EXPECT_TRUE(bench.hasText(QStringLiteral("webPageErrorDetail"), {.text = QStringLiteral("Failed to open browser")}));
    QQuickItem* button = bench.item(QStringLiteral("webPageOpenBrowser"));
    ASSERT_TRUE(button->isVisible());
    EXPECT_TRUE(bench.hasText(QStringLiteral("webPageOpenBrowserLabel"), {.text = QStringLiteral("Open in browser")}));
    EXPECT_TRUE(button->isEnabled());
    // One line for the exception and none for a plain refusal, the same rule as in WebPages::open.
    EXPECT_EQ(logLines.size(), GetParam().throws ? 1U : 0U);
    bench.grab(QStringLiteral("web_page_failed"));

    QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, centreOf(button));
    ASSERT_TRUE(test::runUntil([&] { return launcher.hasPending(); }));
    // The button is disabled while a launch is pending, which is what makes the second click below
    // harmless.
    EXPECT_FALSE(button->isEnabled());
    // A second tap while the launch runs starts nothing.
    QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, centreOf(button));
    QCoreApplication::processEvents();
    // One launch by the page on opening and one by the first click make two.
    EXPECT_EQ(launcher.addresses.size(), 2U);
    launcher.answer(false);
    ASSERT_TRUE(test::runUntil([&] { return button->isEnabled(); }));
    // Two failed launches leave the page open for another try.
    EXPECT_EQ(navigator.currentName(), QStringLiteral("/webPage"));
}

INSTANTIATE_TEST_SUITE_P(Launches, WebPageFailure,
                         ::testing::Values(FailureCase{"Refused", false}, FailureCase{"Exception", true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct PressKey {
    const char* name;
    Qt::Key key;
};

class WebPageKeys : public WebPagesTest, public ::testing::WithParamInterface<PressKey> {};

// Keys alone: after a refused launch Tab walks the window's minimise and close and "Open in
// browser", ring whole; the key presses it as a tap does, and the keyboard stays on it for
// another try once that launch was refused too.
TEST_P(WebPageKeys, PressOpenInBrowserAndKeepTheKeyboardOnIt) {
    show(QStringLiteral("https://a.b"));
    ASSERT_TRUE(test::runUntil([&] { return launcher.hasPending(); }));
    launcher.answer(false);
    QQuickItem* button = bench.item(QStringLiteral("webPageOpenBrowser"));
    ASSERT_TRUE(test::runUntil([&] { return button->isVisible() && button->isEnabled(); }));
    // The window's two buttons are part of the round because Tab goes through the whole window and
    // not just the page.
    ASSERT_TRUE(test::tabsWalk(bench.window(), {bench.item(QString::fromLatin1(test::kWindowMinimise)),
                                                bench.item(QString::fromLatin1(test::kWindowClose)), button}));
    // The walk leaves the keyboard one stop past the button, so a single step back returns to it.
    QTest::keyClick(&bench.window(), Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(bench.window().activeFocusItem(), button);
    bench.grab(QStringLiteral("web_page_keys_open_browser"));

    QTest::keyClick(&bench.window(), GetParam().key);
    ASSERT_TRUE(test::runUntil([&] { return launcher.hasPending(); }));
    // The page's own first launch and the one by key. Each key in the list has to press the button
    // by itself.
    EXPECT_EQ(launcher.addresses.size(), 2U);
    launcher.answer(false);
    ASSERT_TRUE(test::runUntil([&] { return button->isEnabled(); }));
    // The button was disabled while the launch ran and could have lost the keyboard then, so this
    // is checked after it is enabled again.
    EXPECT_EQ(bench.window().activeFocusItem(), button) << test::reachedName(bench.window());
    EXPECT_TRUE(test::focusMarkDrawnWhole(button, /*atRest=*/true));
}

// Qt tells the main Return key from the keypad's Enter, so each is tried.
INSTANTIATE_TEST_SUITE_P(Keys, WebPageKeys,
                         ::testing::Values(PressKey{"Space", Qt::Key_Space}, PressKey{"Return", Qt::Key_Return},
                                           PressKey{"Enter", Qt::Key_Enter}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WebPagesTest, InvalidAddressIsFinalWithoutAButton) {
    show(QStringLiteral("ftp://a.b"));
    // Visible as soon as show() returns: the address is refused without waiting for a launch.
    EXPECT_TRUE(bench.item(QStringLiteral("webPageError"))->isVisible());
    EXPECT_FALSE(bench.item(QStringLiteral("webPageProgress"))->isVisible());
    EXPECT_TRUE(bench.hasText(QStringLiteral("webPageErrorDetail"),
                              {.text = QStringLiteral("This web address is invalid.")}));
    // Trying again could not help with an address that is refused every time, so no button is
    // offered.
    EXPECT_FALSE(bench.item(QStringLiteral("webPageOpenBrowser"))->isVisible());
    // Gives a launch that was only queued the chance to run before the list is found empty.
    QCoreApplication::processEvents();
    EXPECT_TRUE(launcher.addresses.empty());
    bench.grab(QStringLiteral("web_page_invalid"));
}

}  // namespace
}  // namespace lumvale
