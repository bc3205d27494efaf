#pragma once
// The logic of the access-code panel: eight one-character cells that take a typed,
// pasted or handed-in code, spread it over the cells, and hand the complete code to
// the panel's host. The view (HubAccessCodePanel) draws the cells from `cells` and
// `focusedCell` and reports edits, keys and taps here.
#include "app/pages/connection/hub/hub_access_code_host.h"
#include "app/pages/connection/hub/widgets/hub_access_code_tip.h"
#include "app/widgets/view_clipboard.h"
#include "app/widgets/view_clock.h"
#include "base/async/clock.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <functional>
#include <optional>

namespace lumvale {

// Set `host` (the hub's controller), `clock`, `clipboard` and the other parameters, then
// the component completes (QML does it; C++ calls `componentComplete`). The panel never
// validates or sends a code: a complete, normalised code goes out by `submitRequested`.
// It writes `typedAccessCode` and `focusedCodeCell` (0..7, 200 with no cell focused, 20
// once a complete code was handed on) on the host and follows the host's code status; a
// cell the host marks itself (0 once the current network went, after a lock) takes the
// focus after the next frame. A code refused or failed stays in the cells (`refused`),
// for the view's row to take the keyboard into them. `focusedCell` is the cell the row
// gives the keyboard to, at once or once what is open over the panel has closed.
// Thread rule: UI thread. Work after the next frame, after the current event or after a
// delay is dropped when the panel has gone by then. Not guaranteed: what the host does
// with a submitted code; the panel neither waits for it nor knows its outcome.
class HubAccessCodePanelLogic : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // The hub's controller: a QObject that is a HubAccessCodeHost.
    Q_PROPERTY(QObject* host READ host WRITE setHost NOTIFY hostChanged)
    Q_PROPERTY(bool embeddedInAddNetworkSheet MEMBER _embedded NOTIFY layoutChanged)
    Q_PROPERTY(QString scannedAccessCode MEMBER _scannedAccessCode)
    Q_PROPERTY(lumvale::ViewClock* clock MEMBER _clock)
    Q_PROPERTY(lumvale::ViewClipboard* clipboard MEMBER _clipboard)
    // The panel's item: its window's frames are the panel's frames.
    Q_PROPERTY(QQuickItem* view MEMBER _view)
    Q_PROPERTY(QStringList cells READ cells NOTIFY cellsChanged)
    // The cell that has the keyboard focus; -1: none.
    Q_PROPERTY(int focusedCell READ focusedCell NOTIFY focusedCellChanged)
    Q_PROPERTY(bool inputLocked READ isInputLocked NOTIFY stateChanged)
    Q_PROPERTY(bool fillInProgress READ fillInProgress NOTIFY fillInProgressChanged)
    // What the view shows around the cells, from the code status.
    Q_PROPERTY(bool rejected READ isRejected NOTIFY stateChanged)
    // A refused or failed code stays in the cells to be edited. Its own signal, only when
    // it flips: the row's entry on a refusal marks a cell on the host, a state change too.
    Q_PROPERTY(bool refused READ isRefused NOTIFY refusedChanged)
    Q_PROPERTY(bool complete READ isComplete NOTIFY stateChanged)
    Q_PROPERTY(bool alreadyInNetwork READ isAlreadyInNetwork NOTIFY stateChanged)
    Q_PROPERTY(int tipKind READ tipKind NOTIFY stateChanged)
    Q_PROPERTY(QString tipKey READ tipKey NOTIFY stateChanged)
    Q_PROPERTY(bool tipIsError READ tipIsError NOTIFY stateChanged)
    Q_PROPERTY(double tipMinHeight READ tipMinHeight NOTIFY stateChanged)
    Q_PROPERTY(double tipSpacing READ tipSpacing NOTIFY stateChanged)

public:
    static constexpr int kCellCount = 8;
    static constexpr int kSubmittedCell = 20;
    static constexpr int kNoFocusedCell = 200;
    // A multi-character cell text that no edit handled is spread after this.
    static constexpr base::Duration kPasteDelay{50};
    // A filled code is submitted after this.
    static constexpr base::Duration kAutoSubmitDelay{100};
    // The values of `tipKind`.
    enum TipKind { NoTip = 0, SpinnerTip = 1, TextTip = 2 };
    Q_ENUM(TipKind)

    explicit HubAccessCodePanelLogic(QObject* parent = nullptr) : QObject(parent) {}
    ~HubAccessCodePanelLogic() override;

