/*
 * Keeps the routes as owned objects in a vector, bottom first, and changes them in a fixed order:
 * the stack is altered, observers are told, a leaving route completes its result and is deleted,
 * and then `stackChanged` goes out. Observers therefore see the new stack while the leaving route
 * is still alive. Controllers live and die with their route, and lazy ones are made when something
 * first asks for them.
 */
#include "app/widgets/app_navigator.h"

#include <QJSEngine>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace lumvale {

AppNavigator::~AppNavigator() {
    // Whoever still awaits a route hears null; observers are not told of the end.
    while (!_stack.empty()) {
        // Completed before the route is deleted, from the top down.
        _stack.back()->_result.complete(QVariant());
        _stack.pop_back();
    }
}

void AppNavigator::removeObserver(RouteObserver& observer) {
    // Drops every entry for this observer; one that was never added changes nothing. The list
    // holds plain pointers, so an observer must be removed before it is destroyed.
    _observers.erase(std::remove(_observers.begin(), _observers.end(), &observer), _observers.end());
}

template <class Call>
void AppNavigator::tell(Call call) {
    // A copy: an observer may remove itself while being told.
    const std::vector<RouteObserver*> observers = _observers;
    // An observer removed by another one during this round is still called, so it must stay alive
    // until the round ends.
    for (RouteObserver* observer : observers) call(*observer);
}

namespace {

// The views reach a controller through `routes`; it stays the route's.
void keepForRoute(QObject* controller) {
    // Without this the QML engine could claim a parentless object handed to a view and
    // garbage-collect it, while the route's unique_ptr also deletes it.
    if (controller) QJSEngine::setObjectOwnership(controller, QJSEngine::CppOwnership);
}

}  // namespace

QObject* Route::controller() const {
    if (!_request.controller && _request.lazyController) {
        // The factory is emptied before it is called, so it runs at most once: a lookup from
        // inside it gets null, and a null product is not tried again.
        _request.controller = std::exchange(_request.lazyController, {})();
        keepForRoute(_request.controller.get());
    }
    return _request.controller.get();
}

Route& AppNavigator::add(NewRoute request) {
    keepForRoute(request.controller.get());
    // Routes are allocated one by one, so references to them stay valid when the vector grows. Ids
    // count up and are not reused after a route leaves.
    _stack.push_back(std::make_unique<Route>(_nextId++, std::move(request)));
    return *_stack.back();
}

// Needs a non-empty stack; the callers check that first.
std::unique_ptr<Route> AppNavigator::takeTop() {
    std::unique_ptr<Route> route = std::move(_stack.back());
    _stack.pop_back();
    return route;
}

void AppNavigator::finish(std::unique_ptr<Route> route, const QVariant& result) {
    route->_result.complete(result);
    // The route and its controller go here; awaiters hold the result, not the route.
}

base::Future<QVariant> AppNavigator::push(NewRoute request) {
    const Route* previous = top();
    Route& route = add(std::move(request));
    tell([&](RouteObserver& o) { o.didPush(route, previous); });
    emit stackChanged();
    return route.result();
}

base::Future<QVariant> AppNavigator::pushReplacement(NewRoute request, const QVariant& result) {
    // With nothing to replace this is a plain push: observers hear didPush and `result` is not
    // used.
    if (_stack.empty()) return push(std::move(request));
    std::unique_ptr<Route> old = takeTop();
    Route& route = add(std::move(request));
    // The old route is already off the stack but held here, so observers can still read both.
    tell([&](RouteObserver& o) { o.didReplace(route, *old); });
    finish(std::move(old), result);
    emit stackChanged();
    return route.result();
}

