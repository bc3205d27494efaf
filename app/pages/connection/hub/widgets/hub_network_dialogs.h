#pragma once
// The two dialogs the My Networks sheet asks before it renames or deletes a network:
// each closes its route with the answer and calls no service; the sheet acts on it.
#include "app/utils/text_input_formatter.h"
#include "app/widgets/app_navigator.h"
#include "app/widgets/theme/confirm_dialog_state.h"
#include "app/widgets/theme/name_dialog_state.h"

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace lumvale {

// The rule on a network's name: its text without surrounding white space, non-empty, at
// most 16 user-perceived characters, and free of the code points the Chinese filter drops.
struct HubNetworkNameRule {
    static constexpr int kMaxLength = 16;
    // The trimmed name when it passes, else none.
    static std::optional<QString> accepted(const QString& text);
    // The filters every edit of the name passes, in order.
    static TextInputFormatters formatters();
};

// The rename dialog's state, its route's controller: a confirm closes with the trimmed
// name when it passes the rule, else shows the error state. Thread rule: UI thread.
class HubRenameNetworkDialogState : public NameDialogState {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the sheet for its dialog")

public:
    HubRenameNetworkDialogState(AppNavigator& navigator, QString initialName, QObject* parent = nullptr)
        : NameDialogState(navigator, std::move(initialName), HubNetworkNameRule::formatters(), parent) {}

    Q_INVOKABLE void confirm() override;
};

// The delete confirmation's route controller: closes with true or false.
using HubDeleteNetworkDialogState = ConfirmDialogState;

}  // namespace lumvale
