// The splash against the control-plane stand-in and the real stores, on the fake clock:
// one navigation, at 3 s, to where the stored state and the refreshed membership lead;
// the guest token first (the stored one, or one fetched, once more after a dropped
// client key); requests still running at the deadline are aborted and change nothing.
#include "app/pages/splash/splash/splash_logic.h"

#include "app/pages/connection/hub/enums.h"
#include "app/pages/splash/splash/splash_artwork.h"
#include "app/routes/app_router.h"
#include "base/async/combinators.h"
#include "base/async/fake_clock.h"
#include "tests/app/network/servers/network/service_fixture.h"
#include "tests/app/widgets/widget_screen.h"
#include "tests/support/run_loop.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

namespace lumvale {
namespace {

using namespace std::chrono_literals;
using service_test::ServiceFixture;

constexpr const char* kListPath = "/inc/m-lumvale/p/network/v1/list";

// The splash's calls into the network controller, over the screens' record.
class ProviderMembership : public SplashMembership {
public:
    explicit ProviderMembership(NetworkProvider& provider) : _provider(provider) {}
    void initLocalNetworks() override { _provider.init(); }
    std::vector<NetworkConnectInfoM> localNetworks() const override { return _provider.localNetworks(); }
    void applyJoinedMembership() override { _provider.applyJoinedMembership(); }
    void applyJoinedMemberships(const std::optional<std::string>& activeNetworkId,
                                const std::vector<NetworkConnectInfoM>& networks) override {
        _provider.applyJoinedMemberships(activeNetworkId, networks);
    }

private:
    NetworkProvider& _provider;
};

NetworkConnectInfoM network(const std::string& id, const std::string& name) {
    NetworkConnectInfoM info;
    info.networkId = id;
    info.networkName = name;
    return info;
}

base::Json listed(const std::string& id, const std::string& name) {
    return base::Json{{"networkId", id}, {"networkName", name}, {"model", "VX1"}, {"enableStatus", true}};
}

class SplashTest : public ServiceFixture {
protected:
    // Starts the splash as its route does.
    void openSplash() {
        router.push(QStringLiteral("/splashPage"));
        splash = qobject_cast<SplashLogic*>(router.find(QStringLiteral("SplashLogic")));
        ASSERT_TRUE(splash);
        splash->start();
    }
    SplashLaunchDecision decision() const { return splash->state()->coordinator().decision(); }
    HttpCancelToken cancelToken() const { return splash->state()->coordinator().cancelToken(); }
    std::vector<std::string> routes() const {
        std::vector<std::string> names;
        for (const auto& route : shellNavigator.stack()) names.push_back(route->name().toStdString());
        return names;
    }
    // Runs up to just before the deadline: nothing may have navigated yet.
    void runToDeadline() {
        (*clock).advance(2999ms);
        ASSERT_EQ(routes(), std::vector<std::string>{"/splashPage"});
        (*clock).advance(1ms);
    }
    QVariant argument(const char* key) const { return shellNavigator.top()->arguments().toMap().value(key); }
    void seedStore(const std::vector<NetworkConnectInfoM>& networks, std::optional<std::string> activeId) {
        test::await(storage->network().saveLocalNetworks(networks));
        test::await(storage->network().saveNetworkId(activeId));
    }
    void refuseGuestTokens() { standin.script(SdwanService::kGuestTokenPath, ScriptedReply{.code = 50000001, .msg = "no"}); }

