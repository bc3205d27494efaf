// The DNS-leak popup and its explanation offscreen over the real controller on the
// DNS-leak service stand-in and a scripted resolver (fake clock): the refusal, what
// each state shows in English and Chinese, the resolver rows with outside texts, the
// explanation's link, and how every way of closing cancels the running test.
#include "app/configs/build_settings.h"
#include "app/pages/connection/connection_test_popup_dismisser.h"
#include "app/pages/connection/dns_leak_test/view/connection_dns_leak_test_popup.h"
#include "app/pages/personal/web_page/web_pages.h"
#include "app/storage/stores/network_store.h"
#include "app/utils/logan/logan.h"
#include "standins/control_plane/test_pki.h"
#include "standins/dns_leak/dns_leak_service_standin.h"
#include "tests/app/pages/connection/dns_leak_test/fake_dns_leak_connection.h"
#include "tests/app/pages/connection/dns_leak_test/scripted_resolver.h"
#include "tests/app/pages/connection/network_screen_fixture.h"
#include "tests/support/mark_pixels.h"
#include "tests/support/recording_url_launcher.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace lumvale {
namespace {

using namespace std::chrono_literals;
using HubEnums::VpnConnectStatus;
using Answer = ScriptedResolver::Answer;

constexpr QRgb kTeal = 0xFF00C8B5;
constexpr QRgb kPaleGreen = 0xFFE6FFF8;
constexpr QRgb kAmber = 0xFFF5A623;
constexpr QRgb kPaleYellow = 0xFFFFFCF0;
constexpr QRgb kLeakRed = 0xFFC93C37;
constexpr QRgb kHomeGreen = 0xFF18864B;

// Names the dialog routes leave the stack in.
class RemovalOrder final : public RouteObserver {
public:
    // A route can leave by a pop or by a removal. Both go into one list, so the order across the
    // two kinds is kept.
    void didPop(const Route& route, const Route*) override { names.push_back(route.name()); }
    void didRemove(const Route& route, const Route*) override { names.push_back(route.name()); }
    std::vector<QString> names;
};

// Members are public: the tables' rows arrange the fixture.
class DnsLeakPopupTest : public test::NetworkScreenTest {
public:
    using test::NetworkScreenTest::click;

    DnsLeakPopupTest() {
        language.setLanguage(u"en");
        navigator.addObserver(removals);
        // setSink() hands back the sink that was in place, which the destructor restores. Lines
        // with other tags are dropped, so tests can count and match this controller's lines alone.
        _previousSink = Logan::setSink([this](const LoganRecord& record) {
            if (record.tag == ConnectionDnsLeakTestLogic::kLogTag) lines.push_back(record.message);
        });
        // The loops over marker names in this file run from 1 to 3 to match.
        standin.setProbesJson("3");
        // The starting point is a connected hub, with which a finished test gives a verdict. Tests
        // that need another status set it before they open the popup.
        connection.hub = VpnConnectStatus::connected;
        connection.networkId = "net-A";
    }
    // The teardown order matters: close the dialogs, cancel the run, let go of whatever still
    // waits on a lookup or a launch, and destroy the controller while the resolver, clock and
    // connection it was given still exist.
    ~DnsLeakPopupTest() override {
        while (navigator.canPop()) navigator.pop();
        logic->cancelDnsLeakTest();
        // A test may end with a lookup on hold; without this the run behind it could not finish.
        resolver.releaseHeld();
        launcher.answerAll(true);
        // `shown` is not valid when a test never opened the popup, and then there is nothing to
        // wait for. Otherwise the popup's future has to complete before the controller goes.
        test::runUntil([&] {
            clock.flush();
            return !shown.isValid() || shown.isCompleted();
        });
        logic.reset();
        // The record writes the controller left running end before this later one.
        test::await(store().saveSpeedTestCache(std::nullopt, "teardown"));
        // The fixture's sink captures `this`, so it must not outlive the fixture. The same holds
        // for the observer removed next, which is a member.
        Logan::setSink(std::move(_previousSink));
        navigator.removeObserver(removals);
    }

    NetworkStore& store() { return services.storage->network(); }

    // The next token is "tok" and the service saw `addresses` resolve its names.
    void sawResolvers(std::initializer_list<const char*> addresses) {
        // The token is fixed because the resolver's scripted answers are keyed by probe names
        // built from "tok". With another token, markersLeak() and holdFirstLookup() would match no
        // lookup.
        standin.setNextToken("tok");
        for (const char* address : addresses) standin.recordResolver("tok", address);
    }
    // The next result reply lists `resolvers` (a JSON array).
    void resultLists(base::Json resolvers) {
        // Gives a row its host, owner and country, which sawResolvers() cannot set. The token is
        // left to the caller, who must make it "tok" as well, since the body names it.
        UpdateServerReply reply;
        reply.status = 200;
        const base::Json body{{"token", "tok"}, {"found", true}, {"resolvers", std::move(resolvers)}};
        reply.body = QByteArray::fromStdString(body.dump());
        standin.scriptResultReply(std::move(reply));
    }
    // The marker lookups answer another address than the marker: a leak.
    void markersLeak() {
        for (int i = 1; i <= 3; ++i) {
            resolver.answers[DnsLeakTestService::markerProbeName(i, "tok", standin.zone())] = Answer{{"203.0.113.9"}};
        }
    }
    // The first resolver lookup waits until the test releases it.
    void holdFirstLookup() {
        // The answer itself is the normal marker address; it is just not delivered before
        // releaseHeld(). Until then the run stays in its testing phase, however far the clock
        // moves.
        resolver.answers[DnsLeakTestService::resolverProbeName(1, "tok", standin.zone())] =
            Answer{{DnsLeakTestService::kMarkerAddress}, Answer::held};
    }

