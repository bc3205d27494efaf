// The device list screen offscreen through the real navigator and router, over the
// real DeviceListLogic whose list replies the test hands over: the cards of the three
// groups (grabs kept), the caption and its tooltip, the add entry and its reload, and
// the interaction lock while a request runs, and the stops and keys of a keyboard alone.
#include "app/network/_dio/base/http_response.h"
#include "app/pages/device/device_list/device_list_logic.h"
#include "app/provider/translation_library_port.h"
#include "app/routes/app_router.h"
#include "base/async/combinators.h"
#include "tests/app/network/_dio/lumvale/control_plane_fixture.h"
#include "tests/app/widgets/shell_screen.h"
#include "tests/support/recording_network_access.h"
#include "tests/support/run_loop.h"
#include "tests/support/tab_walk.h"

#include <QFontMetricsF>
#include <QQmlComponent>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace lumvale {
namespace {

using base::Json;
using Reply = DeviceListServices::Reply;

// Builds one device entry of a list reply. Without `ip` the "publicIp" key is left out altogether,
// not sent as null, so a test can have a device online while no address came with it.
Json device(const std::string& mac, const std::string& name, int online, std::optional<std::string> ip = std::nullopt) {
    Json d{{"mac", mac}, {"deviceName", name}, {"model", "G1"}, {"networkStatus", 1}, {"onlineStatus", online}};
    if (ip) d["publicIp"] = *ip;
    return d;
}

// Wraps `info` as a successful reply. It goes in twice, inside the response envelope and as the
// reply's own data; the envelope takes its copy first, because the last assignment moves `info`
// away.
Reply listReply(Json info) {
    Reply reply;
    reply.response = HttpResponse{};
    reply.response->statusCode = 200;
    reply.response->data = Json{{"code", 0}, {"msg", "success"}, {"info", info}};
    reply.data = std::move(info);
    return reply;
}

// Cards are numbered straight through the groups in this order: 0 is Hall, 1 is Attic (the one
// offline), 2 is Carry-on and 3 is Node. The tests address items by these indexes, so adding or
// moving a device shifts the names they look up.
Json threeGroups() {
    return {{"primaryDeviceList", Json::array({device("AA0000000000", "Hall", 1, "198.51.100.20")})},
            {"secondaryDeviceList", Json::array({device("AA0000000001", "Attic", 0)})},
            {"normalZuDeviceList",
             Json::array({device("AA0000000002", "Carry-on", 1), device("AA0000000003", "Node", 1)})}};
}

// Fixture that keeps both ends of the logic open. A list fetch waits in `replies` until the test
// answers it, and an opened route waits in `opened` until the test completes it with a result. A
// test calls show() first, since that pushes the route whose logic the other helpers look up, and
// then answer() for the first list.
class DeviceListPageTest : public ShellScreenTest {
protected:
    DeviceListPageTest() { language.setLanguage(u"en"); }
    // The body of the destructor runs before the members go, so whatever awaits a reply or a route
    // result resumes while the logic, the router and the vectors still exist. An unanswered fetch
    // ends with an empty list, an open route with an empty result.
    ~DeviceListPageTest() override {
        // Only what is still open: a test may have answered some.
        for (auto& pending : replies) {
            if (!pending.isCompleted()) pending.complete(listReply(Json::object()));
        }
        for (auto& pending : opened) {
            if (!pending.isCompleted()) pending.complete(QVariant());
        }
        clock.flush();
    }

