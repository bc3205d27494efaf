#pragma once
// What the modal drawer (CustomModalDrawer) needs of C++: the side it comes from and the
// curves of its motion.
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace lumvale {

namespace ModalDirection {
Q_NAMESPACE
QML_NAMED_ELEMENT(ModalDirection)

// QML reads the upper-case keys.
enum Value { left, right, bottom, Left = left, Right = right, Bottom = bottom };
Q_ENUM_NS(Value)

}  // namespace ModalDirection

// The drawer's curves over its controller's straight progress from 0 to 1, the same
// going in and going out: the barrier fades with ease-in-out and the panel slides with
// ease-out. Thread rule: UI thread; it holds nothing.
class ModalDrawerCurves : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE static double fade(double progress);
    Q_INVOKABLE static double slide(double progress);
};

}  // namespace lumvale