    // The hub's screen with the popup opened over it.
    void openPopup() {
        // A test can open the popup twice. The shell and the home page are set up the first time
        // only, so the stack below the popup stays one route deep.
        if (!_loaded) {
            // A failed ASSERT leaves this helper, not the test that called it.
            ASSERT_TRUE(loadShell(QSize(400, 720)));
            navigator.push(NewRoute{.name = QStringLiteral("/homePage"), .view = QString()});
            _loaded = true;
        }
        // The future completes when the popup is closed, or at once when it is refused. The
        // destructor and the closing tests wait on it.
        shown = popup.show();
        settleFrames([&] { return named("dnsLeakTestContent") != nullptr; });
        ASSERT_TRUE(named("dnsLeakTestContent"));
    }
    // The popup open on the details of a finished test.
    void openDetails() {
        openPopup();
        ASSERT_TRUE(untilResult());
        click(QStringLiteral("dns_leak_details_link"));
        settleFrames([&] { return isShown("dnsLeakResolverList"); });
    }
    // Runs the test to its end, the clock moving in 50 ms steps.
    bool untilResult() {
        // Ends as soon as the phase leaves testing, whether by success or by failure, so callers
        // check which one it was. The one extra round lets the view catch up with the controller
        // before anything is read from it.
        return drainUntil([&] { return logic->phase() != DnsLeakTestPhase::testing; }) &&
               settleFrames([] { return true; });
    }
    template <class Predicate>
    bool settleFrames(Predicate done) {
        // Each round runs the due clock work, deletes closed items, draws a frame and then asks
        // `done`, so the predicate sees a view that is up to date. A predicate that is true at
        // once still gets one full round.
        return test::runUntil([&] {
            clock.flush();
            // A closed dialog's items go now, so that no lookup by name finds them.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            bench.window().grabWindow();
            return done();
        });
    }
    // Runs the loop for `turns` turns, the clock moving 50 ms each: what is due by then has happened.
    void runTurns(int turns) {
        int turn = 0;
        // The predicate is false `turns` times and true on the next call. runTurns(40) thus moves
        // the clock 40 * 50 ms = 2 s.
        drainUntil([&] { return ++turn > turns; });
    }
    QQuickItem* named(const char* name) const { return bench.item(QString::fromLatin1(name)); }
    bool isShown(const char* name) const {
        QQuickItem* item = named(name);
        return item && item->isVisible();
    }
    QString textOf(const char* name) const { return named(name)->property("text").toString(); }
    QRgb colorOf(QQuickItem* item) const { return item->property("color").value<QColor>().rgba(); }
    bool againEnabled() const { return !named("dnsLeakTestAgain")->property("disabledState").toBool(); }
    QQuickItem* resolverRow(int index) const {
        return bench.item(QStringLiteral("dnsLeakResolver%1").arg(index));
    }
    QQuickItem* rowPart(int index, const char* part) const {
        // The row must exist, as it is used unchecked; tests assert resolverRow(index) before they
        // come here.
        return resolverRow(index)->findChild<QQuickItem*>(QString::fromLatin1(part));
    }
    bool popupOpen() const {
        // The whole stack is searched, not just its top, because the explanation can lie over the
        // popup.
        return std::any_of(navigator.stack().begin(), navigator.stack().end(), [](const auto& route) {
            return route->name() == ConnectionDnsLeakTestPopup::kView;
        });
    }
    bool logged(const std::string& start) const {
        // Matching the start is enough, and needed: some of these lines end in a run id that
        // differs from run to run.
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(start); });
    }
    std::size_t tokenRequests() const {
        // A run asks for a token once, so this counts the runs that reached the service: 0 after a
        // refusal, 2 after "Test Again".
        return static_cast<std::size_t>(std::count_if(standin.requests().begin(), standin.requests().end(),
                                                      [](const auto& r) { return r.path == "/dnsleak/id"; }));
    }
    // The pixel in the middle of the item's left edge, 6 in.
    QRgb fillOf(const QImage& grab, const char* name) const {
        QQuickItem* item = named(name);
        // Scene coordinates are used as pixel coordinates of the grab, so window and image must
        // have the same scale.
        const QPoint at = item->mapToScene(QPointF(6, item->height() / 2)).toPoint();
        return grab.pixel(at);
    }
    // Taps the first point of the bullet's text that is on its link.
    void tapLink(const char* bulletName) {
        QQuickItem* text = named(bulletName)->findChild<QQuickItem*>(QStringLiteral("dnsLeakBulletText"));
        ASSERT_TRUE(text);
        // Where the link falls depends on the font and on line breaks, so the text is probed on a
        // 4 by 4 grid. linkAt gives an empty string off the link.
        for (int y = 2; y < text->height(); y += 4) {
            for (int x = 2; x < text->width(); x += 4) {
                QString link;
                QMetaObject::invokeMethod(text, "linkAt", Q_RETURN_ARG(QString, link), Q_ARG(qreal, x),
                                          Q_ARG(qreal, y));
                if (link.isEmpty()) continue;
                // A real click through the window, so the text's own handling of links is tested
                // as well, not just linkAt.
                QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, text->mapToScene(QPointF(x, y)).toPoint());
                return;
            }
        }
        FAIL() << "no link in " << bulletName;
    }

    std::vector<std::string> lines;
    standins::DnsLeakServiceStandin standin{sharedTestAuthority(), "leak.test"};
    // Listening is done by this initialiser on purpose: the controller below takes
    // standin.origin() as its base address, and members are built in order.
    quint16 port = standin.listen();
    ScriptedResolver resolver;
    FakeDnsLeakConnection connection;
    // Held by pointer so that the destructor can end it at a chosen moment, before the members it
    // refers to.
    std::unique_ptr<ConnectionDnsLeakTestLogic> logic = std::make_unique<ConnectionDnsLeakTestLogic>(
        DnsLeakTestLogicServices{HttpClient(HttpBaseOptions{.baseUrl = standin.origin(), .timeouts = {15s, 15s, 15s}}),
                                 resolver, clock, services.storage->network(), connection, textPort});
    test::RecordingUrlLauncher launcher;
    WebPages webPages{launcher, toast, textPort};
    ConnectionTestPopupDismisser dismisser;
    RemovalOrder removals;
    // Holds the controller and the services above by reference, so it has to stay below them in
    // this list.
    ConnectionDnsLeakTestPopup popup{DnsLeakTestPopupServices{
        .navigator = navigator,
        .dismisser = dismisser,
        .logic = *logic,
        .connection = connection,
        .toast = toast,
        .texts = textPort,
        .webPages = webPages,
        .exampleDomain = QString::fromLatin1(build_settings::kDnsLeakExampleDomain),
    }};
    base::Future<void> shown;

