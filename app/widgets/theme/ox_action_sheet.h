#pragma once
// A short list of actions with a cancel row, opened as a dialog route.
#include "app/widgets/app_navigator.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace lumvale {

struct OxActionSheetItem {
    // Shown unchanged: callers pass translated text.
    QString label;
    std::function<void()> onTap;
};

// The controller of a sheet's route. Choosing an item closes the sheet first and runs
// the item's action once it has gone. Thread rule: UI thread.
class ActionSheetModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QStringList labels READ labels CONSTANT)

public:
    ActionSheetModel(AppNavigator& navigator, std::vector<OxActionSheetItem> items, QString title);

    QString title() const { return _title; }
    QStringList labels() const;

    Q_INVOKABLE void choose(int index);
    Q_INVOKABLE void cancel();

private:
    AppNavigator& _navigator;
    std::vector<OxActionSheetItem> _items;
    QString _title;
    bool _closing = false;
};

// Thread rule: UI thread.
class OxActionSheet {
public:
    // Black at 35 %.
    static constexpr QRgb kBarrierColor = 0x59000000;

    explicit OxActionSheet(AppNavigator& navigator) : _navigator(navigator) {}

    // Completes with null when the sheet has closed; a click outside it closes it.
    base::Future<QVariant> show(std::vector<OxActionSheetItem> items, QString title);

private:
    AppNavigator& _navigator;
};

}  // namespace lumvale