    QObject* host() const { return _hostObject; }
    void setHost(QObject* host);
    QStringList cells() const { return {_cells.begin(), _cells.end()}; }
    int focusedCell() const { return _focusedCell; }
    bool isInputLocked() const;
    bool fillInProgress() const { return _fillInProgress; }
    bool isRejected() const;
    bool isRefused() const { return _refused; }
    bool isComplete() const;
    bool isAlreadyInNetwork() const;
    int tipKind() const { return static_cast<int>(tip().kind); }
    QString tipKey() const { return tip().key; }
    bool tipIsError() const { return tip().error; }
    double tipMinHeight() const { return tip().minHeight; }
    double tipSpacing() const { return tip().spacing; }

    void classBegin() override {}
    void componentComplete() override;

    // The user's edit of cell `cell`, its text as the edit filter left it.
    Q_INVOKABLE void textEdited(int cell, const QString& text);
    // Any change of cell `cell`'s text, the user's or the panel's own.
    Q_INVOKABLE void cellTextChanged(int cell, const QString& text);
    // A key pressed in cell `cell`; true when the panel consumed it.
    Q_INVOKABLE bool keyPressed(int cell, int key, int modifiers);
    // A tap on cell `cell` or its frame.
    Q_INVOKABLE void tapped(int cell);
    // The keyboard entered the cells' row, at `cell`: unless locked, that cell takes it.
    Q_INVOKABLE void keyboardEntered(int cell);
    // The access-code help is opened: a failed code's tip goes; any other status stays.
    Q_INVOKABLE void clearAccessCodeErrorForOtherAction();
    // The host's actions the view offers.
    Q_INVOKABLE void cancelAddNetwork();
    Q_INVOKABLE void resumeExistingNetwork();
    Q_INVOKABLE void confirmLeaveExistingNetwork();
    Q_INVOKABLE QString formattedTime() const;

signals:
    void hostChanged();
    void layoutChanged();
    void cellsChanged();
    void focusedCellChanged();
    void stateChanged();
    void refusedChanged();
    void fillInProgressChanged();
    // A complete code (8 characters of A-Z and 0-9) for the host to submit.
    void submitRequested(const QString& code);

private slots:
    void onUiStateChanged();
    void onHostChanged();
    void onHostFocusedCellChanged();

private:
    HubAccessCodeHost* hub() const { return _hostObject ? _host : nullptr; }
    HubAccessCodeTip tip() const;
    bool isInputPage() const;
    bool _codeRefused() const;
    // Every change of what the view reads from the code status.
    void _stateChanged();
    QString fullText() const;
    bool isCellEmpty(int cell) const;
    int firstEmptyCell() const;
    int preferredEmptyCellAfter(int cell) const;
    int previousDeletionTarget(int cell) const;
    void setCell(int cell, const QString& text);
    void setFocusedCell(int cell);
    void setFillInProgress(bool filling);
    void afterNextFrame(std::function<void()> task);
    void afterCurrentEvent(std::function<void()> task);

    void _requestFocus(int cell);
    void _unfocusCodeInputs();
    void _restoreFirstCodeInputFocus();
    void _focusMarkedCellAfterFrame();
    void _clearAllTextLocal();
    void _syncCodeAfterDeletion();
    void _handleKeyboardPasteShortcut(int cell);
    void _handlePasteContent(int cell, const QString& text);
    void _fillCodeFrom(int cell, const QString& text);
    void _autoSubmitCode(const QString& code);
    void _submitCodeWithPermissionCheck(const QString& code);
    void _applyScannedAccessCode(const QString& code);
    void _focusFirstEmptyOrSubmit();
    void _scheduleIncomingAccessCode();
    base::Future<void> _readClipboardAndPaste(int cell);

    QPointer<QObject> _hostObject;
    HubAccessCodeHost* _host = nullptr;
    bool _embedded = false;
    QString _scannedAccessCode;
    ViewClock* _clock = nullptr;
    ViewClipboard* _clipboard = nullptr;
    QPointer<QQuickItem> _view;
    bool _complete = false;
    bool _refused = false;

    std::array<QString, kCellCount> _cells;
    // The cells' texts as their editors hold them, which may run ahead of `_cells`.
    std::array<QString, kCellCount> _editorTexts;
    int _focusedCell = -1;
    bool _fillInProgress = false;
    bool _tapReset = false;
    bool _markedFocusPending = false;
    base::Timer _pasteTimer;
    base::Timer _autoSubmitTimer;
    std::optional<PageStatus> _lastPageStatus;
    std::optional<ChatCodeStatus> _lastChatStatus;
};

}  // namespace lumvale
