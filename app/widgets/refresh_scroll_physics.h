#pragma once
// Boundary rules of a pull-to-refresh scroll view: how far the content may be moved past
// its top. A rule answers, for a proposed position, the part of the move it refuses; the
// view then keeps the content that much short of the proposal.
#include <QJSValue>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <limits>

namespace lumvale {

// A rule with an optional parent that decides whatever the rule leaves open; without a
// parent nothing is refused. Positions grow downwards through the content: `minimum` is
// the top, a value below it lies above the top (the header side).
// Thread rule: UI thread.
class RefreshScrollPhysics : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(lumvale::RefreshScrollPhysics* parentPhysics READ parentPhysics WRITE setParentPhysics NOTIFY
                   parentPhysicsChanged)

public:
    using QObject::QObject;

    RefreshScrollPhysics* parentPhysics() const { return _parent; }
    void setParentPhysics(RefreshScrollPhysics* parent);

    // The refused part of moving from `pixels` to `value` (0: the move stands; negative:
    // the content stays that much short of the proposal above the top).
    Q_INVOKABLE virtual double applyBoundaryConditions(double pixels, double minimum, double value) const;

signals:
    void parentPhysicsChanged();

protected:
    double parentDecides(double pixels, double minimum, double value) const;

private:
    RefreshScrollPhysics* _parent = nullptr;
};

// The header's own rule: the content goes at most `maxOverOffset` past its top
// (infinite: no limit).
class RefreshHeaderPhysics : public RefreshScrollPhysics {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double maxOverOffset READ maxOverOffset WRITE setMaxOverOffset NOTIFY maxOverOffsetChanged)

public:
    using RefreshScrollPhysics::RefreshScrollPhysics;

    double maxOverOffset() const { return _maxOverOffset; }
    void setMaxOverOffset(double offset);

    double applyBoundaryConditions(double pixels, double minimum, double value) const override;

signals:
    void maxOverOffsetChanged();

private:
    double _maxOverOffset = std::numeric_limits<double>::infinity();
};

// Lets the header open only while `allowHeaderOverscroll` (a function answering a
// bool) allows it; otherwise a move past the top stops at the top, and content already
// past it may only come back down. Named without the leading underscore of its private
// origin: that form is reserved in C++.
class TopStartRefreshPhysics : public RefreshScrollPhysics {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QJSValue allowHeaderOverscroll READ allowHeaderOverscroll WRITE setAllowHeaderOverscroll NOTIFY
                   allowHeaderOverscrollChanged)

public:
    using RefreshScrollPhysics::RefreshScrollPhysics;

    QJSValue allowHeaderOverscroll() const { return _allow; }
    void setAllowHeaderOverscroll(const QJSValue& predicate);

    double applyBoundaryConditions(double pixels, double minimum, double value) const override;

signals:
    void allowHeaderOverscrollChanged();

private:
    // A missing or failing predicate allows: the parent's rule still holds.
    bool allowed() const;

    QJSValue _allow;
};

}  // namespace lumvale
