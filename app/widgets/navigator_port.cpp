/*
 * Carries navigation requests with JSON arguments into the router. Arguments are converted
 * recursively to QVariant, the router is called right away, and the future it returns is narrowed
 * to whether the opening failed. Callers therefore do not wait for what the opened route may later
 * answer.
 */
#include "app/widgets/navigator_port.h"

#include <QVariantList>
#include <QVariantMap>

namespace lumvale {

namespace {

QVariant argumentsOf(const std::optional<base::Json>& arguments) {
    // Absent arguments give an invalid QVariant, while a JSON null gives a valid one that holds
    // nullptr.
    return arguments ? jsonToVariant(*arguments) : QVariant();
}

// The opening's outcome, not the route's result: a refused opening has already failed.
base::Future<void> opened(base::Future<QVariant> route) {
    // Awaiting a future that already holds an error rethrows it, which fails the returned future;
    // otherwise the coroutine ends without waiting.
    if (route.hasError()) co_await route;
}

}  // namespace

QVariant jsonToVariant(const base::Json& value) {
    switch (value.type()) {
        case base::Json::value_t::object: {
            QVariantMap map;
            for (const auto& [key, item] : value.items()) map.insert(QString::fromStdString(key), jsonToVariant(item));
            return map;
        }
        case base::Json::value_t::array: {
            QVariantList list;
            for (const base::Json& item : value) list.append(jsonToVariant(item));
            return list;
        }
        case base::Json::value_t::string:
            return QString::fromStdString(value.get<std::string>());
        case base::Json::value_t::boolean:
            return value.get<bool>();
        case base::Json::value_t::number_integer:
            return QVariant::fromValue(value.get<qint64>());
        // Kept apart from the signed case so that a value such as 2^63 does not turn negative.
        case base::Json::value_t::number_unsigned:
            return QVariant::fromValue(value.get<quint64>());
        case base::Json::value_t::number_float:
            return value.get<double>();
        default:
            return QVariant::fromValue(nullptr);
    }
}

base::Future<void> NavigatorPort::replaceAllRoutes(std::string route, std::optional<base::Json> arguments) {
    return opened(_router.pushAndRemoveAll(QString::fromStdString(route), argumentsOf(arguments)));
}

base::Future<void> NavigatorPort::pushRoute(std::string route, std::optional<base::Json> arguments) {
    return opened(_router.push(QString::fromStdString(route), argumentsOf(arguments)));
}

}  // namespace lumvale