private:
    // Set by the first openPopup() and read by later ones.
    bool _loaded = false;
    Logan::Sink _previousSink;
};

// ---- refusal ----------------------------------------------------------------------

class DnsLeakPopupRefusal : public DnsLeakPopupTest, public testing::WithParamInterface<VpnConnectStatus> {};

TEST_P(DnsLeakPopupRefusal, OnlyTheWarningToastShows) {
    connection.hub = GetParam();
    ASSERT_TRUE(loadShell(QSize(400, 720)));
    navigator.push(NewRoute{.name = QStringLiteral("/homePage"), .view = QString()});
    shown = popup.show();
    // Complete without a single turn of the event loop: the refusal happens inside show(), before
    // any route is pushed.
    EXPECT_TRUE(shown.isCompleted());
    EXPECT_EQ(toast.message(), "DNS leak test is temporarily unavailable");
    EXPECT_EQ(toast.type(), AppToastType::warning);
    // The one route is the home page pushed above; with no popup there is no entry in the
    // dismisser and no request to the service.
    EXPECT_EQ(navigator.stack().size(), 1u);
    EXPECT_EQ(dismisser.size(), 0u);
    EXPECT_EQ(tokenRequests(), 0u);
}

// Connected and disconnected are missing here because they let the popup open: the first gives a
// verdict, the second a result with details alone.
INSTANTIATE_TEST_SUITE_P(HubStatuses, DnsLeakPopupRefusal,
                         testing::Values(VpnConnectStatus::connecting, VpnConnectStatus::disconnecting,
                                         VpnConnectStatus::serverDown, VpnConnectStatus::outOfData,
                                         VpnConnectStatus::removedFromNetwork, VpnConnectStatus::unavailable),
                         [](const auto& info) { return std::string(vpnConnectStatusName(info.param)); });

// ---- testing ----------------------------------------------------------------------

TEST_F(DnsLeakPopupTest, TestingShowsTheGrowingEllipsisAndTheTurningRadar) {
    sawResolvers({"203.0.113.53"});
    holdFirstLookup();
    openPopup();
    // From here the run cannot finish by itself, so everything below is read in a steady testing
    // state.
    ASSERT_TRUE(settleFrames([&] { return resolver.holds(); }));
    EXPECT_EQ(dismisser.size(), 1u);
    EXPECT_TRUE(bench.hasText(QStringLiteral("dnsLeakTitle"), {QStringLiteral("DNS Leak Test"), 17}));
    EXPECT_TRUE(bench.hasText(QStringLiteral("ellipsisText"), {QStringLiteral("Testing")}));
    QQuickItem* ellipsis = named("dnsLeakTestingText");
    // The dots may have moved on while the popup opened, so the test takes the present count and
    // expects the next one: 1 to 2, 2 to 3, and 3 back to 3 % 3 + 1 = 1.
    const int dots = ellipsis->property("dotCount").toInt();
    advance(500);
    settleFrames([] { return true; });
    EXPECT_EQ(ellipsis->property("dotCount").toInt(), dots % 3 + 1);
    EXPECT_FALSE(againEnabled());
    EXPECT_TRUE(isShown("dnsLeakAttribution"));

    QQuickItem* radar = named("dns_leak_radar");
    ASSERT_TRUE(radar);
    EXPECT_EQ(radar->size(), QSizeF(246, 246));
    QQuickItem* centre = named("dns_leak_radar_center");
    EXPECT_EQ(centre->width(), 38);
    const QImage frame = bench.grab(QStringLiteral("testing"));
    // Inside the disc, outside its glyph.
    const QPoint disc = centre->mapToScene(QPointF(19, 19 + 14)).toPoint();
    EXPECT_TRUE(test::ScreenBench::hasPixel(frame, disc, baseColor.primary().rgba()));

    // A quarter turn every 0.6 s, driven by the steps; the rings are not painted again.
    QQuickItem* blade = named("dns_leak_scan_blade");
    const double before = blade->rotation();
    animations.step(600);
    const double after = blade->rotation();
    // Adding 360 before fmod covers a turn past the top: from 300 to 30 degrees gives -270 + 360 =
    // 90.
    EXPECT_NEAR(std::fmod(after - before + 360, 360), 90, 0.5);
    bench.grab(QStringLiteral("testing-quarter-turn"));
    // Another full turn of the blade. A count still at 1 shows that turning it does not repaint
    // the rings, which would cost a paint on every frame.
    animations.step(2400);
    settleFrames([] { return true; });
    EXPECT_EQ(radar->property("ringPaints").toInt(), 1);
}

// ---- verdicts and details ------------------------------------------------------------

struct VerdictRow {
    const char* name;
    // Makes the marker lookups answer wrongly; nothing else is arranged differently between the
    // two rows.
    bool leaked;
    const char* text;
    QRgb textColor;
    // The card's fill, read from the grab by fillOf().
    QRgb background;
    const char* icon;
    const char* label;
    QRgb labelColor;
};

class DnsLeakPopupVerdicts : public DnsLeakPopupTest, public testing::WithParamInterface<VerdictRow> {};