    base::ScopedFakeClock clock;
    AppNavigator shellNavigator;
    ProviderMembership membership{app.networkProvider};
    SplashFirstFrameGate gate;
    std::vector<std::string> codeLines;
    std::vector<std::string> errorLines;
    SplashServices services{
        .storage = *storage,
        .guestSession = app.guestSession,
        .sdwan = app.sdwan,
        .membership = membership,
        .router = router,
        .clock = *clock,
        .log = {.code = [this](std::string_view line) { codeLines.emplace_back(line); },
                .error = [this](std::string_view line) { errorLines.emplace_back(line); }},
    };
    AppRouter router{shellNavigator,
                     {{QStringLiteral("SplashLogic"),
                       [this](const QVariant&) { return std::make_unique<SplashLogic>(services, gate); }}},
                     [] { return 800.0; }};
    QPointer<SplashLogic> splash;
};

TEST_F(SplashTest, AFreshInstallWithTheServerAnsweringGoesToTheCodeEntryHubOnceAtThreeSeconds) {
    standin.script(kListPath, ScriptedReply{.info = base::Json::array()});
    openSplash();
    EXPECT_EQ(decision(), SplashLaunchDecision::welcomeFirst) << "the cached decision";
    ASSERT_TRUE(test::runUntil([&] { return decision() == SplashLaunchDecision::inputCodeHub; }));
    EXPECT_EQ(requestCount(SdwanService::kGuestTokenPath), 1);
    EXPECT_TRUE(storage->auth().guestToken().has_value());

    runToDeadline();
    EXPECT_EQ(routes(), std::vector<std::string>{"/homePage"});
    EXPECT_EQ(argument("pageUI").value<PageStatus>(), PageStatus::inputCode);
    EXPECT_FALSE(splash) << "the splash's controller went with its route";
    EXPECT_EQ(codeLines, std::vector<std::string>{"Splash: membership route activeNetwork=false localNetworkCount=0 "
                                                  "decision=inputCodeHub"});
    (*clock).advance(10s);
    EXPECT_EQ(routes(), std::vector<std::string>{"/homePage"});
    EXPECT_EQ(codeLines.size(), 1u);
}

TEST_F(SplashTest, AStoredGuestTokenSendsNoTokenRequestAndTheListStartsAtOnce) {
    holdGuestToken();
    standin.script(kListPath, ScriptedReply{.info = base::Json::array({listed("net-7", "Studio")})});
    openSplash();
    ASSERT_TRUE(test::runUntil([&] { return requestCount(kListPath) == 1; }));
    EXPECT_EQ((*clock).elapsed(), 0ms);
    EXPECT_EQ(requestCount(SdwanService::kGuestTokenPath), 0);
    ASSERT_TRUE(test::runUntil([&] { return decision() == SplashLaunchDecision::connectedHub; }));
    EXPECT_EQ(storage->network().networkId(), "net-7");
    EXPECT_EQ(storage->network().networkName(), "Studio");
    EXPECT_EQ(app.networkProvider.networkName(), "Studio");

    runToDeadline();
    EXPECT_EQ(routes(), std::vector<std::string>{"/homePage"});
    EXPECT_EQ(argument("pageUI").value<PageStatus>(), PageStatus::connected);
    EXPECT_EQ(codeLines, std::vector<std::string>{"Splash: membership route activeNetwork=true localNetworkCount=1 "
                                                  "decision=connectedHub"});
}

TEST_F(SplashTest, AnUnknownClientKeyIsDroppedAndTheTokenAskedForOnceMore) {
    standin.script(SdwanService::kGuestTokenPath, ScriptedReply{.code = kUnknownClientCode, .msg = "unknown client"});
    test::await(storage->device().saveClientId("old-key"));
    app.guestSession.setClientId("old-key");
    openSplash();
    ASSERT_TRUE(test::runUntil([&] { return requestCount(SdwanService::kGuestTokenPath) == 2; }));
    // The second refusal ends the step: the list is never asked for.
    (*clock).flush();
    ASSERT_TRUE(test::runUntil([&] { return requestCount(SdwanService::kRegistrationPath) >= 1; }));
    EXPECT_EQ(bodyOf(standin.requestsTo(SdwanService::kGuestTokenPath)[0])["clientKey"], "old-key");
    EXPECT_NE(bodyOf(standin.requestsTo(SdwanService::kGuestTokenPath)[1])["clientKey"], "old-key");
    runToDeadline();
    EXPECT_EQ(requestCount(SdwanService::kGuestTokenPath), 2);
    EXPECT_EQ(requestCount(kListPath), 0);
    EXPECT_EQ(routes(), std::vector<std::string>{"/welcomeFirstPage"});
}

TEST_F(SplashTest, WithoutATokenAFreshInstallWelcomesAndStoresTheFlag) {
    refuseGuestTokens();
    openSplash();
    runToDeadline();
    EXPECT_EQ(routes(), std::vector<std::string>{"/welcomeFirstPage"});
    EXPECT_EQ(argument("type").value<OldType>(), OldType::NewApp);
    ASSERT_TRUE(test::runUntil([&] { return storage->settings().hasShownLaunchWelcome(); }));
    EXPECT_EQ(requestCount(kListPath), 0);
}

// The decision the stored state gives when the control plane gives nothing.
struct CachedCase {
    const char* label;
    std::vector<NetworkConnectInfoM> joined;
    std::optional<std::string> activeId;
    bool welcomeShown;
    std::vector<std::string> expectedRoute;
    std::optional<PageStatus> pageUI;
    // The active id written after navigating; none: the stored one stays.
    std::optional<std::string> repairedTo;
};

class SplashCachedDecisionTest : public SplashTest, public ::testing::WithParamInterface<CachedCase> {};

TEST_P(SplashCachedDecisionTest, NavigatesByTheStoredState) {
    const CachedCase& c = GetParam();
    refuseGuestTokens();
    seedStore(c.joined, c.activeId);
    if (c.welcomeShown) test::await(storage->settings().saveHasShownLaunchWelcome(true));
    const std::optional<std::string> before = storage->network().networkId();
    openSplash();
    runToDeadline();
    EXPECT_EQ(routes(), c.expectedRoute);
    if (c.pageUI) {
        EXPECT_EQ(argument("pageUI").value<PageStatus>(), *c.pageUI);
    }
    if (c.repairedTo) {
        ASSERT_TRUE(test::runUntil([&] { return storage->network().networkId() == c.repairedTo; }));
    } else {
        test::await(base::completed());
        EXPECT_EQ(storage->network().networkId(), before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplashCachedDecisionTest,
    ::testing::Values(
        CachedCase{"flagSetNoNetwork", {}, std::nullopt, true, {"/homePage"}, PageStatus::inputCode, std::nullopt},
        CachedCase{"storedIdWithoutNetworks", {}, "net-9", false, {"/homePage"}, PageStatus::connected, std::nullopt},
        CachedCase{"blankStoredIdIsRepaired",
                   {network("net-3", "Home"), network("net-4", "Lab")},
                   "   ",
                   true,
                   {"/homePage"},
                   PageStatus::connected,
                   "net-3"},
        CachedCase{"blankStoredIdWithoutNetworksIsNotConnected", {}, "  ", true, {"/homePage"}, PageStatus::inputCode,
                   std::nullopt}),
    [](const ::testing::TestParamInfo<CachedCase>& info) { return std::string(info.param.label); });

TEST_F(SplashTest, AnEmptyServerListClearsTheMembershipEvenWithNetworksCached) {
    holdGuestToken();
    seedStore({network("net-3", "Home")}, "net-3");
    standin.script(kListPath, ScriptedReply{.info = base::Json::array()});
    openSplash();
    EXPECT_EQ(decision(), SplashLaunchDecision::connectedHub);
    ASSERT_TRUE(test::runUntil([&] { return decision() == SplashLaunchDecision::inputCodeHub; }));
    EXPECT_TRUE(storage->network().localNetworks().empty());
    EXPECT_EQ(storage->network().networkId(), std::nullopt);
    EXPECT_TRUE(app.networkProvider.localNetworks().empty());
    runToDeadline();
    EXPECT_EQ(argument("pageUI").value<PageStatus>(), PageStatus::inputCode);
}

TEST_F(SplashTest, AnActiveIdTheServerDoesNotListGivesWayToItsFirstNetworkAndABlankNameKeepsTheStoredOne) {
    holdGuestToken();
    seedStore({network("net-3", "Home"), network("net-4", "Lab")}, "net-gone");
    standin.script(kListPath, ScriptedReply{.info = base::Json::array({listed("net-4", "  "), listed("net-3", "Home 2")})});
    openSplash();
    ASSERT_TRUE(test::runUntil([&] { return storage->network().networkId() == "net-4"; }));
    EXPECT_EQ(storage->network().networkName(), "Lab");
    const std::vector<NetworkConnectInfoM> stored = storage->network().localNetworks();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].networkName, "Lab");
    EXPECT_EQ(stored[1].networkName, "Home 2");
}

TEST_F(SplashTest, AListStillRunningAtTheDeadlineIsAbortedAndTheCachedDecisionUsed) {
    holdGuestToken();
    seedStore({network("net-3", "Home")}, "net-3");
    standin.script(kListPath, ScriptedReply{.info = base::Json::array(), .delay = 5s});
    openSplash();
    const HttpCancelToken token = cancelToken();
    ASSERT_TRUE(test::runUntil([&] { return requestCount(kListPath) == 1; }));
    runToDeadline();
    EXPECT_EQ(token.reason(), "Splash startup deadline reached");
    EXPECT_EQ(routes(), std::vector<std::string>{"/homePage"});
    EXPECT_EQ(argument("pageUI").value<PageStatus>(), PageStatus::connected);
    // The late answer (an empty list) changes nothing.
    (*clock).advance(5s);
    test::await(base::completed());
    EXPECT_EQ(storage->network().localNetworks().size(), 1u);
    EXPECT_EQ(storage->network().networkId(), "net-3");
}

// The syncer's writes against a store whose writes fail.
TEST(SplashJoinedNetworkSyncerTest, AFailedWriteRestoresTheJoinedListAndFallsBack) {
    base::FakeClock clock;
    auto preferences = std::make_shared<storage_test::MemoryBackend>();
    auto files = std::make_shared<storage_test::MemoryBackend>();
    NetworkStore store(preferences, "release", files);
    test::await(store.saveLocalNetworks(std::vector{network("net-3", "Home")}));
    preferences->failWrites = true;  // the active network's write fails, after the list's
    BaseResponse<std::vector<NetworkConnectInfoM>> reply;
    reply.response = HttpResponse{};
    reply.response->statusCode = 200;
    reply.data = std::vector{network("net-5", "Office")};
    std::vector<std::string> errors;
    SplashJoinedNetworkSyncer syncer(
        store, [&](HttpCancelToken, int) { return base::Future<decltype(reply)>::value(reply); }, clock,
        [&](std::exception_ptr error) { errors.push_back(base::describeException(error)); });
    HttpCancelToken token;
    const auto result = test::await(syncer.syncUntil(clock.monotonicNow() + 3s, token));
    EXPECT_EQ(result, SplashJoinedNetworkSyncResult::fallback);
    ASSERT_EQ(store.localNetworks().size(), 1u);
    EXPECT_EQ(store.localNetworks()[0].networkId, "net-3");
    EXPECT_EQ(store.networkId(), std::nullopt);
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(token.reason(), "Splash joined network sync failed");
}

TEST(SplashJoinedNetworkSyncerTest, MergeKeepsTheServersOrderAndStoredDetails) {
    NetworkConnectInfoM stored = network(" net-1 ", "Home");
    stored.model = "VX1";
    stored.internetExitIp = "203.0.113.9";
    NetworkConnectInfoM renamed = network("net-1", "  ");
    renamed.model = "VX2";
    renamed.enableStatus = false;
    const auto merged = SplashJoinedNetworkSyncer::mergeJoinedNetworks(
        {network("", "nameless"), network("net-2", "New"), renamed, network("net-2", "twice")}, {stored});
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0].networkId, "net-2");
    EXPECT_EQ(merged[0].networkName, "New");
    EXPECT_EQ(merged[1].networkId, "net-1");
    EXPECT_EQ(merged[1].networkName, "Home");
    EXPECT_EQ(merged[1].model, "VX2");
    EXPECT_EQ(merged[1].enableStatus, false);
    EXPECT_EQ(merged[1].internetExitIp, "203.0.113.9");
}

