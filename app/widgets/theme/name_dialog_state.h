#pragma once
// The state of a dialog that asks for a name, its route's controller: the edited text
// after the field's filters, and whether a confirm refused it. What a confirm accepts, and
// what it closes with, is the concrete dialog's.
#include "app/utils/text_input_formatter.h"
#include "app/widgets/app_navigator.h"

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace lumvale {

// Thread rule: UI thread. Only the first close pops its route, on the next turn and only
// while it is the top route.
class NameDialogState : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString initialName READ initialName CONSTANT)
    Q_PROPERTY(bool showError READ showError NOTIFY showErrorChanged)

public:
    NameDialogState(AppNavigator& navigator, QString initialName, TextInputFormatters formatters,
                    QObject* parent = nullptr);

    // The filters of a name field: Chinese characters dropped, at most `maxLength`
    // user-perceived characters.
    static TextInputFormatters nameFormatters(int maxLength);

    QString initialName() const { return _initialName; }
    bool showError() const { return _showError; }
    QString text() const { return _value.text; }

    // An edit of the field, typed or pasted, to `text` with the caret at `cursor`; gives
    // what the field shows after the filters: {text, cursor}. A text that is not blank
    // clears the error.
    Q_INVOKABLE QVariantMap edit(const QString& text, int cursor);
    // The field's clear button: the text emptied and the error cleared; gives {text, cursor}.
    Q_INVOKABLE QVariantMap clear();
    Q_INVOKABLE virtual void confirm() = 0;
    // Closes without a name.
    Q_INVOKABLE void cancel() { close(QVariant()); }

signals:
    void showErrorChanged();

protected:
    void setShowError(bool shown);
    bool closing() const { return _closing; }
    // Closes the route with `result`, once.
    void close(const QVariant& result);

private:
    AppNavigator& _navigator;
    QString _initialName;
    TextEditingValue _value;
    TextInputFormatters _formatters;
    bool _showError = false;
    bool _closing = false;
};

}  // namespace lumvale
