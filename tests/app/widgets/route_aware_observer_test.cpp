// Views subscribed for their route hear when pages (or, for the modal registry, any
// route) cover and uncover it.
#include "app/widgets/route_aware_observer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumvale {
namespace {

// Drives observers from a real AppNavigator and compares the calls that subscribed views recorded,
// in order. A view subscribes for the route on top after that route was pushed, and still hears a
// push first. HubPageRouteObserver passes over the dialog while MyRouteObserver reports it, so the
// same navigation gives the two lists different lengths.
class RecordingView : public RouteAware {
public:
    void didPush() override { heard.push_back("push"); }
    void didPop() override { heard.push_back("pop"); }
    void didPushNext() override { heard.push_back("pushNext"); }
    void didPopNext() override { heard.push_back("popNext"); }
    std::vector<std::string> heard;
};

NewRoute route(const char* name, RouteKind kind) {
    NewRoute request{QString::fromUtf8(name)};
    request.kind = kind;
    return request;
}

TEST(RouteAwareObserverTest, HubHearsPagesAboveItButNotDialogs) {
    AppNavigator navigator;
    HubPageRouteObserver pages;
    MyRouteObserver modals;
    navigator.addObserver(pages);
    navigator.addObserver(modals);
    navigator.push(route("/hub", RouteKind::page));
    RecordingView hub;
    RecordingView hubModal;
    pages.subscribe(hub, *navigator.top());
    pages.subscribe(hub, *navigator.top());  // a second subscription changes nothing
    modals.subscribe(hubModal, *navigator.top());

    navigator.push(route("alert", RouteKind::dialog));
    navigator.pop();
    navigator.push(route("/settings", RouteKind::page));
    navigator.pop();
    // The one push comes from subscribing, with no second one for the repeated call; the other two
    // entries are /settings coming and going.
    EXPECT_EQ(hub.heard, (std::vector<std::string>{"push", "pushNext", "popNext"}));
    // Two pairs after the push: the alert's, then the settings page's.
    EXPECT_EQ(hubModal.heard, (std::vector<std::string>{"push", "pushNext", "popNext", "pushNext", "popNext"}));

    pages.unsubscribe(hub);
    navigator.push(route("/about", RouteKind::page));
    // Still the three calls from before, so /about went unheard.
    EXPECT_EQ(hub.heard.size(), 3u);
}

TEST(RouteAwareObserverTest, APoppedRouteTellsItsOwnViews) {
    AppNavigator navigator;
    MyRouteObserver modals;
    navigator.addObserver(modals);
    navigator.push(route("/hub", RouteKind::page));
    navigator.push(route("sheet", RouteKind::dialog));
    RecordingView sheet;
    modals.subscribe(sheet, *navigator.top());
    navigator.pop();
    // A view whose own route goes hears didPop, not didPopNext, which is for the route uncovered.
    EXPECT_EQ(sheet.heard, (std::vector<std::string>{"push", "pop"}));
}

}  // namespace
}  // namespace lumvale