    // `above`: QML items over the navigator's view (the toast layer).
    void show(int width = 800, const QByteArray& above = {}) {
        // The height of 620 is repeated in the loaded item below and in the expected position of
        // the add button, so the three change together.
        bench.window().resize(width, 620);
        provideQmlSingleton(bench.engine(), navigator);
        provideQmlSingleton(bench.engine(), toast);
        provideQmlSingleton(bench.engine(), language);
        provideQmlSingleton(bench.engine(), viewClock);
        // The route is on the navigator before the QML is loaded, so the view has a page to show
        // from the start; the wait at the end covers the time until the page's item exists.
        router.push(QString::fromLatin1(DeviceListLogic::routeName));
        // `above` follows NavigatorView as a later sibling, which QML draws over it.
        ASSERT_TRUE(load(QByteArray("Item { width: ") + QByteArray::number(width) + "; height: 620; NavigatorView {} " + above +
                         " }"));
        ASSERT_TRUE(test::runUntil([&] { return bench.item(QStringLiteral("deviceListPage")) != nullptr; }));
    }
    // Tabs to the control named `name`, as the person does, and presses Space on it.
    ::testing::AssertionResult pressByKeys(const char* name) {
        // A missing control and one that Tab does not reach give different failures, so that a
        // wrong name is not taken for a broken tab order.
        QQuickItem* pressed = bench.item(QString::fromLatin1(name));
        if (!pressed) return ::testing::AssertionFailure() << name << " is not in the window";
        // Four Tabs are just enough for the callers: starting before the first stop, the window's
        // minimise and close take two, card 0 is the third and card 1 the fourth. A control
        // further on needs a higher limit.
        for (int tabs = 0; tabs < 4 && bench.window().activeFocusItem() != pressed; ++tabs) {
            QTest::keyClick(&bench.window(), Qt::Key_Tab);
        }
        // The loop also ends when its Tabs run out, so the focus is checked again before Space
        // goes to whatever holds it.
        if (bench.window().activeFocusItem() != pressed) return ::testing::AssertionFailure() << "Tab does not reach " << name;
        QTest::keyClick(&bench.window(), Qt::Key_Space);
        return ::testing::AssertionSuccess();
    }
    // Looks the logic up in the router on each call. The result is dereferenced without a check,
    // so the list's route must have been pushed already.
    DeviceListLogic& logic() const {
        return *qobject_cast<DeviceListLogic*>(router.find(QString::fromLatin1(DeviceListLogic::registration)));
    }
    // Answers the request in flight with `info`.
    void answer(const Json& info) {
        ASSERT_TRUE(test::runUntil([&] { return !replies.empty(); }));
        // The completer is moved out and erased before it is completed: completing it can resume
        // code that fetches again, and that would append to this same vector.
        base::Completer<Reply> next = std::move(replies.front());
        replies.erase(replies.begin());
        next.complete(listReply(info));
        ASSERT_TRUE(test::runUntil([&] { return !logic().isRequesting(); }));
        advance(600);
    }
    // Clicks the window at the item's centre, not the item itself, so an item lying on top
    // receives the click. The test of the interaction lock depends on this.
    void tap(const QString& name) {
        QQuickItem* item = bench.item(name);
        ASSERT_TRUE(item) << name.toStdString();
        QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, centreOf(item));
    }
    QImage frame(const QString& name) { return bench.grab(name); }

    TranslationLibraryPort textPort{texts};
    // Open fetches, oldest first. answer() takes them from the front, so an empty vector means
    // that no request waits for a reply.
    std::vector<base::Completer<Reply>> replies;
    // Opened routes as text, the route and then its arguments, for example "/bindingCodePage
    // fromPage=deviceList". A route is recorded whether or not a page is really pushed for it.
    std::vector<std::string> routes;
    // One completer for each route that was recorded without pushing a page; completing it plays
    // the page closing with that result. Entries stay after completion, so back() is the latest
    // route opened.
    std::vector<base::Completer<QVariant>> opened;
    // Whether a route opened from the list is a page above it, not only recorded.
    bool openedAbove = false;
    // A page without controls of its own, so no stop on it can take the keyboard while it covers
    // the list.
    QString aboveView() { return viewUrl("Rectangle { objectName: \"pageAbove\"; color: \"white\" }"); }
    // Declared last and so destroyed first: the logic it makes refers to `textPort`, and the
    // callbacks write to `replies`, `routes` and `opened`, which must outlive it.
    AppRouter router{navigator,
                     {{QString::fromLatin1(DeviceListLogic::registration),
                       [this](const QVariant&) -> std::unique_ptr<QObject> {
                           auto made = std::make_unique<DeviceListLogic>(DeviceListServices{
                               .clock = clock,
                               .authStore = nullptr,
                               .networkStore = nullptr,
                               .toasts = toast,
                               .texts = textPort,
                               .connectivity = nullptr,
                               .fetchDeviceList = [this](HttpCancelToken) {
                                   // The future stays open until the test completes it, which
                                   // holds the logic in its requesting state for as long as a test
                                   // needs to look at it.
                                   replies.emplace_back();
                                   return replies.back().future();
                               },
                               .refreshDevicesTotal = [] { return base::completed(); },
                               .syncKnownDevicesTotal = [](std::int64_t) {},
                               .openRoute = [this](const QString& route, const QVariant& arguments) {
                                   // Recorded before the branch below, so tests can check the
                                   // route in both modes.
                                   routes.push_back((route + QLatin1Char(' ') +
                                                     describeRouteValues(arguments.toMap())).toStdString());
                                   // Here the logic awaits the navigator's own future, so the page
                                   // ends by really going back. The page carries the bare route as
                                   // its name, which is what navigator.currentName() then gives,
                                   // without the arguments.
                                   if (openedAbove) return navigator.push(NewRoute{.name = route, .view = aboveView()});
                                   opened.emplace_back();
                                   return opened.back().future();
                               }});
                           made->onInit();
                           return made;
                       }}},
                     [] { return 800.0; }};
};

