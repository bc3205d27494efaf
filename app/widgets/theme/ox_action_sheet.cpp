/*
 * Shows a list of actions as a dialog route whose controller owns the items. A choice or a cancel
 * closes that route once, and both pass a null result; the chosen action travels as the close's
 * follow-up instead.
 */
#include "app/widgets/theme/ox_action_sheet.h"

namespace lumvale {

ActionSheetModel::ActionSheetModel(AppNavigator& navigator, std::vector<OxActionSheetItem> items, QString title)
    : _navigator(navigator), _items(std::move(items)), _title(std::move(title)) {}

QStringList ActionSheetModel::labels() const {
    QStringList labels;
    // Keeps the order of the items, since choose takes a position in this list.
    for (const OxActionSheetItem& item : _items) labels << item.label;
    return labels;
}

void ActionSheetModel::choose(int index) {
    // With three items 0 to 2 are accepted; -1 or 3 leaves the sheet open.
    if (_closing || index < 0 || index >= int(_items.size())) return;
    _closing = true;
    closeRouteLater(_navigator, this, QVariant(), _items[size_t(index)].onTap);
}

void ActionSheetModel::cancel() {
    if (_closing) return;
    _closing = true;
    closeRouteLater(_navigator, this, QVariant());
}

base::Future<QVariant> OxActionSheet::show(std::vector<OxActionSheetItem> items, QString title) {
    NewRoute route{.name = QStringLiteral("OxActionSheet"),
                   .view = QStringLiteral("OxActionSheet"),
                   .kind = RouteKind::dialog,
                   .barrierColor = QColor::fromRgba(kBarrierColor),
                   .barrierDismissible = true};
    route.controller = std::make_unique<ActionSheetModel>(_navigator, std::move(items), std::move(title));
    return _navigator.push(std::move(route));
}

}  // namespace lumvale
