/*
 * Turns a device model into the picture address that a view shows. A model change, a sign-in
 * change and the end of QML construction all lead to refresh, which builds a lookup from the model
 * and the source's current scope and flag. A lookup equal to the last one stops there; otherwise
 * an asynchronous resolve starts, and its result reaches the view through setAddress.
 */
#include "app/widgets/device_product_icon.h"

#include "app/controller/device_image_repository.h"
#include "app/controller/user_controller.h"
#include "app/tool/region_tool.h"

#include <QPointer>
#include <QQmlEngine>

namespace lumvale {

RepositoryProductPictureSource::RepositoryProductPictureSource(DeviceImageRepository& repository,
                                                               UserController& users, const AuthStore* auth,
                                                               QObject* parent)
    : ProductPictureSource(parent), _repository(repository), _auth(auth) {
    connect(&users, &UserController::loggedInChanged, this, &ProductPictureSource::loggedInChanged);
}

base::Future<std::optional<std::string>> RepositoryProductPictureSource::resolve(std::optional<std::string> model,
                                                                                 std::string scope, bool loggedIn) {
    return _repository.resolve(std::move(model), std::move(scope), loggedIn);
}

std::string RepositoryProductPictureSource::scope() const {
    return "https://" + TolvarRegionTool::apiHost(TolvarRegionTool::defautMainRegion());
}

bool RepositoryProductPictureSource::loggedIn() const { return DeviceImageRepository::loggedIn(_auth); }

void ResolvedProductIcon::setModel(const QVariant& model) {
    if (model == _model) return;
    _model = model;
    emit modelChanged();
    refresh();
}

void ResolvedProductIcon::componentComplete() {
    _complete = true;
    _source = providedQmlSingleton<ProductPictureSource>(qmlEngine(this));
    if (_source) connect(_source, &ProductPictureSource::loggedInChanged, this, &ResolvedProductIcon::refresh);
    refresh();
}

void ResolvedProductIcon::refresh() {
    // QML may set the model before componentComplete has found the source; such a value is only
    // stored, and the first lookup starts from there.
    if (!_complete || !_source) return;
    Lookup lookup{.scope = _source->scope(), .loggedIn = _source->loggedIn()};
    if (_model.isValid() && !_model.isNull()) lookup.model = _model.toString().toStdString();
    if (_last && *_last == lookup) return;
    // Remembered before the answer arrives, so a repeated trigger with equal values neither clears
    // the address nor asks again, even after a failed lookup.
    _last = lookup;
    setAddress({});
    _load(std::move(lookup));
}

void ResolvedProductIcon::_load(Lookup lookup) {
    // Numbers the lookups so that late answers can be told apart: if model A starts 1 and model B
    // starts 2, A's answer finds 1 != 2 and is dropped, whichever comes last.
    const int generation = ++_generation;
    emit generationChanged();
    // The callback can outlive the icon, and the guarded pointer then reads null.
    const QPointer<ResolvedProductIcon> self(this);
    _source->resolve(std::move(lookup.model), std::move(lookup.scope), lookup.loggedIn)
        .onComplete([self, generation](const base::Future<std::optional<std::string>>& resolved) {
            if (!self || self->_generation != generation) return;
            std::optional<std::string> address;
            try {
                address = resolved.result();
            } catch (const std::exception&) {
                // The repository never fails; should it, the fallback stays.
            }
            self->setAddress(address ? QString::fromStdString(*address) : QString());
        });
}

void ResolvedProductIcon::setAddress(QString address) {
    if (address == _address) return;
    _address = std::move(address);
    emit addressChanged();
}

}  // namespace lumvale