TEST_F(DeviceListPageTest, CardsShowEachGroupWithTheCaptionAboveTheFirstUnmanagedDeviceOnly) {
    show();
    // Checked before the first reply is handed over: the loading item shows and the add button,
    // though already created, is hidden.
    EXPECT_TRUE(bench.item(QStringLiteral("deviceListLoading"))->isVisible());
    EXPECT_FALSE(bench.item(QStringLiteral("device-list-add-button"))->isVisible());
    frame(QStringLiteral("loading"));
    answer(threeGroups());
    // The last card stands for the whole list being there; the lines below dereference items of
    // all four cards unchecked.
    ASSERT_TRUE(bench.item(QStringLiteral("device-list-item-3")));

    EXPECT_TRUE(bench.hasText(QStringLiteral("device-list-title"),
                              {.text = QStringLiteral("My Device(s)"), .pixelSize = 22, .weight = QFont::Bold}));
    // A caption item exists for each card and its visibility decides. Card 2 opens the third group
    // and shows it; card 3 is in the same group and does not.
    EXPECT_FALSE(bench.item(QStringLiteral("device-list-caption-0"))->isVisible());
    EXPECT_FALSE(bench.item(QStringLiteral("device-list-caption-1"))->isVisible());
    EXPECT_TRUE(bench.item(QStringLiteral("device-list-caption-2"))->isVisible());
    EXPECT_FALSE(bench.item(QStringLiteral("device-list-caption-3"))->isVisible());
    EXPECT_TRUE(bench.hasText(QStringLiteral("device-list-caption-text-2"),
                              {.text = QStringLiteral("Cannot be managed on the App"), .pixelSize = 14}));

    // Online 94 high with the address line; offline 68 without it (and no address sent).
    EXPECT_DOUBLE_EQ(bench.item(QStringLiteral("device-list-item-0"))->height(), 94);
    EXPECT_DOUBLE_EQ(bench.item(QStringLiteral("device-list-item-1"))->height(), 68);
    EXPECT_TRUE(bench.item(QStringLiteral("device-list-ip-0"))->isVisible());
    EXPECT_TRUE(bench.item(QStringLiteral("device-list-ip-0"))->property("text").toString().contains("198.51.100.20"));
    EXPECT_FALSE(bench.item(QStringLiteral("device-list-ip-1"))->isVisible());
    EXPECT_TRUE(bench.item(QStringLiteral("device-list-ip-2"))->property("text").toString().contains("192.168.1.1"));

    // The column is 456 wide and centred; the add button lines up with its right edge.
    QQuickItem* card = bench.item(QStringLiteral("device-list-card-0"));
    EXPECT_DOUBLE_EQ(card->width(), 456);
    // (800 - 456) / 2 is 172, so the card spans x 172 to 628.
    EXPECT_DOUBLE_EQ(card->mapToScene({0, 0}).x(), (800 - 456) / 2.0);
    // The x is 800 - 56 - 172 = 572, which puts the button's right edge at 628, the same as the
    // card's. The y is 620 - 56 - 31 = 533, which leaves 31 below it.
    EXPECT_TRUE(bench.hasGeometry(QStringLiteral("device-list-add-button"),
                                  QRectF(800 - 56 - (800 - 456) / 2.0, 620 - 56 - 31, 56, 56)));

    const QImage shown = frame(QStringLiteral("three_groups"));
    // Maps the point 8, 8 of the dot's item into the scene, because the grabbed image is sampled
    // in scene coordinates.
    const auto dotCentre = [&](int index) {
        QQuickItem* dot = bench.item(QStringLiteral("device-list-status-dot-%1").arg(index));
        return dot->mapToScene({8, 8}).toPoint();
    };
    EXPECT_TRUE(test::ScreenBench::hasPixel(shown, dotCentre(0), 0xFF00CBA9));
    // An online dot has two colours: the strong one at its centre and a pale one around it,
    // sampled 6 to the right. The offline dot is sampled at its centre alone.
    EXPECT_TRUE(test::ScreenBench::hasPixel(shown, dotCentre(0) + QPoint(6, 0), 0xFFE0FAF5));
    EXPECT_TRUE(test::ScreenBench::hasPixel(shown, dotCentre(1), 0xFFC4C5C6));
    EXPECT_TRUE(test::ScreenBench::hasPixel(shown, card->mapToScene({200, 4}).toPoint(), 0xFFFFFFFF));
}

