#pragma once
// The two dialogs the My Networks sheet asks before it renames or deletes a network:
// each closes its route with the answer and calls no service; the sheet acts on it.
#include "app/utils/text_input_formatter.h"
#include "app/widgets/app_navigator.h"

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

// The rename dialog's state, its route's controller: the edited name and whether a
// confirm refused it. Thread rule: UI thread. Closing pops its route on the next turn, and
// only while it is the top route.
class HubRenameNetworkDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the sheet for its dialog")
    Q_PROPERTY(QString initialName READ initialName CONSTANT)
    Q_PROPERTY(bool showError READ showError NOTIFY showErrorChanged)

public:
    HubRenameNetworkDialogState(AppNavigator& navigator, QString initialName, QObject* parent = nullptr);

    QString initialName() const { return _initialName; }
    bool showError() const { return _showError; }
    QString text() const { return _value.text; }

    // An edit of the field, typed or pasted, to `text` with the caret at `cursor`; gives
    // what the field shows after the filters: {text, cursor}.
    Q_INVOKABLE QVariantMap edit(const QString& text, int cursor);
    // Closes with the trimmed name when it passes the rule, else shows the error state.
    Q_INVOKABLE void confirm();
    // Closes without a name.
    Q_INVOKABLE void cancel();

signals:
    void showErrorChanged();

private:
    void setShowError(bool shown);

    AppNavigator& _navigator;
    QString _initialName;
    TextEditingValue _value;
    TextInputFormatters _formatters;
    bool _showError = false;
    bool _closing = false;
};

// The delete confirmation's route controller: closes with true or false.
// Thread rule: UI thread.
class HubDeleteNetworkDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the sheet for its dialog")

public:
    explicit HubDeleteNetworkDialogState(AppNavigator& navigator, QObject* parent = nullptr)
        : QObject(parent), _navigator(navigator) {}

    Q_INVOKABLE void confirm() { close(true); }
    Q_INVOKABLE void cancel() { close(false); }

private:
    void close(bool confirmed);

    AppNavigator& _navigator;
    bool _closing = false;
};

}  // namespace lumvale
