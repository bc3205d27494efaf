// The navigator's stack: results to awaiting callers, the operations' stacks, observers
// in order, controllers deleted with their routes, and the dialogs' back and barrier rules.
#include "app/widgets/app_navigator.h"
#include "tests/support/run_loop.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumvale {
namespace {

// Drives an AppNavigator through pushes, pops, replacements and removals and checks what they
// leave: the names on the stack, the values the awaiting callers receive and the events the
// observers hear. page() and dialog() build the requests, names() lists the stack bottom first,
// and RecordingObserver turns notifications into lines of a log. A push returns a future that
// completes when its route leaves, so a test keeps that future and runs the loop before reading
// the result. No view is built: back and barrier clicks are calls on the navigator itself.
NewRoute page(const char* name) { return NewRoute{QString::fromUtf8(name)}; }

NewRoute dialog(const char* name, bool barrierDismissible, bool backAllowed) {
    NewRoute request{QString::fromUtf8(name)};
    request.kind = RouteKind::dialog;
    // fromRgba keeps the alpha byte, which the QColor constructor taking a QRgb would drop; the
    // barrier here is black at alpha 0x80, about half opaque.
    request.barrierColor = QColor::fromRgba(0x80000000);
    request.barrierDismissible = barrierDismissible;
    request.backAllowed = backAllowed;
    return request;
}

// Writes what it hears as "tag:event:route<previous".
class RecordingObserver : public RouteObserver {
public:
    // The log is held by reference so that several observers can write to one vector, which shows
    // their order relative to each other. The vector must outlive the observer.
    RecordingObserver(std::string tag, std::vector<std::string>& log) : _tag(std::move(tag)), _log(log) {}
    void didPush(const Route& route, const Route* previous) override { note("push", route, previous); }
    void didPop(const Route& route, const Route* previous) override { note("pop", route, previous); }
    // The name after "<" is here the route that was replaced, not the one underneath:
    // "/hub</welcome" although "/splash" lies below "/hub".
    void didReplace(const Route& route, const Route& old) override { note("replace", route, &old); }
    void didRemove(const Route& route, const Route* previous) override { note("remove", route, previous); }

private:
    void note(const char* event, const Route& route, const Route* other) {
        // A route with nothing beneath it is written with "-", as in "a:push:/splash<-", so a null
        // previous is never dereferenced.
        _log.push_back(_tag + ":" + event + ":" + route.name().toStdString() + "<" +
                       (other ? other->name().toStdString() : std::string("-")));
    }
    std::string _tag;
    std::vector<std::string>& _log;
};

std::vector<std::string> names(const AppNavigator& navigator) {
    std::vector<std::string> out;
    for (const auto& route : navigator.stack()) out.push_back(route->name().toStdString());
    return out;
}

TEST(AppNavigatorTest, APoppedResultReachesTheCallerThatAwaitedIt) {
    AppNavigator navigator;
    navigator.push(page("/hub"));
    const base::Future<QVariant> answer = navigator.push(page("/scan"));
    EXPECT_TRUE(navigator.canPop());
    EXPECT_EQ(navigator.currentName(), QStringLiteral("/scan"));
    EXPECT_TRUE(navigator.pop(QStringLiteral("LV-1234")));
    ASSERT_TRUE(test::runUntilComplete(answer));
    EXPECT_EQ(answer.result().toString(), QStringLiteral("LV-1234"));
    EXPECT_FALSE(navigator.canPop());
    // With one route left a pop is refused and reports false, so the stack never becomes empty
    // this way.
    EXPECT_FALSE(navigator.pop());
    EXPECT_EQ(names(navigator), std::vector<std::string>{"/hub"});
}

TEST(AppNavigatorTest, ReplaceAndRemoveAllLeaveTheStackTheOperationSays) {
    AppNavigator navigator;
    std::vector<std::string> log;
    RecordingObserver first("a", log);
    RecordingObserver second("b", log);
    navigator.addObserver(first);
    navigator.addObserver(second);

    navigator.push(page("/splash"));
    const base::Future<QVariant> welcome = navigator.push(page("/welcome"));
    // The 7 is the result of the route being replaced: it completes the future of "/welcome", not
    // one belonging to "/hub".
    navigator.pushReplacement(page("/hub"), 7);
    EXPECT_EQ(names(navigator), (std::vector<std::string>{"/splash", "/hub"}));
    ASSERT_TRUE(test::runUntilComplete(welcome));
    EXPECT_EQ(welcome.result().toInt(), 7);

    navigator.push(page("/settings"));
    const base::Future<QVariant> about = navigator.push(page("/about"));
    // Routes are popped from the top until the predicate holds, and the matching route stays:
    // "/about" and "/settings" go, "/hub" remains. No value is passed, so their callers receive a
    // null QVariant.
    navigator.popUntil([](const Route& route) { return route.name() == QStringLiteral("/hub"); });
    EXPECT_EQ(names(navigator), (std::vector<std::string>{"/splash", "/hub"}));
    ASSERT_TRUE(test::runUntilComplete(about));
    EXPECT_TRUE(about.result().isNull());

    navigator.pushAndRemoveAll(page("/login"));
    EXPECT_EQ(names(navigator), std::vector<std::string>{"/login"});
    EXPECT_EQ(navigator.currentName(), QStringLiteral("/login"));

    // The order matters as much as the content. For each event "a" hears before "b", as they were
    // added; pushAndRemoveAll announces the push of "/login" over "/hub" first and then the
    // removals from the top down, "/hub" before "/splash".
    EXPECT_EQ(log, (std::vector<std::string>{
                       "a:push:/splash<-", "b:push:/splash<-", "a:push:/welcome</splash", "b:push:/welcome</splash",
                       "a:replace:/hub</welcome", "b:replace:/hub</welcome", "a:push:/settings</hub",
                       "b:push:/settings</hub", "a:push:/about</settings", "b:push:/about</settings",
                       "a:pop:/about</settings", "b:pop:/about</settings", "a:pop:/settings</hub",
                       "b:pop:/settings</hub", "a:push:/login</hub", "b:push:/login</hub", "a:remove:/hub</splash",
                       "b:remove:/hub</splash", "a:remove:/splash<-", "b:remove:/splash<-"}));
}

TEST(AppNavigatorTest, ARouteBelowTheTopIsRemovedInPlace) {
    AppNavigator navigator;
    std::vector<std::string> log;
    RecordingObserver observer("a", log);
    navigator.push(page("/hub"));
    const base::Future<QVariant> sheet = navigator.push(dialog("sheet", true, true));
    // The id is read while the sheet is still on top; once the alert covers it, top() would give
    // the alert's.
    const int sheetId = navigator.top()->id();
    navigator.push(dialog("alert", false, false));
    // Added after the pushes, so the log holds just the departures.
    navigator.addObserver(observer);

    EXPECT_FALSE(navigator.removeRoute(navigator.stack().front()->id())) << "never the bottom route";
    EXPECT_TRUE(navigator.removeRoute(sheetId, 3));
    EXPECT_EQ(names(navigator), (std::vector<std::string>{"/hub", "alert"}));
    ASSERT_TRUE(test::runUntilComplete(sheet));
    EXPECT_EQ(sheet.result().toInt(), 3);
    EXPECT_FALSE(navigator.removeRoute(sheetId)) << "gone already";
    // The top route is popped as such.
    EXPECT_TRUE(navigator.removeRoute(navigator.top()->id()));
    // The covered sheet leaves as a remove, the alert on top as a pop. The alert's previous route
    // is "/hub" because the sheet between them had already gone.
    EXPECT_EQ(log, (std::vector<std::string>{"a:remove:sheet</hub", "a:pop:alert</hub"}));
}

TEST(AppNavigatorTest, ARoutesControllerIsDeletedWhenItsRouteLeaves) {
    AppNavigator navigator;
    navigator.push(page("/hub"));
    NewRoute request = page("/device");
    request.controller = std::make_unique<QObject>();
    // Taken before the request is moved away. A QPointer clears itself when its object is
    // destroyed, so it can show the deletion without owning the controller.
    QPointer<QObject> controller = request.controller.get();
    navigator.push(std::move(request));
    EXPECT_EQ(navigator.top()->controller(), controller.data());
    navigator.pop();
    // Checked without running the event loop, so the controller has to be gone by the time pop()
    // returns; a deferred deletion would fail here.
    EXPECT_TRUE(controller.isNull());
}

TEST(AppNavigatorTest, DialogsRefuseBackOrBarrierWhereTheySaySo) {
    AppNavigator navigator;
    navigator.push(page("/hub"));
    EXPECT_FALSE(navigator.barrierClicked());  // a page has no barrier

    navigator.push(dialog("alert", false, false));
    EXPECT_FALSE(navigator.back());
    EXPECT_FALSE(navigator.barrierClicked());
    EXPECT_EQ(navigator.currentName(), QStringLiteral("alert"));
    EXPECT_EQ(navigator.top()->barrierColor().rgba(), 0x80000000u);
    // pop() is the program's own way out and ignores backAllowed: the alert that refused back()
    // leaves here, which is why "/hub" is on top after the sheet below is dismissed.
    navigator.pop();

    navigator.push(dialog("sheet", true, true));
    EXPECT_TRUE(navigator.barrierClicked());
    EXPECT_EQ(navigator.currentName(), QStringLiteral("/hub"));
    navigator.push(dialog("sheet", true, true));
    EXPECT_TRUE(navigator.back());
    EXPECT_EQ(navigator.currentName(), QStringLiteral("/hub"));
}

}  // namespace
}  // namespace lumvale