base::Future<QVariant> AppNavigator::pushAndRemoveAll(NewRoute request) {
    // The new route goes in first, so the removed ones are told what lies below them.
    std::vector<std::unique_ptr<Route>> removed = std::move(_stack);
    _stack.clear();
    Route& route = add(std::move(request));
    const Route* below = removed.empty() ? nullptr : removed.back().get();
    // For a stack A, B, C and a new D, observers hear didPush(D, C), then didRemove for C above B,
    // B above A, and A above nothing. D alone is on the stack throughout.
    tell([&](RouteObserver& o) { o.didPush(route, below); });
    while (!removed.empty()) {
        std::unique_ptr<Route> gone = std::move(removed.back());
        removed.pop_back();
        const Route* previous = removed.empty() ? nullptr : removed.back().get();
        tell([&](RouteObserver& o) { o.didRemove(*gone, previous); });
        finish(std::move(gone), QVariant());
    }
    // One signal for the whole change, whereas popUntil() signals for each route it pops.
    emit stackChanged();
    return route.result();
}

bool AppNavigator::pop(const QVariant& result) {
    if (!canPop()) return false;
    std::unique_ptr<Route> route = takeTop();
    // top() is read after the removal, so it is the route just uncovered; canPop() made sure there
    // is one.
    tell([&](RouteObserver& o) { o.didPop(*route, top()); });
    finish(std::move(route), result);
    emit stackChanged();
    return true;
}

bool AppNavigator::removeRoute(int id, const QVariant& result) {
    const auto found = std::find_if(_stack.begin(), _stack.end(), [id](const auto& route) { return route->id() == id; });
    if (found == _stack.end() || found == _stack.begin()) return false;
    // The top route leaves through pop(), so observers hear didPop instead of didRemove.
    if (found + 1 == _stack.end()) return pop(result);
    std::unique_ptr<Route> route = std::move(*found);
    const auto at = _stack.erase(found);
    // `at` is the route that lay above the removed one. Removing 2 from 1, 2, 3 leaves it at 3,
    // and one step down is 1; the bottom was ruled out above, so that step is valid.
    const Route* previous = (at - 1)->get();
    tell([&](RouteObserver& o) { o.didRemove(*route, previous); });
    finish(std::move(route), result);
    emit stackChanged();
    return true;
}

void AppNavigator::popUntil(const std::function<bool(const Route&)>& keep) {
    while (canPop() && !keep(*top())) pop();
}

QObject* AppNavigator::findController(const QString& registration) const {
    for (auto it = _stack.rbegin(); it != _stack.rend(); ++it) {
        // Routes without a registration are skipped, so an empty name finds nothing. The first
        // match from the top decides, and its lazy controller is made here if needed.
        if (!registration.isEmpty() && (*it)->registration() == registration) return (*it)->controller();
    }
    return nullptr;
}

bool AppNavigator::back() {
    if (!top() || !top()->backAllowed()) return false;
    return pop();
}

QVariantList AppNavigator::routes() const {
    QVariantList routes;
    for (const std::unique_ptr<Route>& route : _stack) {
        // Reading the controller makes any lazy one, so building this list creates the controllers
        // of all routes on the stack, covered ones included.
        routes.append(QVariantMap{
            {QStringLiteral("id"), route->id()},
            {QStringLiteral("kind"), route->kind() == RouteKind::page ? QStringLiteral("page") : QStringLiteral("dialog")},
            {QStringLiteral("view"), route->view()},
            {QStringLiteral("controller"), QVariant::fromValue(route->controller())},
            {QStringLiteral("viewProperties"), route->viewProperties()},
            {QStringLiteral("barrierColor"), route->barrierColor()},
            {QStringLiteral("barrierDismissible"), route->barrierDismissible()},
        });
    }
    return routes;
}

bool AppNavigator::barrierClicked() {
    if (!top() || top()->kind() != RouteKind::dialog || !top()->barrierDismissible()) return false;
    return pop();
}

void closeRouteLater(AppNavigator& navigator, QObject* controller, const QVariant& result, std::function<void()> then) {
    // The navigator is the timer's context, so the call is dropped if the navigator is destroyed
    // first. The QPointer turns null if the controller is deleted in the meantime.
    QTimer::singleShot(0, &navigator, [&navigator, controller = QPointer(controller), result, then = std::move(then)] {
        if (!controller || !navigator.top() || navigator.top()->controller() != controller) return;
        navigator.pop(result);
        if (then) then();
    });
}

}  // namespace lumvale
