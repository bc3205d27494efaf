#pragma once
// Handing objects that the application's owner builds to QML as singletons: the owner
// gives each object to the engine before loading any view, and the singleton's
// wrapper (QML_FOREIGN + QML_SINGLETON) hands that same object to QML.
#include <QByteArray>
#include <QJSEngine>
#include <QMetaObject>
#include <QQmlEngine>
#include <QVariant>

namespace lumvale {

inline QByteArray qmlSingletonSlotName(const QMetaObject& type) {
    return QByteArrayLiteral("_lumvale_singleton_") + type.className();
}

// Makes `object` the instance of its QML singleton in `engine`. The object stays the
// owner's: QML never deletes it. Per engine, so two engines never share one by accident.
template <class T>
void provideQmlSingleton(QQmlEngine& engine, T& object) {
    QJSEngine::setObjectOwnership(&object, QJSEngine::CppOwnership);
    engine.setProperty(qmlSingletonSlotName(T::staticMetaObject), QVariant::fromValue<QObject*>(&object));
}

// The instance given to `engine` for T, for a wrapper's `create`; null (QML then reports
// the singleton as unavailable) when none was given.
template <class T>
T* providedQmlSingleton(QQmlEngine* engine) {
    if (!engine) return nullptr;
    return qobject_cast<T*>(engine->property(qmlSingletonSlotName(T::staticMetaObject)).template value<QObject*>());
}

}  // namespace lumvale
