#pragma once
// The layout class handed to every screen, and the screen metrics a view reads.
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace lumvale {

namespace DeviceType {
Q_NAMESPACE
QML_NAMED_ELEMENT(DeviceType)

// QML reads enum keys only when they start upper-case: views write DeviceType.Pc. The
// lower-case keys come first, so the text form keeps them.
enum Value { mobile, pc, padV, padH, Mobile = mobile, Pc = pc, PadV = padV, PadH = padH };
Q_ENUM_NS(Value)

}  // namespace DeviceType

// "DeviceType." and the value's name, as log lines write it.
QString deviceTypeText(DeviceType::Value type);

// What `ResponsiveScope` tells a view about the window it is shown in. A binding that
// reads `width` is re-evaluated when the window is resized. Thread rule: UI thread.
class ResponsiveData : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isMobile READ isMobile CONSTANT)
    Q_PROPERTY(bool isDesktop READ isDesktop CONSTANT)
    Q_PROPERTY(double width READ width NOTIFY metricsChanged)
    Q_PROPERTY(double height READ height NOTIFY metricsChanged)

public:
    explicit ResponsiveData(QObject* item);

    static constexpr bool isMobile() { return false; }
    static constexpr bool isDesktop() { return true; }
    double width() const;
    double height() const;

signals:
    void metricsChanged();

private:
    void followWindow(QQuickWindow* window);

    QPointer<QQuickItem> _item;
    QPointer<QQuickWindow> _window;
};

// `ResponsiveScope.width` (and the rest of ResponsiveData) on any view.
class ResponsiveScope : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("ResponsiveScope is attached to views")
    QML_ATTACHED(lumvale::ResponsiveData)

public:
    static ResponsiveData* qmlAttachedProperties(QObject* item) { return new ResponsiveData(item); }
};

}  // namespace lumvale