TEST_P(DnsLeakPopupVerdicts, TheCardThenTheLabelledDetailsThenTestAgain) {
    const VerdictRow& row = GetParam();
    // Two resolvers, so that the gap between two rows can be measured further down.
    sawResolvers({"203.0.113.53", "198.51.100.20"});
    if (row.leaked) markersLeak();
    openPopup();
    ASSERT_TRUE(untilResult());
    // A leak is a verdict, not a failure: both rows end in success and differ in what the card
    // shows.
    ASSERT_EQ(logic->phase(), DnsLeakTestPhase::success);

    EXPECT_TRUE(isShown("dns_leak_comparison_result"));
    EXPECT_EQ(named("dns_leak_comparison_result")->height(), 248);
    EXPECT_TRUE(isShown(row.icon));
    EXPECT_TRUE(bench.hasText(QStringLiteral("dnsLeakVerdictText"), {QString::fromLatin1(row.text), {}, {}, row.textColor}));
    EXPECT_TRUE(bench.hasText(QStringLiteral("dnsLeakFinishedAt"),
                              {QString::fromStdString(logic->finishedAtText()), 12}));
    EXPECT_TRUE(isShown("dns_leak_details_link"));
    EXPECT_FALSE(isShown("dnsLeakResolverList"));
    EXPECT_FALSE(isShown("dns_leak_details_back"));
    const QImage summary = bench.grab(QStringLiteral("summary"));
    EXPECT_EQ(fillOf(summary, "dns_leak_comparison_result"), row.background);

    click(QStringLiteral("dns_leak_details_link"));
    settleFrames([&] { return isShown("dnsLeakResolverList"); });
    EXPECT_TRUE(bench.hasText(QStringLiteral("dnsLeakTitle"), {QStringLiteral("Details")}));
    EXPECT_TRUE(isShown("dns_leak_details_back"));
    EXPECT_FALSE(isShown("dns_leak_comparison_result"));
    EXPECT_TRUE(isShown("dns_leak_meaning_link"));
    EXPECT_EQ(named("dnsLeakResolverList")->height(), 260);
    // The same item serves both views: 12 pixels under the verdict card, 14 in the details.
    EXPECT_EQ(named("dnsLeakFinishedAt")->property("font").value<QFont>().pixelSize(), 14);
    ASSERT_TRUE(resolverRow(0) && resolverRow(1));
    for (int i : {0, 1}) {
        QQuickItem* label = rowPart(i, "dnsLeakResolverLabel");
        EXPECT_TRUE(label->isVisible());
        EXPECT_EQ(label->property("text").toString(), row.label);
        EXPECT_EQ(colorOf(label), row.labelColor);
    }
    // From the bottom of the first row to the top of the second.
    EXPECT_EQ(resolverRow(1)->y() - (resolverRow(0)->y() + resolverRow(0)->height()), 16);
    bench.grab(QStringLiteral("details"));

    // Back to the card, in again, then "Test Again" closes the details and runs.
    click(QStringLiteral("dns_leak_details_back"));
    settleFrames([&] { return isShown("dns_leak_comparison_result"); });
    EXPECT_TRUE(bench.hasText(QStringLiteral("dnsLeakTitle"), {QStringLiteral("DNS Leak Test")}));
    click(QStringLiteral("dns_leak_details_link"));
    settleFrames([&] { return isShown("dnsLeakResolverList"); });
    // Scripted before the click, since the new run takes its token as soon as it starts. In the
    // leaked row the marker answers from the start are still in place, so this run finds a leak
    // too.
    sawResolvers({"203.0.113.53"});
    // Without the hold the second run could be over before its testing state was looked at.
    holdFirstLookup();
    click(QStringLiteral("dnsLeakTestAgain"));
    ASSERT_TRUE(settleFrames([&] { return resolver.holds(); }));
    EXPECT_EQ(logic->phase(), DnsLeakTestPhase::testing);
    EXPECT_EQ(tokenRequests(), 2u);
    EXPECT_FALSE(againEnabled());
    EXPECT_FALSE(isShown("dns_leak_details_back"));
    resolver.releaseHeld();
    ASSERT_TRUE(untilResult());
    // The details stayed closed.
    EXPECT_TRUE(isShown("dns_leak_comparison_result"));
}