TEST_F(DeviceListPageTest, TheTooltipOpensTogglesAndClosesOnScrollOrABackgroundTap) {
    show(560);
    Json info = threeGroups();
    // Six more devices make seven in the first group, indexes 0 to 6. Attic moves to 7 and the
    // first unmanaged device to 8, which is where the caption is expected. The longer list also
    // gives the page something to scroll.
    for (int i = 0; i < 6; ++i) info["primaryDeviceList"].push_back(device("BB:0" + std::to_string(i), "Spare", 1, "10.0.0.1"));
    answer(info);
    ASSERT_TRUE(test::runUntil([&] { return logic().captionIndex() == 8; }));
    QQuickItem* list = bench.item(QStringLiteral("deviceListScroll"));
    // contentHeight less the view's height is the lowest scroll position, which brings the caption
    // near the end of the list into view so that it can be tapped.
    list->setProperty("contentY", list->property("contentHeight").toDouble() - list->height());
    advance(100);
    QQuickItem* tooltip = bench.item(QStringLiteral("device-list-tooltip"));

    tap(QStringLiteral("device-list-caption-8"));
    ASSERT_TRUE(tooltip->isVisible());
    EXPECT_EQ(logic().activeTooltipIndex(), 8);
    // The logic's key for the caption is the object name of its icon, so the position below is
    // measured from the item that the logic itself points at.
    QQuickItem* icon = bench.item(logic().tooltipTargetKeys()[8]);
    ASSERT_TRUE(icon);
    const QPointF corner = icon->mapToScene({0, 0});
    // The tooltip starts 100 left of the icon and 115 above its top. Being 116 high, it ends 1
    // below the icon's top edge, so the two meet without a gap.
    EXPECT_TRUE(bench.hasGeometry(QStringLiteral("device-list-tooltip"), QRectF(corner.x() - 100, corner.y() - 115, 260, 116)));
    frame(QStringLiteral("tooltip"));

    tap(QStringLiteral("device-list-caption-8"));
    EXPECT_FALSE(tooltip->isVisible()) << "the caption toggles it";
    EXPECT_EQ(logic().activeTooltipIndex(), -1);

    tap(QStringLiteral("device-list-caption-8"));
    ASSERT_TRUE(tooltip->isVisible());
    // Moving back by 10 from the end is a real scroll yet small enough to leave the caption in
    // view for the next tap.
    list->setProperty("contentY", list->property("contentY").toDouble() - 10);
    EXPECT_FALSE(tooltip->isVisible()) << "a scroll closes it";

    tap(QStringLiteral("device-list-caption-8"));
    ASSERT_TRUE(tooltip->isVisible());
    // A 456 wide column centred in 560 starts at x 52, so x 10 is beside the cards and hits the
    // background.
    QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, QPoint(10, 300));
    EXPECT_FALSE(tooltip->isVisible()) << "a tap on the background closes it";

    // The question mark is the caption's keyboard stop; a tap on it is the caption's once.
    tap(QStringLiteral("device-list-caption-icon-8"));
    // If the tap reached both the icon and the caption around it, the tooltip would toggle twice
    // and be hidden here.
    EXPECT_TRUE(tooltip->isVisible()) << "a tap on the question mark opens it";
    tap(QStringLiteral("device-list-caption-icon-8"));
    EXPECT_FALSE(tooltip->isVisible()) << "and the next one closes it";
}

TEST_F(DeviceListPageTest, DuringARequestNothingReactsAndOnlyARefreshResultReloads) {
    show();
    answer(threeGroups());
    // Starts a second request and leaves it unanswered; the future is kept so that the test can
    // later wait for the reload to end.
    const base::Future<void> reload = logic().refreshDeviceList();
    ASSERT_TRUE(logic().isRequesting());
    advance(100);
    EXPECT_TRUE(bench.item(QStringLiteral("device-list-refresh-interaction-lock"))->isVisible());
    tap(QStringLiteral("device-list-add-button"));
    tap(QStringLiteral("device-list-item-0"));
    // The two taps above are stopped in the window. This call goes past the QML straight to the
    // logic, which has to refuse it by its own state.
    logic().openAddDeviceEntry();
    EXPECT_TRUE(routes.empty());
    answer(threeGroups());
    ASSERT_TRUE(test::runUntilComplete(reload));

    tap(QStringLiteral("device-list-add-button"));
    ASSERT_EQ(routes, std::vector<std::string>{"/bindingCodePage fromPage=deviceList"});
    // An empty result means the page was left without binding. The logic must then neither go back
    // to requesting nor leave a new fetch in `replies`.
    opened.back().complete(QVariant());
    clock.flush();
    EXPECT_FALSE(logic().isRequesting()) << "back without binding changes nothing";
    EXPECT_EQ(replies.size(), 0u);

    tap(QStringLiteral("device-list-add-button"));
    // This exact string as the page's result is what makes the logic fetch the list again.
    opened.back().complete(QStringLiteral("refreshDeviceList"));
    ASSERT_TRUE(test::runUntil([&] { return logic().isRequesting(); }));
    answer(threeGroups());

    tap(QStringLiteral("device-list-item-1"));
    // Two routes came from the add button and the third from the card; the taps made during the
    // request left nothing.
    ASSERT_EQ(routes.size(), 3u);
    EXPECT_TRUE(routes.back().starts_with("/deviceDetailPage"));
}

