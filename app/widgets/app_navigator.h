#pragma once
// The application's navigator: one stack of page and dialog routes.
#include "base/async/future.h"
#include "ox_uikit/qml_singleton.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <vector>

namespace lumvale {

enum class RouteKind { page, dialog };

// What a new route is: its name and arguments, and for a dialog its barrier and whether
// the back action (Esc, the mouse's back button) or a click on the barrier closes it.
struct NewRoute {
    QString name;
    QVariant arguments;
    // The view the navigator's view shows for the route: a QML type of the application's
    // module (or a view's address), given the route's controller as its `controller`.
    // None: an empty page.
    QString view;
    RouteKind kind = RouteKind::page;
    QColor barrierColor = Qt::transparent;
    bool barrierDismissible = false;
    bool backAllowed = true;
    // The route's controller, deleted when the route leaves the stack.
    std::unique_ptr<QObject> controller;
    // Without `controller`: makes the route's controller at its first lookup.
    std::function<std::unique_ptr<QObject>()> lazyController;
    // The name the route's controller is found under while the route is on the stack.
    QString registration;
    // Given to the route's view as its properties, beside `controller`.
    QVariantMap viewProperties;
};

// A route on the stack. Its result completes when it leaves the stack: with the value it
// was popped with, else null.
class Route {
public:
    Route(int id, NewRoute request) : _id(id), _request(std::move(request)) {}

    int id() const { return _id; }
    const QString& name() const { return _request.name; }
    const QVariant& arguments() const { return _request.arguments; }
    const QString& view() const { return _request.view; }
    RouteKind kind() const { return _request.kind; }
    const QColor& barrierColor() const { return _request.barrierColor; }
    bool barrierDismissible() const { return _request.barrierDismissible; }
    bool backAllowed() const { return _request.backAllowed; }
    const QString& registration() const { return _request.registration; }
    const QVariantMap& viewProperties() const { return _request.viewProperties; }
    // A lazy controller is made here, at the first lookup.
    QObject* controller() const;
    // Whether the route's controller exists (a lazy one may not yet).
    bool hasController() const { return _request.controller != nullptr; }
    base::Future<QVariant> result() const { return _result.future(); }

private:
    friend class AppNavigator;
    int _id;
    // Mutable for the lazy controller, made on a lookup.
    mutable NewRoute _request;
    base::Completer<QVariant> _result;
};

// Told of every change of the stack, after it happened; `previous` is the route below
// (none at the bottom). Observers run in the order they were added.
class RouteObserver {
public:
    virtual ~RouteObserver() = default;
    virtual void didPush(const Route& /*route*/, const Route* /*previous*/) {}
    virtual void didPop(const Route& /*route*/, const Route* /*previous*/) {}
    virtual void didReplace(const Route& /*newRoute*/, const Route& /*oldRoute*/) {}
    virtual void didRemove(const Route& /*route*/, const Route* /*previous*/) {}
};

// Thread rule: UI thread. It does not draw: the views follow `stackChanged`. A route
// leaving the stack is told to observers, completes its result and then is deleted,
// with its controller.
class AppNavigator : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString currentName READ currentName NOTIFY stackChanged)
    Q_PROPERTY(QVariant currentArguments READ currentArguments NOTIFY stackChanged)
    Q_PROPERTY(bool canPop READ canPop NOTIFY stackChanged)
    // The stack from the bottom, for the views: per route its id, kind ("page" or
    // "dialog"), view, controller, viewProperties, barrierColor and barrierDismissible.
    Q_PROPERTY(QVariantList routes READ routes NOTIFY stackChanged)

public:
    using QObject::QObject;
    ~AppNavigator() override;

    void addObserver(RouteObserver& observer) { _observers.push_back(&observer); }
    void removeObserver(RouteObserver& observer);

    // Puts a route on top; the future completes when it leaves the stack.
    base::Future<QVariant> push(NewRoute request);
    // Puts a route in place of the top one, which completes with `result`.
    base::Future<QVariant> pushReplacement(NewRoute request, const QVariant& result = {});
    // Removes every route, then puts this one on the empty stack.
    base::Future<QVariant> pushAndRemoveAll(NewRoute request);
    // Pops routes until `keep` holds for the top one (never the bottom one).
    void popUntil(const std::function<bool(const Route&)>& keep);
    // Removes the route `id` from wherever it is in the stack (never the bottom one),
    // completing it with `result`; false when it is not on the stack.
    bool removeRoute(int id, const QVariant& result = {});
    // Pops the top route with `result`; false when only one route is left.
    Q_INVOKABLE bool pop(const QVariant& result = {});
    // The back action: pops the top route unless it refuses it.
    Q_INVOKABLE bool back();
    // A click on the top dialog's barrier: closes it only when it allows that.
    Q_INVOKABLE bool barrierClicked();

    const Route* top() const { return _stack.empty() ? nullptr : _stack.back().get(); }
    const std::vector<std::unique_ptr<Route>>& stack() const { return _stack; }
    QString currentName() const { return top() ? top()->name() : QString(); }
    QVariant currentArguments() const { return top() ? top()->arguments() : QVariant(); }
    bool canPop() const { return _stack.size() > 1; }
    // The controller registered under `registration` by the topmost route that has it;
    // null when no route on the stack does.
    QObject* findController(const QString& registration) const;
    QVariantList routes() const;

signals:
    void stackChanged();

private:
    Route& add(NewRoute request);
    std::unique_ptr<Route> takeTop();
    void finish(std::unique_ptr<Route> route, const QVariant& result);
    template <class Call>
    void tell(Call call);

    std::vector<std::unique_ptr<Route>> _stack;
    std::vector<RouteObserver*> _observers;
    int _nextId = 1;
};

// Closes the route whose controller is `controller` with `result` on the next turn (its
// view may be the caller, and closing deletes the controller), then runs `then`; nothing
// when that route is no longer on top by then.
void closeRouteLater(AppNavigator& navigator, QObject* controller, const QVariant& result,
                     std::function<void()> then = {});

struct AppNavigatorQml {
    Q_GADGET
    QML_FOREIGN(lumvale::AppNavigator)
    QML_SINGLETON
    QML_NAMED_ELEMENT(AppNavigator)

public:
    static AppNavigator* create(QQmlEngine* engine, QJSEngine*) { return providedQmlSingleton<AppNavigator>(engine); }
};

}  // namespace lumvale
