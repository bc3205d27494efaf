#pragma once
// The controller of the add-network sheet's dialog route: what its view hands the
// access-code panel in its sheet form (the hub's controller and the code it opens
// with) and the two actions of the panel's host, submit and close.
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace lumvale {

// Thread rule: UI thread. The actions are the hub view's; they check themselves that
// the view is still there.
class HubAddNetworkSheetModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* logic READ logic CONSTANT)
    Q_PROPERTY(QString scannedAccessCode READ scannedAccessCode CONSTANT)

public:
    HubAddNetworkSheetModel(QObject* logic, QString scannedAccessCode, std::function<void(QString)> submit,
                            std::function<void()> close)
        : _logic(logic), _scannedAccessCode(std::move(scannedAccessCode)), _submit(std::move(submit)),
          _close(std::move(close)) {}

    QObject* logic() const { return _logic.data(); }
    QString scannedAccessCode() const { return _scannedAccessCode; }
    Q_INVOKABLE void submit(const QString& code) { if (_submit) _submit(code); }
    Q_INVOKABLE void close() { if (_close) _close(); }

private:
    QPointer<QObject> _logic;
    QString _scannedAccessCode;
    std::function<void(QString)> _submit;
    std::function<void()> _close;
};

}  // namespace lumvale
