/*
 * Makes a factory that holds its own copy of the services and, at each call, builds a controller,
 * names it and starts it before handing it over.
 */
#include "app/pages/device/device_list/device_list_binding.h"

namespace lumvale {

AppRouter::ControllerFactory DeviceListBinding::dependencies() const {
    return [services = _services](const QVariant&) -> std::unique_ptr<QObject> {
        auto logic = std::make_unique<DeviceListLogic>(services);
        logic->setObjectName(QString::fromLatin1(DeviceListLogic::registration));
        logic->onInit();
        return logic;
    };
}

}  // namespace lumvale
