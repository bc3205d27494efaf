/*
 * Turns the route's argument into a started controller. The factory checks the argument, builds
 * the logic over the captured services and runs onInit before handing it out.
 */
#include "app/pages/device/device_detail/device_detail_binding.h"

#include <QVariantMap>

namespace lumvale {

namespace {

DeviceModelManual routeDevice(const QVariant& arguments) {
    const QVariant model = arguments.toMap().value(QStringLiteral("devieceModel"));
    // An absent key gives an invalid QVariant, whose metatype differs too, so a missing model is
    // refused here; value<T>() alone would quietly return a default-constructed one.
    if (arguments.metaType() != QMetaType::fromType<QVariantMap>() ||
        model.metaType() != QMetaType::fromType<DeviceModelManual>()) {
        throw InvalidRouteArgument("\"/deviceDetailPage\" needs a map whose \"devieceModel\" is a DeviceModelManual");
    }
    return model.value<DeviceModelManual>();
}

}  // namespace

AppRouter::ControllerFactory DeviceDetailBinding::dependencies() const {
    // Captures a copy of the services and a reference to the device service itself, not `this`, so
    // the factory does not need the binding to stay alive.
    return [services = _services, &device = _device](const QVariant& arguments) -> std::unique_ptr<QObject> {
        auto logic = std::make_unique<DeviceDetailLogic>(services, DeviceDetailRequests::over(device),
                                                         routeDevice(arguments));
        logic->setObjectName(QString::fromUtf8(registration));
        logic->onInit();
        return logic;
    };
}

}  // namespace lumvale