INSTANTIATE_TEST_SUITE_P(
    Verdicts, DnsLeakPopupVerdicts,
    testing::Values(VerdictRow{"Safe", false, "No DNS leak detected", kTeal, kPaleGreen, "dns_leak_success_icon",
                               "Via home network", kHomeGreen},
                    VerdictRow{"Leaked", true, "DNS leak detected", kAmber, kPaleYellow, "dns_leak_warning_icon",
                               "DNS leak path", kLeakRed}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DnsLeakPopupTest, ADetailsOnlyResultShowsTheTimeAndUnlabelledRows) {
    // With the hub disconnected the test still runs and lists resolvers, but gives no verdict.
    connection.hub = VpnConnectStatus::disconnected;
    sawResolvers({"203.0.113.53"});
    openPopup();
    ASSERT_TRUE(untilResult());
    ASSERT_FALSE(logic->verdictEvaluated());
    EXPECT_TRUE(bench.hasText(QStringLiteral("dnsLeakFinishedAt"),
                              {QString::fromStdString(logic->finishedAtText()), 14}));
    EXPECT_FALSE(isShown("dns_leak_comparison_result"));
    EXPECT_FALSE(isShown("dns_leak_meaning_link"));
    // There is no card behind these details, so there is no way back to offer.
    EXPECT_FALSE(isShown("dns_leak_details_back"));
    ASSERT_TRUE(resolverRow(0));
    EXPECT_FALSE(rowPart(0, "dnsLeakResolverLabel")->isVisible());
    EXPECT_TRUE(againEnabled());
    bench.grab(QStringLiteral("details-only"));
}

TEST_F(DnsLeakPopupTest, OutsideTextsArePlainBlankPartsAreLeftOutAndALongHostIsCut) {
    connection.hub = VpnConnectStatus::disconnected;
    // An empty list records no resolver and just sets the token; the rows come from resultLists()
    // below.
    sawResolvers({});
    // Markup with an image tag, then 12 times "resolver-" (108 characters) and an ending. It has
    // to appear letter by letter, and it is too long for the two lines a host may take.
    const QString longHost = QStringLiteral("<img src=\"http://198.51.100.1/x.png\">") +
                             QString(QStringLiteral("resolver-")).repeated(12) + QStringLiteral("end.example.net");
    // The first row leaves its texts out in three ways: a host of blanks, a null owner and a
    // country that is absent. All of them must hide the line.
    base::Json resolvers = base::Json::parse(R"([{"ip": "203.0.113.53", "hostname": "  ", "org": null},
        {"ip": "198.51.100.20", "org": "<b>Example ISP</b>", "country": "NL"}])");
    // Set through the JSON object instead of the raw text, so the quotes in the markup are escaped
    // when the body is dumped.
    resolvers[1]["hostname"] = longHost.toStdString();
    resultLists(std::move(resolvers));
    openPopup();
    ASSERT_TRUE(untilResult());
    ASSERT_TRUE(resolverRow(0) && resolverRow(1));

    // The bare address alone.
    EXPECT_EQ(rowPart(0, "dnsLeakResolverIp")->property("text").toString(), "203.0.113.53");
    for (const char* part : {"dnsLeakResolverHost", "dnsLeakResolverIsp", "dnsLeakResolverPlace",
                             "dnsLeakResolverLabel"}) {
        EXPECT_FALSE(rowPart(0, part)->isVisible()) << part;
    }

    QQuickItem* host = rowPart(1, "dnsLeakResolverHost");
    ASSERT_TRUE(host->isVisible());
    // Plain text keeps the markup as letters; read as rich text, the image tag could make the view
    // fetch from an address chosen by the server.
    EXPECT_EQ(host->property("textFormat").toInt(), Qt::PlainText);
    EXPECT_EQ(rowPart(1, "dnsLeakResolverIsp")->property("textFormat").toInt(), Qt::PlainText);
    EXPECT_EQ(rowPart(1, "dnsLeakResolverIsp")->property("text").toString(), "ISP: <b>Example ISP</b>");
    EXPECT_EQ(rowPart(1, "dnsLeakResolverCountry")->property("text").toString(), "NL");
    EXPECT_TRUE(host->property("truncated").toBool());
    EXPECT_LE(host->property("lineCount").toInt(), 2);
    // The row stays inside the list.
    EXPECT_LE(resolverRow(1)->width(), named("dnsLeakResolverScroll")->width());
    // The right edge of the text in the row's own coordinates, so a host that sticks out is found
    // even when the row's width is right.
    EXPECT_LE(host->mapToItem(resolverRow(1), QPointF(host->width(), 0)).x(), resolverRow(1)->width());
    bench.grab(QStringLiteral("long-host"));

    // A tap shows the whole text for 8 s, inside the window's margin.
    QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, centreOf(host));
    settleFrames([&] { return isShown("dns_leak_host_tip"); });
    QQuickItem* tip = named("dns_leak_host_tip");
    ASSERT_TRUE(tip->isVisible());
    EXPECT_EQ(textOf("dns_leak_host_tip_text"), "Host: " + longHost);
    // The right-hand bound below follows in the same way: 400 - 20 = 380.
    EXPECT_GE(tip->x(), 20);  // (400 - 360) / 2
    EXPECT_LE(tip->x() + tip->width(), 380);
    bench.grab(QStringLiteral("host-tooltip"));
    // 100 ms short of the 8 s; the next step of 100 completes them and the tip goes.
    advance(7900);
    settleFrames([] { return true; });
    EXPECT_TRUE(tip->isVisible());
    advance(100);
    settleFrames([] { return true; });
    EXPECT_FALSE(tip->isVisible());
}

// ---- failures -------------------------------------------------------------------------

struct FailureScreenRow {
    const char* name;
    // Runs before the popup opens, so what it sets is in force for the first run.
    std::function<void(DnsLeakPopupTest&)> arrange;
    // Run after the first result, for failures that need one first.
    std::function<void(DnsLeakPopupTest&)> then;
    const char* image;
    const char* title;
};

// The rows give the expected picture and title, while the detail text is compared with what the
// controller itself reports.
class DnsLeakPopupFailures : public DnsLeakPopupTest, public testing::WithParamInterface<FailureScreenRow> {};