// G, S and Y of the artwork for three spaces.
struct ArtworkCase {
    const char* label;
    SplashArtworkInput input;
    SplashArtworkLayout expected;
};

class SplashArtworkTest : public ::testing::TestWithParam<ArtworkCase> {};

TEST_P(SplashArtworkTest, LaysOutTheCardAndTitle) {
    const SplashArtworkLayout layout = splashArtworkLayout(GetParam().input);
    EXPECT_DOUBLE_EQ(layout.titleLineHeight, GetParam().expected.titleLineHeight);
    EXPECT_DOUBLE_EQ(layout.bottomGap, GetParam().expected.bottomGap);
    EXPECT_DOUBLE_EQ(layout.logoSize, GetParam().expected.logoSize);
    EXPECT_DOUBLE_EQ(layout.logoTop, GetParam().expected.logoTop);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, SplashArtworkTest,
    ::testing::Values(
        // The window: G = min(102, 124), S = 180, Y = min(120, 620-102-50-180-24 = 264).
        ArtworkCase{"window800x620", {.width = 800, .height = 620}, {50, 102, 180, 120}},
        // Short: G = 60, S = 300-60-50-40 = 150, Y = max(16, min(120, 16)).
        ArtworkCase{"short400x300", {.width = 400, .height = 300}, {50, 60, 150, 16}},
        // Narrow with insets and larger text: G = max(50, 80) = 80, S = 120-48 = 72.
        ArtworkCase{"narrowInset", {.width = 160, .height = 400, .top = 10, .bottom = 34, .left = 20, .right = 20,
                                    .textScale = 1.2},
                    {60, 80, 72, 120}}),
    [](const ::testing::TestParamInfo<ArtworkCase>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace lumvale

namespace lumvale {
namespace {

// The artwork as drawn in the application's 800 × 620 window, where the card is 180 square at (310, 120).
class SplashScreenTest : public WidgetScreenTest {
protected:
    static constexpr QPoint kCard{310, 120};

    // The window's frame once the logo is drawn into the card.
    QImage frameWithLogo() {
        bench.window().resize(800, 620);
        if (!load("SplashPage { width: 800; height: 620 }")) return {};
        QImage frame;
        test::runUntil([&] {
            frame = bench.grab(QStringLiteral("window800x620"));
            return logoAt(frame, kCard + QPoint(30, 30));
        });
        return frame;
    }
    static bool logoAt(const QImage& frame, QPoint point) { return qRed(frame.pixel(point)) < 0xA0; }
};

TEST_F(SplashScreenTest, TheWindowShowsTheCardAndTitleWhereTheLayoutPutsThem) {
    // The logo is drawn into the card once loaded, clipped to its rounded corners: the
    // card's corner shows no logo, a point inside does.
    const QImage frame = frameWithLogo();
    ASSERT_TRUE(logoAt(frame, kCard + QPoint(30, 30)));
    EXPECT_EQ(bench.item(QStringLiteral("logo"))->property("status").toInt(), 1);
    EXPECT_TRUE(bench.hasGeometry(QStringLiteral("logoCard"), QRectF(kCard, QSizeF(180, 180))));
    QQuickItem* title = bench.item(QStringLiteral("title"));
    ASSERT_TRUE(title);
    EXPECT_DOUBLE_EQ(title->mapToScene(QPointF(0, title->height())).y(), 620 - 102);
    EXPECT_TRUE(bench.hasText(QStringLiteral("title"),
                              {.text = QStringLiteral("Lumvale"), .pixelSize = 32, .weight = 700, .color = 0xE614171C}));
    EXPECT_FALSE(logoAt(frame, kCard + QPoint(1, 1)));
    EXPECT_TRUE(test::ScreenBench::hasPixel(frame, QPoint(4, 0), 0xFFF4F9FD));
}

// The card never shows as an empty tile: the first frame in which it differs from the backdrop
// beside it (the same row, clear of the shadow) already shows the logo.
TEST_F(SplashScreenTest, TheFirstFrameWithTheCardShowsItsLogo) {
    bench.window().resize(800, 620);
    ASSERT_TRUE(load("SplashPage { width: 800; height: 620 }"));
    const QPoint inside = kCard + QPoint(30, 30);
    const QPoint backdrop(kCard.x() - 60, inside.y());
    QImage frame;
    ASSERT_TRUE(test::runUntil([&] {
        frame = bench.grab(QStringLiteral("firstWithCard"));
        return frame.pixel(inside) != frame.pixel(backdrop);
    }));
    EXPECT_TRUE(logoAt(frame, inside)) << "the card shows " << test::argbText(frame.pixel(inside)).toStdString();
}

// The rings' edges are smooth where the card draws them: along the left ring's outer edge
// (centre 71, 90 in the card, outer radius 42), the edge each row's blend of white puts at
// a fraction of a pixel follows the circle within a fifth of a pixel. A stair-stepped
// edge, in the picture or from drawing it smaller without smoothing, strays by a third and more.
TEST_F(SplashScreenTest, TheLogoRingsHaveSmoothEdges) {
    const QImage frame = frameWithLogo();
    ASSERT_TRUE(logoAt(frame, kCard + QPoint(30, 30)));
    const QPointF centre = QPointF(kCard) + QPointF(71, 90);
    constexpr double radius = 42;
    std::vector<double> strays;
    for (int y = int(centre.y()) - 30; y < int(centre.y()) + 30; ++y) {
        const double dy = y + 0.5 - centre.y();
        const double circle = centre.x() - std::sqrt(radius * radius - dy * dy);
        // From the backdrop left of the edge into the ring's white: each pixel adds the share
        // of it that is not white.
        const int from = int(circle) - 4;
        const double backdrop = qRed(frame.pixel(from, y));
        double edge = from;
        for (int x = from; x < int(circle) + 4; ++x) edge += (255 - qRed(frame.pixel(x, y))) / (255 - backdrop);
        strays.push_back(edge - circle);
    }
    // Where the card puts the picture may shift it by a constant: only the wobble counts.
    const double shift = std::accumulate(strays.begin(), strays.end(), 0.0) / double(strays.size());
    double wobble = 0;
    for (const double stray : strays) wobble = std::max(wobble, std::abs(stray - shift));
    EXPECT_LT(wobble, 0.2);
}

}  // namespace
}  // namespace lumvale
