/*
 * Shows the help sheet as a dismissible dialog route and completes the caller's future when that
 * route closes. The texts and picture travel in an InfoSheetModel that the route owns, and closing
 * from the sheet goes through that model back to the navigator.
 */
#include "app/widgets/info_bottom_sheet.h"

namespace lumvale {

InfoSheetModel::InfoSheetModel(AppNavigator& navigator, Content content)
    : _navigator(navigator), _content(std::move(content)) {}

void InfoSheetModel::close() {
    // The route closes later, so a second click can still arrive here; the flag keeps it from
    // asking twice.
    if (_closing) return;
    _closing = true;
    closeRouteLater(_navigator, this, QVariant());
}

base::Future<void> InfoBottomSheet::show(QString buttonText, QString description, QString image, QString title,
                                         std::optional<double> imageHeight, InfoBottomSheetVariant variant) {
    if (!_navigator.top()) co_return;
    NewRoute route{.name = QStringLiteral("InfoBottomSheet"),
                   .view = QStringLiteral("InfoBottomSheet"),
                   .kind = RouteKind::dialog,
                   .barrierColor = QColor::fromRgba(kBarrierColor),
                   .barrierDismissible = true};
    route.controller = std::make_unique<InfoSheetModel>(
        _navigator, InfoSheetModel::Content{.buttonText = std::move(buttonText),
                                            .description = std::move(description),
                                            .image = std::move(image),
                                            .title = std::move(title),
                                            .imageHeight = imageHeight.value_or(kImageHeight),
                                            .variant = variant});
    const base::Future<QVariant> closed = _navigator.push(std::move(route));
    // The route's result is dropped: callers learn only that the sheet has closed.
    co_await closed;
}

}  // namespace lumvale