TEST_P(DnsLeakPopupFailures, ShowThePictureTheTextsAndTryAgainOnly) {
    GetParam().arrange(*this);
    openPopup();
    ASSERT_TRUE(untilResult());
    // An empty std::function, made from the nullptr in the table, is false here. With one present,
    // the first result is waited for and then replaced by a failure.
    if (GetParam().then) {
        GetParam().then(*this);
        ASSERT_TRUE(untilResult());
    }
    ASSERT_TRUE(logic->hasFailure());
    EXPECT_TRUE(isShown("dnsLeakFailure"));
    EXPECT_EQ(named("dnsLeakFailure")->height(), 340);
    QQuickItem* image = named("feedbackImage");
    EXPECT_TRUE(image->property("source").toString().endsWith(QString::fromLatin1(GetParam().image)));
    EXPECT_EQ(image->size(), QSizeF(140, 140));
    EXPECT_EQ(textOf("feedbackTitle"), GetParam().title);
    EXPECT_EQ(textOf("feedbackSubtitle"), QString::fromStdString(logic->failureDetail()));
    EXPECT_EQ(textOf("feedbackButtonLabel"), "Try Again");
    // The failure view brings its own button, so the usual one and the attribution give way to it.
    EXPECT_FALSE(isShown("dnsLeakTestAgain"));
    EXPECT_FALSE(isShown("dnsLeakAttribution"));
    bench.grab(QStringLiteral("failure"));

    // "Try Again" runs the test anew.
    connection.hub = VpnConnectStatus::connected;
    // Undoes what the row arranged, such as markers that stay silent; otherwise the retry would
    // fail in the same way. It must be done before the click starts the run.
    resolver.answers.clear();
    sawResolvers({"203.0.113.53"});
    click(QStringLiteral("feedbackButton"));
    ASSERT_TRUE(untilResult());
    EXPECT_EQ(logic->phase(), DnsLeakTestPhase::success);
    EXPECT_TRUE(isShown("dns_leak_comparison_result"));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, DnsLeakPopupFailures,
    testing::Values(
        FailureScreenRow{"Empty",
                   [](DnsLeakPopupTest& t) {
                       // The token is good, but no resolver was recorded and the result is
                       // answered as not found, so the run ends with nothing to list.
                       t.standin.setNextToken("tok");
                       t.standin.answerNotFound(4);
                   },
                   nullptr, "feedback_no_data.svg", "No DNS resolvers detected"},
        FailureScreenRow{"Failed", [](DnsLeakPopupTest& t) { t.standin.setNextToken("  "); }, nullptr,
                   "feedback_network_error.svg", "DNS leak test failed"},
        FailureScreenRow{"Incomplete",
                   [](DnsLeakPopupTest& t) {
                       // A resolver was seen, but the three marker lookups never answer. That
                       // leaves it open whether there is a leak, so the run counts as incomplete
                       // and not as a success.
                       t.sawResolvers({"203.0.113.53"});
                       for (int i = 1; i <= 3; ++i) {
                           t.resolver.answers[DnsLeakTestService::markerProbeName(i, "tok", t.standin.zone())] =
                               Answer{{}, Answer::silent};
                       }
                   },
                   nullptr, "feedback_network_error.svg", "DNS leak test incomplete"},
        FailureScreenRow{"Unavailable", [](DnsLeakPopupTest& t) { t.sawResolvers({"203.0.113.53"}); },
                   [](DnsLeakPopupTest& t) {
                       // The tunnel starts changing while the result shows.
                       t.connection.hub = VpnConnectStatus::connecting;
                       // This has to come after a first result: with a connecting hub from the
                       // start, show() would refuse with a toast and there would be no popup to
                       // show the failure.
                       t.click(QStringLiteral("dnsLeakTestAgain"));
                   },
                   "feedback_network_error.svg", "DNS leak test is temporarily unavailable"},
        FailureScreenRow{"ConnectionChanged", [](DnsLeakPopupTest& t) { t.sawResolvers({"203.0.113.53"}); },
                   [](DnsLeakPopupTest& t) { t.logic->invalidateForConnectionChange(); },
                   "feedback_network_error.svg", "Connection changed"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the explanation -------------------------------------------------------------------

TEST_F(DnsLeakPopupTest, TheExplanationLinksTheExampleAddress) {
    sawResolvers({"203.0.113.53"});
    openDetails();
    EXPECT_TRUE(bench.hasText(QStringLiteral("dnsLeakMeaningText"), {QStringLiteral("What does this mean?")}));
    click(QStringLiteral("dns_leak_meaning_link"));
    ASSERT_TRUE(settleFrames([&] { return named("dnsLeakMeaningCard") != nullptr; }));
    EXPECT_EQ(navigator.currentName(), DnsLeakTestMeaningDialog::kView);
    // The popup and the explanation each have an entry, so that dismissAll() can close both.
    EXPECT_EQ(dismisser.size(), 2u);

    QQuickItem* card = named("dnsLeakMeaningCard");
    EXPECT_EQ(card->width(), 311);
    EXPECT_LE(card->height(), 388);
    EXPECT_TRUE(bench.hasText(QStringLiteral("dnsLeakMeaningTitle"), {QStringLiteral("What does this mean?")}));
    for (const char* point : {"dnsLeakMeaningPoint1", "dnsLeakMeaningPoint2", "dnsLeakMeaningPoint3"}) {
        EXPECT_TRUE(isShown(point)) << point;
    }
    // The first point is set in bold, the others follow in normal weight; the second one carries
    // the link.
    EXPECT_EQ(named("dnsLeakMeaningPoint1")->property("weight").toInt(), QFont::Bold);
    EXPECT_EQ(named("dnsLeakMeaningPoint2")->property("weight").toInt(), QFont::Normal);
    EXPECT_TRUE(named("dnsLeakMeaningPoint2")->property("hasLink").toBool());
    bench.grab(QStringLiteral("meaning"));

    tapLink("dnsLeakMeaningPoint2");
    const QString domain = QString::fromLatin1(build_settings::kDnsLeakExampleDomain);
    settleFrames([&] { return !launcher.addresses.empty(); });
    ASSERT_EQ(launcher.addresses.size(), 1u);
    // The link goes to the domain from the build settings, with https put before it.
    EXPECT_EQ(launcher.addresses[0], QUrl(QStringLiteral("https://") + domain));
    // The launch stays open until the test answers it. Answered with true it must leave no toast.
    launcher.answer(true);
    settleFrames([] { return true; });
    EXPECT_EQ(toast.message(), "");

    click(QStringLiteral("dnsLeakMeaningOk"));
    ASSERT_TRUE(settleFrames([&] { return named("dnsLeakMeaningCard") == nullptr; }));
    EXPECT_TRUE(popupOpen());
    // Closing the explanation takes its own entry away and leaves the popup's.
    EXPECT_EQ(dismisser.size(), 1u);
}

// The example address is a Tab stop whose ring goes round it and the mark that closes it
// (a comma, a bracket), clear of every letter of its point in the window's pixels, in
// both languages.
class DnsLeakExampleRing : public DnsLeakPopupTest, public testing::WithParamInterface<const char16_t*> {};

TEST_P(DnsLeakExampleRing, KeepsClearOfTheLettersAroundIt) {
    // Replaces the English set in the constructor, and comes before the popup opens so that its
    // texts are laid out in this language from the start.
    language.setLanguage(GetParam());
    sawResolvers({"203.0.113.53"});
    openDetails();
    click(QStringLiteral("dns_leak_meaning_link"));
    ASSERT_TRUE(settleFrames([&] { return named("dnsLeakMeaningCard") != nullptr; }));
    QQuickItem* text = named("dnsLeakMeaningPoint2")->findChild<QQuickItem*>(QStringLiteral("dnsLeakBulletText"));
    QQuickItem* stop = bench.item(QStringLiteral("dnsLeakBulletText/example"));
    ASSERT_TRUE(text && stop);
    // Gives the link the keyboard focus, which brings up its ring; the round after it draws the
    // ring before the pixels are compared.
    stop->forceActiveFocus();
    settleFrames([] { return true; });
    const test::MarkOnLetters grabs = test::markOnLetters(bench, stop, text, QStringLiteral("example_ring"));
    EXPECT_TRUE(test::markClearOfLetters(grabs));
}

// The parameter is a pointer, so it is wrapped in a u16string: comparing it directly with u"en"
// would compare addresses, not letters.
INSTANTIATE_TEST_SUITE_P(Languages, DnsLeakExampleRing, testing::Values(u"en", u"zh"),
                         [](const auto& info) { return std::u16string(info.param) == u"en" ? "English" : "Chinese"; });

TEST(DnsLeakExplanationTexts, BothTablesNameTheExampleAddressInTheSecondPoint) {
    CurrentLanguage language;
    TranslationLibrary texts{language};
    for (const char16_t* code : {u"en", u"zh"}) {
        language.setLanguage(code);
        // The view finds the link by this domain inside the translated text, so both languages
        // must spell it as the build settings do.
        EXPECT_NE(texts.translateUtf8("dns_leak_test_meaning_point_2").find(build_settings::kDnsLeakExampleDomain),
                  std::string::npos);
    }
}

// ---- closing -----------------------------------------------------------------------------

TEST_F(DnsLeakPopupTest, DismissAllClosesTheExplanationThenThePopupAndCancelsTheTest) {
    sawResolvers({"203.0.113.53"});
    openDetails();
    click(QStringLiteral("dns_leak_meaning_link"));
    ASSERT_TRUE(settleFrames([&] { return named("dnsLeakMeaningCard") != nullptr; }));
    // A new test runs under the explanation.
    sawResolvers({"198.51.100.20"});
    // Keeps the second run going while everything is dismissed; the first one, from openDetails(),
    // has already succeeded.
    holdFirstLookup();
    // Started on the controller directly, because the explanation covers the popup's button. The
    // future is kept to see the run end after its cancellation.
    const base::Future<void> run = logic->runDnsLeakTest();
    ASSERT_TRUE(settleFrames([&] { return resolver.holds(); }));

    // Forgets any routes that left earlier, so the list holds this dismissal alone.
    removals.names.clear();
    dismisser.dismissAll();
    ASSERT_TRUE(settleFrames([&] { return shown.isCompleted(); }));
    // From the top down: the explanation, which lies over the popup, leaves first.
    EXPECT_EQ(removals.names, (std::vector<QString>{DnsLeakTestMeaningDialog::kView, ConnectionDnsLeakTestPopup::kView}));
    EXPECT_EQ(navigator.stack().size(), 1u);
    EXPECT_EQ(dismisser.size(), 0u);
    EXPECT_TRUE(logged("DnsLeakTestLogic: cancel requested runId="));

    // The late reply changes nothing.
    resolver.releaseHeld();
    EXPECT_TRUE(drainUntil([&] { return run.isCompleted(); }));
    // Cancelling does not change the phase, and the late reply must not either: a cancelled run
    // may no longer write its outcome.
    EXPECT_EQ(logic->phase(), DnsLeakTestPhase::testing);
    // The one success is the first run's; a second line would mean that the cancelled run had
    // reported too.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const auto& l) { return l.starts_with("DnsLeakTestLogic: run success"); }), 1);
}

enum class Closing { closeIcon, tapOutside, backAction };

// Whatever the way of closing, the same end is expected: the future completes, the dismisser is
// empty and the run is cancelled.
class DnsLeakPopupClosing : public DnsLeakPopupTest, public testing::WithParamInterface<Closing> {};

TEST_P(DnsLeakPopupClosing, CancelsTheRunningTest) {
    sawResolvers({"203.0.113.53"});
    holdFirstLookup();
    openPopup();
    ASSERT_TRUE(settleFrames([&] { return resolver.holds(); }));
    switch (GetParam()) {
        case Closing::closeIcon:
            click(QStringLiteral("dnsLeakClose"));
            break;
        case Closing::tapOutside:
            // Close to the window's corner, on the area around the dialog.
            QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, QPoint(8, 8));
            break;
        case Closing::backAction:
            navigator.back();
            break;
    }
    ASSERT_TRUE(settleFrames([&] { return shown.isCompleted(); }));
    EXPECT_FALSE(popupOpen());
    EXPECT_EQ(dismisser.size(), 0u);
    EXPECT_TRUE(logged("DnsLeakTestLogic: cancel requested runId="));
    resolver.releaseHeld();
    // Two seconds of clock after the release give a wrong result time to appear; checked at once,
    // its absence would prove little.
    runTurns(40);
    EXPECT_FALSE(logged("DnsLeakTestLogic: run success"));
    EXPECT_EQ(logic->phase(), DnsLeakTestPhase::testing);
}

INSTANTIATE_TEST_SUITE_P(Ways, DnsLeakPopupClosing,
                         testing::Values(Closing::closeIcon, Closing::tapOutside, Closing::backAction),
                         [](const auto& info) {
                             switch (info.param) {
                                 case Closing::closeIcon: return std::string("CloseIcon");
                                 case Closing::tapOutside: return std::string("TapOutside");
                                 case Closing::backAction: return std::string("BackAction");
                             }
                             // Not reached for the three values above, which all return; it gives
                             // the function a value on every path.
                             return std::string();
                         });

TEST_F(DnsLeakPopupTest, ReopeningWithinTheHourShowsTheStoredVerdictAtOnce) {
    sawResolvers({"203.0.113.53"});
    // A leak makes the stored verdict easy to recognise by its warning icon after reopening.
    markersLeak();
    openPopup();
    ASSERT_TRUE(untilResult());
    click(QStringLiteral("dnsLeakClose"));
    ASSERT_TRUE(settleFrames([&] { return shown.isCompleted(); }));
    // Counted after the first popup is closed, so that any request made later belongs to the
    // reopening.
    const std::size_t requests = standin.requests().size();

    clock.advance(30min);
    openPopup();
    // Read without waiting for a result: the stored verdict is there as soon as the popup opens.
    EXPECT_EQ(logic->phase(), DnsLeakTestPhase::success);
    EXPECT_TRUE(isShown("dns_leak_comparison_result"));
    EXPECT_TRUE(isShown("dns_leak_warning_icon"));
    // A new test started in the background would show up as further requests within these two
    // seconds.
    runTurns(40);
    EXPECT_EQ(standin.requests().size(), requests);
    EXPECT_FALSE(isShown("dnsLeakTestingBody"));
}

// ---- every state in both languages --------------------------------------------------------

struct LookRow {
    const char* name;
    std::function<void(DnsLeakPopupTest&)> arrange;
    // Brings the state about once the popup is open.
    std::function<void(DnsLeakPopupTest&)> reach;
};

struct LanguageRow {
    const char16_t* code;
    const char* title;
    const char* again;
};

// Each pair of a language and a state is one test, which brings the state about and keeps its
// picture.
class DnsLeakPopupLooks : public DnsLeakPopupTest,
                          public testing::WithParamInterface<std::tuple<LanguageRow, LookRow>> {};

TEST_P(DnsLeakPopupLooks, AreKept) {
    const auto& [lang, look] = GetParam();
    // Set ahead of the arranging and the opening, so every text of the popup is made in this
    // language.
    language.setLanguage(lang.code);
    look.arrange(*this);
    openPopup();
    look.reach(*this);
    // Over the explanation the popup's own title and button are not checked; that row is kept for
    // its picture.
    if (named("dnsLeakMeaningCard") == nullptr) {
        // The details of a verdict carry another title, so there the back link stands in for it.
        // Details without a verdict keep the usual title.
        EXPECT_TRUE(bench.hasText(QStringLiteral("dnsLeakTitle"), {QString::fromUtf8(lang.title)}) ||
                    isShown("dns_leak_details_back"));
        // A failure offers "Try Again" in place of this button, so its label is left alone.
        if (!logic->hasFailure()) {
            EXPECT_EQ(named("dnsLeakTestAgain")->property("text").toString(), QString::fromUtf8(lang.again));
        }
    }
    // The buttons' colour changes run their 200 ms.
    animations.step(200);
    settleFrames([] { return true; });
    bench.grab(QString::fromLatin1(look.name));
}

// An ASSERT needs a function that returns void and leaves just that function, so a failure here
// does not stop AreKept from going on.
const auto untilDone = [](DnsLeakPopupTest& t) { ASSERT_TRUE(t.untilResult()); };
const auto intoDetails = [](DnsLeakPopupTest& t) {
    ASSERT_TRUE(t.untilResult());
    t.click(QStringLiteral("dns_leak_details_link"));
    t.settleFrames([&] { return t.isShown("dnsLeakResolverList"); });
};

// Two languages by nine states make 18 tests. The state's name comes first in each, as in
// TestingEnglish.
INSTANTIATE_TEST_SUITE_P(
    States, DnsLeakPopupLooks,
    testing::Combine(
        testing::Values(LanguageRow{u"en", "DNS Leak Test", "Test Again"},
                        LanguageRow{u"zh", "DNS 泄漏测试", "再次测试"}),
        testing::Values(
            LookRow{"Testing",
                    [](DnsLeakPopupTest& t) {
                        t.sawResolvers({"203.0.113.53"});
                        t.holdFirstLookup();
                    },
                    [](DnsLeakPopupTest& t) { ASSERT_TRUE(t.settleFrames([&] { return t.resolver.holds(); })); }},
            LookRow{"Safe", [](DnsLeakPopupTest& t) { t.sawResolvers({"203.0.113.53"}); }, untilDone},
            LookRow{"Leaked",
                    [](DnsLeakPopupTest& t) {
                        t.sawResolvers({"203.0.113.53"});
                        t.markersLeak();
                    },
                    untilDone},
            LookRow{"SafeDetails", [](DnsLeakPopupTest& t) { t.sawResolvers({"203.0.113.53", "198.51.100.20"}); },
                    intoDetails},
            LookRow{"LeakedDetails",
                    [](DnsLeakPopupTest& t) {
                        t.sawResolvers({"203.0.113.53", "198.51.100.20"});
                        t.markersLeak();
                    },
                    intoDetails},
            LookRow{"DetailsOnly",
                    [](DnsLeakPopupTest& t) {
                        t.connection.hub = VpnConnectStatus::disconnected;
                        // One row with every field and one with a bare IPv6 address, so a single
                        // picture covers both extremes.
                        t.resultLists(base::Json::parse(R"([{"ip": "203.0.113.53", "hostname": "dns1.isp.example",
                            "org": "Example ISP", "country": "NL"}, {"ip": "2001:db8::53"}])"));
                        t.standin.setNextToken("tok");
                    },
                    untilDone},
            LookRow{"Empty",
                    [](DnsLeakPopupTest& t) {
                        t.standin.setNextToken("tok");
                        t.standin.answerNotFound(4);
                    },
                    untilDone},
            LookRow{"Failed", [](DnsLeakPopupTest& t) { t.standin.setNextToken(" "); }, untilDone},
            LookRow{"Meaning", [](DnsLeakPopupTest& t) { t.sawResolvers({"203.0.113.53"}); },
                    [](DnsLeakPopupTest& t) {
                        // The way to the explanation leads through the details, where its link is.
                        intoDetails(t);
                        t.click(QStringLiteral("dns_leak_meaning_link"));
                        ASSERT_TRUE(t.settleFrames([&] { return t.named("dnsLeakMeaningCard") != nullptr; }));
                    }})),
    [](const auto& info) {
        const std::u16string code = std::get<0>(info.param).code;
        return std::string(std::get<1>(info.param).name) + (code == u"en" ? "English" : "Chinese");
    });

}  // namespace
}  // namespace lumvale
