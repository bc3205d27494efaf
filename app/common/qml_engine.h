#pragma once
// Setting up a QML engine for the application's modules, and handing the objects that
// the owner builds to QML as singletons.
#include <QJSEngine>
#include <QQmlEngine>
#include <QVariant>

namespace lumvale {

// Lets `engine` import the compiled-in modules ("OxUiKit" for the kit, "Lumvale" for
// the application's views) and links their type registrations into the program.
void prepareQmlEngine(QQmlEngine& engine);

namespace detail {
QByteArray singletonSlotName(const QMetaObject& type);
}

// Makes `object` the instance of its QML singleton in `engine` (the owner calls it
// before loading any view). The object stays the owner's: QML never deletes it.
template <class T>
void provideQmlSingleton(QQmlEngine& engine, T& object) {
    QJSEngine::setObjectOwnership(&object, QJSEngine::CppOwnership);
    engine.setProperty(detail::singletonSlotName(T::staticMetaObject), QVariant::fromValue<QObject*>(&object));
}

// The instance `provideQmlSingleton` gave `engine` for T, for a singleton wrapper's
// `create`; null (QML then reports the singleton as unavailable) when none was given.
template <class T>
T* providedQmlSingleton(QQmlEngine* engine) {
    if (!engine) return nullptr;
    return qobject_cast<T*>(engine->property(detail::singletonSlotName(T::staticMetaObject)).template value<QObject*>());
}

}  // namespace lumvale