// A device name and a server message are shown as the characters they are: markup in
// them is neither rendered nor followed, so no image they name is fetched.
TEST_F(DeviceListPageTest, OutsideTextsShowLiterallyAndFetchNothing) {
    const QString markup = QStringLiteral(R"(<b>x</b><img src="http://127.0.0.1:9/x.png">)");
    // Static, so it lives on after the fixture's engine that it is installed on. It therefore
    // keeps its record between runs of this test, hence the clear().
    static test::RecordingNetworkAccess network;
    network.clear();
    // Installed before show() loads the page, so that requests made during the first load are
    // recorded too.
    network.installOn(bench.engine());
    show(800, "ToastLayer {}");
    answer({{"primaryDeviceList", Json::array({device("AA0000000000", markup.toStdString(), 1, "198.51.100.20")})}});
    const base::Future<void> reload = logic().refreshDeviceList();
    ASSERT_TRUE(test::runUntil([&] { return !replies.empty(); }));
    // Built by hand because answer() makes successes only. The transport succeeds with 200 while
    // the reply's own code is 1, so the text in `msg` reaches the toast as a message from the
    // server.
    Reply refused;
    refused.response = HttpResponse{};
    refused.response->statusCode = 200;
    refused.code = 1;
    refused.msg = markup.toStdString();
    replies.front().complete(std::move(refused));
    replies.clear();
    ASSERT_TRUE(test::runUntilComplete(reload));
    ASSERT_TRUE(test::runUntil([&] { return toast.message() == markup; }));
    advance(300);
    frame(QStringLiteral("markup"));

    // As long as its characters laid out in its font: rendered, it would be one letter and an image.
    for (const QString& name : {QStringLiteral("device-list-name-0"), QStringLiteral("toastText")}) {
        QQuickItem* text = bench.shownItem(name);
        ASSERT_TRUE(text) << name.toStdString();
        // The text property returns the string that was set whether or not it is rendered as
        // markup, so this alone proves little; the width below tells the two apart.
        EXPECT_EQ(text->property("text").toString(), markup) << name.toStdString();
        const qreal plainWidth = QFontMetricsF(text->property("font").value<QFont>()).horizontalAdvance(markup);
        EXPECT_NEAR(text->property("implicitWidth").toReal(), plainWidth, 1.0) << name.toStdString();
    }

    // A text that does render markup, made afterwards: its image is asked for through the
    // same engine, and by the time that request has finished, one for the page's markup
    // would have been made before it.
    const QUrl probe(QStringLiteral("http://127.0.0.1:9/probe.png"));
    QQmlComponent component(&bench.engine());
    component.setData(QByteArray("import QtQuick\nText { textFormat: Text.RichText; text: '<img src=\"") +
                          probe.toEncoded() + "\">' }",
                      QUrl());
    const std::unique_ptr<QQuickItem> rich(qobject_cast<QQuickItem*>(component.create()));
    ASSERT_TRUE(rich) << component.errorString().toStdString();
    // This makes the item part of the drawn scene but does not pass ownership: `rich` still
    // deletes it.
    rich->setParentItem(bench.window().contentItem());
    frame(QStringLiteral("markup_probe"));
    ASSERT_TRUE(test::runUntil([&] { return network.finished(probe); }));
    // The exact match proves two things: the recorder does see image requests of this engine, and
    // the page's markup caused none.
    EXPECT_EQ(network.requests(), std::vector<std::string>{probe.toString().toStdString()});
}

TEST_F(DeviceListPageTest, TheEmptyPanelsAddOpensTheBindingPage) {
    show();
    // A reply with no group at all, not even an empty array, counts as an empty list.
    answer(Json::object());
    ASSERT_TRUE(logic().feedbackState());
    EXPECT_FALSE(bench.item(QStringLiteral("device-list-add-button"))->isVisible());
    frame(QStringLiteral("empty"));
    QQuickItem* panel = bench.item(QStringLiteral("deviceListFeedback"));
    ASSERT_TRUE(panel && panel->isVisible());
    QQuickItem* button = nullptr;
    // The button is found by its English text among all descendants of the panel, and a hidden
    // item with the same text is passed over.
    for (QQuickItem* child : panel->findChildren<QQuickItem*>()) {
        if (child->property("text").toString() == QStringLiteral("Add") && child->isVisible()) button = child;
    }
    ASSERT_TRUE(button);
    QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, centreOf(button));
    ASSERT_TRUE(test::runUntil([&] { return !routes.empty(); }));
    EXPECT_EQ(routes.back(), "/bindingCodePage fromPage=deviceList");
}

