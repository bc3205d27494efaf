#pragma once
// The code page's controller: collects a four-character code cell by cell and opens the
// account page with it.
#include "app/utils/text_input_formatter.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace lumvale {

class AppRouter;

// Thread rule: UI thread only; goes with its route. Not guaranteed: that the collected
// code matches what the cells show: a deletion does not shorten it (the page works so).
class EnterCodeLogic : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString code READ code NOTIFY codeChanged)

public:
    static constexpr int kCellCount = 4;

    // Navigation by route name; empty: pushes on `router`.
    using ToNamed = std::function<void(const QString& route, const QVariant& arguments)>;

    EnterCodeLogic(AppRouter& router, const QVariant& routeArguments, ToNamed toNamed = {}, QObject* parent = nullptr);

    QString code() const { return _code; }
    std::optional<QString> token() const { return _token; }
    QString authorizationType() const { return _authorizationType; }

    // A cell's new text: appended to the code unless empty; the focus moves on from cells 0 to 2.
    Q_INVOKABLE void onCodeChanged(int index, const QString& text);
    // With four characters collected, opens "/enterAccountPage" with them.
    Q_INVOKABLE void onNext();
    Q_INVOKABLE void openScanner();
    // A cell's edit with CJK characters dropped, as {"text", "caret"}.
    Q_INVOKABLE QVariantMap formatCellEdit(const QString& oldText, int oldCaret, const QString& newText,
                                           int newCaret) const;

signals:
    void codeChanged();
    // `cell` takes the keyboard focus.
    void focusRequested(int cell);

private:
    ToNamed _toNamed;
    QString _code;
    std::optional<QString> _token;
    QString _authorizationType = QStringLiteral("google");
    QVariant _msgMap;
    TextInputFormatters _cellFormatters;
};

}  // namespace lumvale
