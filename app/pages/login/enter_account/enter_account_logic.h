#pragma once
// The account page's controller: holds the text of the page's one account input. The
// page's confirm button has no effect, so nothing is done with it; the route's arguments
// (the code page's token, code, message map and sign-in kind) are not kept either.
#include <QObject>
#include <QString>

namespace lumvale {

// Thread rule: UI thread only; goes with its route. Not guaranteed: anything about the
// account typed; it is neither checked nor sent.
class EnterAccountLogic : public QObject {
    Q_OBJECT
    // The account input's text, as the input shows it.
    Q_PROPERTY(QString accountText READ accountText WRITE setAccountText NOTIFY accountTextChanged)

public:
    using QObject::QObject;

    QString accountText() const { return _accountText; }
    void setAccountText(const QString& text);

signals:
    void accountTextChanged();

private:
    QString _accountText;
};

}  // namespace lumvale