// Keys alone: Tab and Shift+Tab walk the page's controls that can act, in reading order,
// each with its ring whole; Space, Enter or Return on a stop does what a tap does, and
// Escape closes the tooltip that the caption's question mark opened before it goes back.
// While a reload runs the page's controls are no stops.
struct ListKeysCase {
    const char* name;
    // A function, not a value, because a reloading row needs the data twice: for the first list
    // and for the reply to the reload.
    Json (*info)();
    // When set, `stops` is walked while the request is still open; the key is pressed after the
    // reload has ended.
    bool reloading;
    // The complete round of Tab stops in order, the window's own buttons included.
    std::vector<const char*> stops;
    // Looked up by itself, so it need not be in `stops`: the reloading row presses the add button,
    // which is no stop during the walk.
    const char* pressed;
    Qt::Key key;
    // The route opened, or "tooltip" for the caption's tooltip.
    std::string effect;
};

// The question mark comes between cards 1 and 2 because the caption stands above card 2.
const std::vector<const char*> kThreeGroupStops{test::kWindowMinimise, test::kWindowClose,
                                                "device-list-item-0", "device-list-item-1",
                                                "device-list-caption-icon-2", "device-list-item-2",
                                                "device-list-item-3", "device-list-add-button"};

class DeviceListKeys : public DeviceListPageTest, public ::testing::WithParamInterface<ListKeysCase> {};

TEST_P(DeviceListKeys, TabReachesEachControlThatCanActAndItsKeysDoWhatATapDoes) {
    const ListKeysCase& c = GetParam();
    show();
    answer(c.info());
    std::optional<base::Future<void>> reload;
    if (c.reloading) {
        // The request stays unanswered through the walk below, which is what takes the page's
        // controls out of the tab order.
        reload = logic().refreshDeviceList();
        ASSERT_TRUE(logic().isRequesting());
        advance(100);
    }
    std::vector<QQuickItem*> stops;
    for (const char* name : c.stops) {
        stops.push_back(bench.item(QString::fromLatin1(name)));
        ASSERT_TRUE(stops.back()) << name;
    }
    ASSERT_TRUE(test::tabsWalk(bench.window(), stops));
    // Ends the reload before the key is pressed, so the controls are stops again.
    if (reload) {
        answer(c.info());
        ASSERT_TRUE(test::runUntilComplete(*reload));
    }
    // Looked up after any reload, so that the pointer is to the item on the page now.
    QQuickItem* pressed = bench.item(QString::fromLatin1(c.pressed));
    // Allows nine Tabs for a longest round of eight stops, so the control is reached wherever the
    // walk left the focus.
    for (std::size_t tabs = 0; tabs <= kThreeGroupStops.size() && bench.window().activeFocusItem() != pressed; ++tabs) {
        QTest::keyClick(&bench.window(), Qt::Key_Tab);
    }
    ASSERT_EQ(bench.window().activeFocusItem(), pressed);
    frame(QStringLiteral("keys_on_stop"));
    QTest::keyClick(&bench.window(), c.key);
    if (c.effect == "tooltip") {
        // The ring runs between the caption's letters and the icon, round the icon.
        const QQuickItem* ring = pressed->findChild<QQuickItem*>(QStringLiteral("keyboardFocusRing"));
        const QRectF drawn = ring->mapRectToScene(QRectF(0, 0, ring->width(), ring->height()));
        const QQuickItem* caption = bench.item(QStringLiteral("device-list-caption-text-2"));
        EXPECT_LT(caption->mapRectToScene(caption->boundingRect()).right(), drawn.left());
        EXPECT_TRUE(drawn.contains(pressed->mapRectToScene(pressed->boundingRect())));
        QQuickItem* tooltip = bench.item(QStringLiteral("device-list-tooltip"));
        ASSERT_TRUE(tooltip->isVisible());
        frame(QStringLiteral("keys_tooltip"));
        QTest::keyClick(&bench.window(), Qt::Key_Escape);
        EXPECT_FALSE(tooltip->isVisible()) << "Escape closes the tooltip";
        EXPECT_EQ(navigator.currentName(), QString::fromLatin1(DeviceListLogic::routeName)) << "and stays";
        EXPECT_EQ(bench.window().activeFocusItem(), pressed) << "with the keyboard on the question mark";
        // The tooltip opens no route, so the wait below would never be met.
        return;
    }
    ASSERT_TRUE(test::runUntil([&] { return !routes.empty(); }));
    EXPECT_TRUE(routes.back().starts_with(c.effect)) << routes.back();
}

