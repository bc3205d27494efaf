/*
 * Replaces the hub's controller and the system clipboard with objects whose state a test writes
 * directly. The setters store a value and emit the matching notification without comparing it with
 * the old value, so setting the same value again still notifies. What the panel asks the
 * controller to do is not carried out but appended to `calls` as text, in order of arrival. An
 * incoming code gets a fresh sequence number and stays until it is consumed under that number or
 * replaced. The clipboard answers a read with the text it holds at that moment.
 */
#pragma once
// A stand-in of the hub's controller as the access-code panel sees it, and a clipboard
// that holds a text the test sets.
#include "app/common/clipboard_text_reader.h"
#include "app/pages/connection/hub/hub_access_code_host.h"
#include "base/async/combinators.h"

#include <QObject>
#include <QStringList>

#include <optional>
#include <string>

namespace test {

using lumvale::ChatCodeStatus;
using lumvale::HubIncomingAccessCode;
using lumvale::PageStatus;

// The hub's controller as the panel sees it: values the tests set, the calls the panel
// makes, and the notifications and view surface of the controller under the same names.
class FakeAccessCodeHost : public QObject, public lumvale::HubAccessCodeHost {
    Q_OBJECT
    Q_PROPERTY(lumvale::HubEnums::PageStatus pageStatus READ pageStatus NOTIFY uiStateChanged)
    Q_PROPERTY(lumvale::HubEnums::ChatCodeStatus chatStatus READ chatStatus NOTIFY uiStateChanged)
    Q_PROPERTY(QString typedAccessCode READ typedAccessCode NOTIFY typedAccessCodeChanged)
    Q_PROPERTY(int focusedCodeCell READ focusedCodeCell NOTIFY focusedCodeCellChanged)
    Q_PROPERTY(bool isAddingNetwork READ isAddingNetwork NOTIFY isAddingNetworkChanged)
    Q_PROPERTY(bool isNetworkOperationRunning READ isNetworkOperationRunning NOTIFY isNetworkOperationRunningChanged)
    Q_PROPERTY(int countdownSeconds READ countdownSeconds NOTIFY countdownSecondsChanged)

public:
    PageStatus pageStatus() const override { return _page; }
    ChatCodeStatus chatStatus() const override { return _status; }
    // Goes through setStatus so that a reset by the panel also emits uiStateChanged and the bound
    // properties are read again.
    void setChatStatusNormal() override { setStatus(ChatCodeStatus::normal); }
    bool isNetworkOperationRunning() const override { return _operationRunning; }
    bool isAccessCodeLocked() const override { return locked; }
    // Asking has an effect: with the lock on, the status becomes rateLimited before the answer is
    // returned. With the lock off the status stays as it is, so a rateLimited set earlier is not
    // cleared here.
    bool syncAccessCodeLock() override {
        if (locked) setStatus(ChatCodeStatus::rateLimited);
        return locked;
    }
    QString typedAccessCode() const override { return _typed; }
    void setTypedAccessCode(const QString& code) override {
        _typed = code;
        emit typedAccessCodeChanged();
    }
    int focusedCodeCell() const override { return _focused; }
    void setFocusedCodeCell(int cell) override {
        _focused = cell;
        emit focusedCodeCellChanged();
    }
    const std::optional<HubIncomingAccessCode>& incomingAccessCode() const override { return _incoming; }
    // The request is noted even when nothing matches, so a test sees repeated attempts too. With
    // code 2 pending, consuming 1 leaves it in place and emits nothing.
    void consumeIncomingAccessCode(int sequence) override {
        calls << QStringLiteral("consume %1").arg(sequence);
        if (_incoming && _incoming->sequence == sequence) {
            _incoming.reset();
            emit incomingAccessCodeChanged();
        }
    }
    bool isAddingNetwork() const override { return _adding; }
    void cancelAddNetwork() override { calls << QStringLiteral("cancel add"); }
    base::Future<void> resumeExistingNetwork() override {
        calls << QStringLiteral("resume");
        return base::completed();
    }
    void confirmLeaveExistingNetwork() override { calls << QStringLiteral("leave"); }
    // Minutes are unpadded and seconds take two digits: 65 gives 65 / 60 = 1 and 65 % 60 = 5, so
    // "1:05"; the initial 300 gives "5:00".
    Q_INVOKABLE QString formattedTime() const override {
        return QStringLiteral("%1:%2").arg(_countdown / 60).arg(_countdown % 60, 2, 10, QLatin1Char('0'));
    }
    int countdownSeconds() const { return _countdown; }

    void setStatus(ChatCodeStatus status) {
        _status = status;
        emit uiStateChanged();
    }
    void setPage(PageStatus page) {
        _page = page;
        emit uiStateChanged();
    }
    void setOperationRunning(bool running) {
        _operationRunning = running;
        emit isNetworkOperationRunningChanged();
    }
    void setAdding(bool adding) {
        _adding = adding;
        emit isAddingNetworkChanged();
    }
    void setCountdown(int seconds) {
        _countdown = seconds;
        emit countdownSecondsChanged();
    }
    // The number is raised before it is used, so the first code carries 1, and the same text
    // published twice counts as two codes.
    void publishIncoming(const std::string& code) {
        _incoming = HubIncomingAccessCode{++_sequence, code};
        emit incomingAccessCodeChanged();
    }

    // Written directly and without a signal: the panel finds out only when it asks through
    // isAccessCodeLocked or syncAccessCodeLock.
    bool locked = false;
    QStringList calls;

signals:
    void uiStateChanged();
    void incomingAccessCodeChanged();
    void typedAccessCodeChanged();
    void focusedCodeCellChanged();
    void isAddingNetworkChanged();
    void isNetworkOperationRunningChanged();
    void countdownSecondsChanged();

private:
    PageStatus _page = PageStatus::inputCode;
    ChatCodeStatus _status = ChatCodeStatus::normal;
    bool _operationRunning = false;
    QString _typed;
    int _focused = 0;
    std::optional<HubIncomingAccessCode> _incoming;
    int _sequence = 0;
    bool _adding = false;
    int _countdown = 300;
};

class FixedClipboard : public lumvale::ClipboardTextReader {
public:
    base::Future<QString> readText() override { return base::Future<QString>::value(text); }
    QString text;
};

}  // namespace test
