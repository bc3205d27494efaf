/*
 * Builds the page's controller on demand: the factory holds its own copy of the services, names
 * the object and runs `onInit` before handing it over.
 */
#include "app/pages/device/binding_code/binding_code_binding.h"

#include <QVariantMap>

namespace lumvale {

AppRouter::ControllerFactory BindingCodeBinding::dependencies() const {
    return [services = _services](const QVariant& arguments) -> std::unique_ptr<QObject> {
        // Arguments that are not a map convert to an empty one.
        const QVariant fromPage = arguments.toMap().value(QStringLiteral("fromPage"));
        auto logic = std::make_unique<BindingCodeLogic>(
            services, fromPage.metaType() == QMetaType::fromType<QString>() ? fromPage.toString() : QString());
        logic->setObjectName(QString::fromLatin1(BindingCodeLogic::registration));
        logic->onInit();
        return logic;
    };
}

}  // namespace lumvale