// A named function so that it fits the `info` pointer of a row.
Json emptyList() { return Json::object(); }

// A device unbound from its detail page, opened by keys, leaves the list: the keyboard lands
// on the card now in its place, else on the card before, else on "+", not on nothing.
struct UnboundCase {
    const char* name;
    Json (*before)();
    const char* pressed;
    // Must be the address of the card named in `pressed`: "AA0000000000" for card 0,
    // "AA0000000001" for card 1.
    const char* unboundMac;
    const char* landsOn;
};

// Both devices are in one group and online, so they are cards 0 and 1 with no caption or question
// mark between them in the tab order.
Json twoDevices() {
    return {{"primaryDeviceList", Json::array({device("AA0000000000", "Hall", 1), device("AA0000000001", "Attic", 1)})}};
}
Json oneDevice() { return {{"primaryDeviceList", Json::array({device("AA0000000000", "Hall", 1)})}}; }

class DeviceListUnbound : public DeviceListPageTest, public ::testing::WithParamInterface<UnboundCase> {};

TEST_P(DeviceListUnbound, TheKeyboardLandsOnANeighbour) {
    // `openedAbove` stays false here, so no page covers the list: the card is removed while the
    // list is still the current page, and the route's result comes afterwards.
    const UnboundCase& c = GetParam();
    show();
    answer(c.before());
    ASSERT_TRUE(pressByKeys(c.pressed));
    ASSERT_TRUE(test::runUntil([&] { return !opened.empty(); }));
    // The detail page's patch, then its close.
    ASSERT_TRUE(test::runUntilComplete(logic().applyDetailMutation(c.unboundMac, std::nullopt, true)));
    opened.back().complete(QVariant());
    // Looked up after the removal, because names go by position. With the first of two devices
    // gone, "device-list-item-0" is Attic's card, no longer Hall's.
    QQuickItem* landing = bench.item(QString::fromLatin1(c.landsOn));
    ASSERT_TRUE(landing);
    // The focus may move a little after the route's result arrives, so it is waited for.
    EXPECT_TRUE(test::runUntil([&] { return bench.window().activeFocusItem() == landing; }));
}

// In the first row the pressed and the landing name are the same but mean different devices: Hall
// leaves and Attic takes index 0. In the second, index 1 no longer exists, so the focus falls back
// to 0.
INSTANTIATE_TEST_SUITE_P(
    Rows, DeviceListUnbound,
    ::testing::Values(UnboundCase{"first_lands_on_the_next", twoDevices, "device-list-item-0", "AA0000000000",
                                  "device-list-item-0"},
                      UnboundCase{"last_lands_on_the_previous", twoDevices, "device-list-item-1", "AA0000000001",
                                  "device-list-item-0"},
                      UnboundCase{"only_lands_on_the_empty_panels_add", oneDevice, "device-list-item-0",
                                  "AA0000000000", "feedbackButtonKeys"}),
    [](const auto& info) { return std::string(info.param.name); });

// Back from a device's detail page with Escape, the keyboard is on the card that opened
// it, or, where the detail changed the list meanwhile, on the card now in its place,
// else the card before, else the empty panel's Add: never nowhere, where the next Tab
// would start at the window's buttons.
struct ComeBackCase {
    const char* name;
    Json (*before)();
    const char* pressed;
    // What the detail page does to the list while it is open, if anything.
    void (*change)(class DeviceListComeBack& test);
    const char* landsOn;
};

// The changes are free functions outside the class, so the two protected helpers they call are
// made public here.
class DeviceListComeBack : public DeviceListPageTest, public ::testing::WithParamInterface<ComeBackCase> {
public:
    using DeviceListPageTest::answer;
    using DeviceListPageTest::logic;
};

TEST_P(DeviceListComeBack, TheKeyboardIsOnTheCardOrItsPlace) {
    const ComeBackCase& c = GetParam();
    // Set before the card is pressed, so that its route becomes a real page over the list, which
    // Escape can close.
    openedAbove = true;
    show();
    answer(c.before());
    ASSERT_TRUE(pressByKeys(c.pressed));
    ASSERT_TRUE(test::runUntil([&] { return navigator.currentName() == "/deviceDetailPage"; }));
    advance(300);
    // The page's transition must be over before the list changes, so that the change happens under
    // a fully opened page.
    ASSERT_TRUE(test::untilPagesSettled(bench.window(), &animations));
    if (c.change) c.change(*this);
    // The changes are spawned, not awaited, so the clock is flushed before Escape goes back to the
    // list.
    clock.flush();
    QTest::keyClick(&bench.window(), Qt::Key_Escape);
    ASSERT_TRUE(test::runUntil([&] { return navigator.currentName() == DeviceListLogic::routeName; }));
    advance(300);
    ASSERT_TRUE(test::untilPagesSettled(bench.window(), &animations));
    QQuickItem* landing = bench.item(QString::fromLatin1(c.landsOn));
    ASSERT_TRUE(landing);
    EXPECT_TRUE(test::runUntil([&] { return bench.window().activeFocusItem() == landing; }))
        << "the keyboard is on "
        << (bench.window().activeFocusItem() ? bench.window().activeFocusItem()->objectName().toStdString() : "nothing");
}

// Passes a new name and false for the removal; the unbinding helpers below pass no name and true.
void renameSecond(DeviceListComeBack& t) {
    base::spawn(t.logic().applyDetailMutation("AA0000000001", "Loft", false));
}
void unbindFirst(DeviceListComeBack& t) {
    base::spawn(t.logic().applyDetailMutation("AA0000000000", std::nullopt, true));
}
void unbindSecond(DeviceListComeBack& t) {
    base::spawn(t.logic().applyDetailMutation("AA0000000001", std::nullopt, true));
}
// The list is laid out twice while the detail is open: its patch, then a reload's reply.
void renameSecondThenReload(DeviceListComeBack& t) {
    // The patch comes first, so the reload finds the name already changed. The reply carries
    // "Loft" too, and answer() returns after the request has ended, so both layouts are done
    // before the test goes back.
    renameSecond(t);
    base::spawn(t.logic().refreshDeviceList());
    t.answer({{"primaryDeviceList", Json::array({device("AA0000000000", "Hall", 1), device("AA0000000001", "Loft", 1)})}});
}

// After a rename or a reload the device keeps index 1 and the keyboard returns to it. After a
// removal the landing name is again a position: removing card 0 lands on the former card 1, now 0.
INSTANTIATE_TEST_SUITE_P(
    Changes, DeviceListComeBack,
    ::testing::Values(
        ComeBackCase{"unchanged_to_its_card", twoDevices, "device-list-item-1", nullptr, "device-list-item-1"},
        ComeBackCase{"renamed_to_its_card", twoDevices, "device-list-item-1", renameSecond, "device-list-item-1"},
        ComeBackCase{"renamed_and_reloaded_to_its_card", twoDevices, "device-list-item-1", renameSecondThenReload,
                     "device-list-item-1"},
        ComeBackCase{"first_unbound_to_the_next", twoDevices, "device-list-item-0", unbindFirst, "device-list-item-0"},
        ComeBackCase{"second_unbound_to_the_first", twoDevices, "device-list-item-1", unbindSecond,
                     "device-list-item-0"},
        ComeBackCase{"only_unbound_to_the_empty_panels_add", oneDevice, "device-list-item-0", unbindFirst,
                     "feedbackButtonKeys"}),
    [](const auto& info) { return std::string(info.param.name); });



// Qt tells the two keys apart, Key_Return on the main block and Key_Enter on the keypad, so both
// appear among the rows. The card's expected route is a prefix: its arguments are not compared.
INSTANTIATE_TEST_SUITE_P(
    Controls, DeviceListKeys,
    ::testing::Values(
        ListKeysCase{"space_on_a_card_opens_its_detail", threeGroups, false, kThreeGroupStops, "device-list-item-1",
                     Qt::Key_Space, "/deviceDetailPage"},
        ListKeysCase{"return_on_add_opens_the_binding_page", threeGroups, false, kThreeGroupStops,
                     "device-list-add-button", Qt::Key_Return, "/bindingCodePage fromPage=deviceList"},
        ListKeysCase{"enter_on_the_captions_question_mark_opens_the_tooltip", threeGroups, false, kThreeGroupStops,
                     "device-list-caption-icon-2", Qt::Key_Enter, "tooltip"},
        ListKeysCase{"space_on_the_captions_question_mark_opens_the_tooltip", threeGroups, false, kThreeGroupStops,
                     "device-list-caption-icon-2", Qt::Key_Space, "tooltip"},
        ListKeysCase{"space_on_the_empty_panels_add", emptyList, false,
                     {test::kWindowMinimise, test::kWindowClose, "feedbackButtonKeys"}, "feedbackButtonKeys", Qt::Key_Space,
                     "/bindingCodePage fromPage=deviceList"},
        // While the reload runs only the window's buttons are stops; once it has ended, add is again.
        ListKeysCase{"return_on_add_after_a_reload", threeGroups, true, {test::kWindowMinimise, test::kWindowClose},
                     "device-list-add-button", Qt::Key_Return,
                     "/bindingCodePage fromPage=deviceList"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumvale
