/*
 * Keeps its own copy of the networks, which starts from the hub's inputs, is replaced by a
 * successful load and is edited after a rename or delete that the hub's callback reports as done.
 * The view calls in by row number; from there the network's id identifies it, because rows can
 * move during a wait. Switch, rename and delete share one busy id, so one of them running turns
 * the others away. List loads are told apart by a sequence number and a cancel token, so a late
 * answer can't overwrite a newer one.
 */
#include "app/pages/connection/hub/widgets/hub_network_switcher.h"

#include "app/network/_dio/base/http_error.h"
#include "app/network/session/network_session_support.h"
#include "app/utils/logan/logan.h"
#include "app/utils/text_util.h"
#include "base/async/combinators.h"

#include <algorithm>
#include <set>

namespace lumvale {

namespace {

const std::string kLogTag = "Network";

// The id trimmed; none when absent or blank.
std::optional<std::string> trimmedId(const std::optional<std::string>& raw) {
    if (!raw) return std::nullopt;
    std::string id = text_util::trimmed(*raw);
    if (id.empty()) return std::nullopt;
    return id;
}

std::optional<std::string> idOf(const NetworkConnectInfoM& network) { return trimmedId(network.networkId); }

// Two absent ids don't match, so a row without an id is never marked active, selected or busy.
bool sameId(const std::optional<std::string>& a, const std::optional<std::string>& b) { return a && b && *a == *b; }

QString qText(const std::optional<std::string>& text) { return text ? QString::fromStdString(*text) : QString(); }

HubNetworkSwitcher::Networks deepCopies(const HubNetworkSwitcher::Networks& networks) {
    HubNetworkSwitcher::Networks copies;
    copies.reserve(networks.size());
    for (const NetworkConnectInfoM& network : networks) copies.push_back(network.deepCopy());
    return copies;
}

void logLoadFailure(const std::string& what, const std::exception_ptr& error) {
    Logan::error("HubNetworkSwitcher: " + what + session_support::describeWithTrace(error), kLogTag);
}

}  // namespace

// The rows start from the locally known networks, so there can be something to draw before a load
// answers. `_networks` reads the member `_inputs`, which is declared before it and so already
// filled; the parameter is moved from by then. `host` is kept by reference and must stay valid for
// as long as this object uses it.
HubNetworkSwitcherLogic::HubNetworkSwitcherLogic(HubNetworkSwitcher inputs, HubNetworkSwitcherHost& host,
                                                 DefaultErrorText defaultError, QObject* parent)
    : QObject(parent),
      _inputs(std::move(inputs)),
      _host(host),
      _defaultError(std::move(defaultError)),
      _networks(deepCopies(_inputs.networks)) {}

HubNetworkSwitcherLogic::~HubNetworkSwitcherLogic() {
    // The number goes up before the cancel, so a continuation that runs during the cancel already
    // finds its load outdated.
    ++_loadSequence;
    if (_loadCancelToken) _loadCancelToken->cancel("My Networks closed");
}

void HubNetworkSwitcherLogic::setInputs(HubNetworkSwitcher inputs) {
    _inputs = std::move(inputs);
    // The new list is compared with the rows shown, not with the previous inputs, so it also
    // replaces a loaded list it differs from. The signal goes out either way, because the active
    // or selected id may have changed alone.
    if (!_hasSameNetworks(_inputs.networks, _networks)) _networks = deepCopies(_inputs.networks);
    emit changed();
}

// ---- What the view draws ----

QVariantList HubNetworkSwitcherLogic::rows() const {
    QVariantList rows;
    const std::optional<std::string> selected = _selectedId();
    for (std::size_t index = 0; index < _networks.size(); ++index) {
        const NetworkConnectInfoM& network = _networks[index];
        const std::optional<std::string> id = idOf(network);
        const bool isActive = sameId(id, _inputs.activeNetworkId);
        const bool isSelected = sameId(id, selected);
        // A row without an id takes its position as key, "#2" for the third row. `canSelect` is
        // false for all rows while a network is busy; `canDelete` doesn't look at the busy id,
        // which `_deleteNetwork` checks itself.
        rows.append(QVariantMap{
            {QStringLiteral("key"), id ? QString::fromStdString(*id) : QStringLiteral("#%1").arg(index)},
            {QStringLiteral("id"), qText(id)},
            {QStringLiteral("name"), _displayName(network)},
            {QStringLiteral("model"), network.model ? QVariant(qText(network.model)) : QVariant()},
            {QStringLiteral("isActive"), isActive},
            {QStringLiteral("isSelected"), isSelected},
            {QStringLiteral("isBusy"), sameId(id, _busyNetworkId)},
            {QStringLiteral("canSelect"), !_isManaging && !isActive && !isSelected && !_busyNetworkId},
            {QStringLiteral("canDelete"), _canDeleteNetwork(id)},
        });
    }
    return rows;
}

QString HubNetworkSwitcherLogic::listState() const {
    // Loading is tested first: a reload keeps existing rows on show and hides an earlier error,
    // which is only reset on success. Once loading has ended, an error takes the place of the rows
    // even when there are some.
    if (_isLoadingNetworks) return _networks.empty() ? QStringLiteral("loading") : QStringLiteral("list");
    if (_loadError) return QStringLiteral("error");
    return _networks.empty() ? QStringLiteral("empty") : QStringLiteral("list");
}

std::optional<std::string> HubNetworkSwitcherLogic::_selectedId() const {
    return _inputs.selectedNetworkId ? _inputs.selectedNetworkId : _inputs.activeNetworkId;
}

QString HubNetworkSwitcherLogic::_displayName(const NetworkConnectInfoM& network) {
    const QString name = qText(network.networkName).trimmed();
    if (!name.isEmpty()) return name;
    const QString id = qText(network.networkId).trimmed();
    if (id.isEmpty()) return QStringLiteral("Vex Dongle Network");
    // An id of exactly 12 characters is shown whole; the 13 of "abcdefghijklm" become
    // "abcdef…jklm".
    if (id.size() <= 12) return id;
    return id.left(6) + QChar(0x2026) + id.right(4);
}

bool HubNetworkSwitcherLogic::_hasSameNetworks(const HubNetworkSwitcher::Networks& a,
                                               const HubNetworkSwitcher::Networks& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.networkId == y.networkId && x.networkName == y.networkName && x.model == y.model;
    });
}

HubNetworkSwitcher::Networks HubNetworkSwitcherLogic::_usableNetworks(const HubNetworkSwitcher::Networks& loaded) {
    HubNetworkSwitcher::Networks usable;
    std::set<std::string> seen;
    for (const NetworkConnectInfoM& entry : loaded) {
        const std::optional<std::string> id = idOf(entry);
        // `insert` reports false for an id already seen, so of "a", " a " and "b" the first and
        // the last stay.
        if (!id || !seen.insert(*id).second) continue;
        NetworkConnectInfoM copy = entry.deepCopy();
        // The trimmed id is stored, so the network later handed to the callbacks carries the id
        // the rows are compared by.
        copy.networkId = *id;
        usable.push_back(std::move(copy));
    }
    return usable;
}

bool HubNetworkSwitcherLogic::_canDeleteNetwork(const std::optional<std::string>& rawId) const {
    const std::optional<std::string> id = trimmedId(rawId);
    if (!id) return false;
    // The active network is tested first because it is also the selected one when no switch runs,
    // and the last line would then refuse it whatever the hub allows. That line protects the
    // target of a running switch.
    if (sameId(id, _inputs.activeNetworkId)) return _inputs.canRemoveCurrentNetwork;
    return !sameId(id, _inputs.selectedNetworkId);
}

// ---- The list load ----

void HubNetworkSwitcherLogic::attach(bool entranceRunning) {
    if (_initialLoadStarted) return;
    // With the entrance still running only the flag is set; `entranceCompleted` starts the load
    // and does nothing without it.
    if (entranceRunning) {
        _watchingEntrance = true;
        return;
    }
    _startInitialNetworkLoad(false);
}

void HubNetworkSwitcherLogic::entranceCompleted() {
    if (_watchingEntrance) _startInitialNetworkLoad(true);
}

void HubNetworkSwitcherLogic::_startInitialNetworkLoad(bool showLoading) {
    if (_initialLoadStarted) return;
    _initialLoadStarted = true;
    _watchingEntrance = false;
    // Before the first frame: that frame already shows the loading state.
    if (!showLoading) _isLoadingNetworks = true;
    base::spawn(_loadNetworks(showLoading));
}

void HubNetworkSwitcherLogic::retry() { base::spawn(_loadNetworks(true)); }

// A new load retires the one before it. A retry during load 1 raises the sequence to 2 and cancels
// the first token; when load 1 answers after all, 2 is not 1 and its reply is dropped.
base::Future<void> HubNetworkSwitcherLogic::_loadNetworks(bool showLoading) {
    const base::LifetimeWatch alive = _lifetime.watch();
    const int sequence = ++_loadSequence;
    if (_loadCancelToken) _loadCancelToken->cancel("My Networks list refreshed");
    const HttpCancelToken token;
    _loadCancelToken = token;
    if (showLoading) {
        _isLoadingNetworks = true;
        emit changed();
    }
    // `alive` comes first: `_loadSequence` may only be read while the object exists.
    const auto isCurrent = [&] { return alive && !token.isCancelled() && _loadSequence == sequence; };
    const auto releaseToken = [&] {
        // A newer load may have stored its own token meanwhile, and that one must stay.
        if (alive && _loadCancelToken == token) _loadCancelToken.reset();
    };

    std::exception_ptr error;
    bool httpError = false;
    std::string httpMessage;
    try {
        const base::Future<BaseResponse<HubNetworkSwitcher::Networks>> loading = _inputs.loadNetworks(token);
        const BaseResponse<HubNetworkSwitcher::Networks> reply = co_await loading;
        if (isCurrent()) {
            // A reply that reports failure or carries no data counts as a failed load, with the
            // reply's message; the rows stay as they are.
            if (!reply.successed() || !reply.data) {
                _completeNetworkLoadFailure(reply.msg);
            } else {
                _networks = _usableNetworks(*reply.data);
                _isLoadingNetworks = false;
                _loadError.reset();
                emit changed();
            }
        }
        releaseToken();
        co_return;
    } catch (const HttpError& e) {
        error = std::current_exception();
        httpError = true;
        // A cancelled load is neither logged nor shown as an error. When a newer load caused the
        // cancel, the loading flag now belongs to that load and must not be cleared here.
        if (e.kind() == HttpErrorKind::cancel || token.isCancelled()) {
            releaseToken();
            co_return;
        }
        httpMessage = e.message().value_or(e.what());
    } catch (...) {
        // `httpMessage` stays empty, so the sheet shows the default text instead of an internal
        // error's wording.
        error = std::current_exception();
    }
    // The log needs no member, so it can be written even when the object is gone or the load is
    // outdated; the view's state changes only for the current load.
    logLoadFailure(httpError ? "joined-network request failed: " : "unable to load joined networks: ", error);
    if (isCurrent()) _completeNetworkLoadFailure(httpMessage);
    releaseToken();
}

void HubNetworkSwitcherLogic::_completeNetworkLoadFailure(const std::string& message) {
    const QString text = QString::fromStdString(message).trimmed();
    _isLoadingNetworks = false;
    // A message of nothing but white space counts as none and gives way to the default text.
    _loadError = text.isEmpty() ? _defaultError() : text;
    emit changed();
}

// ---- The user's actions ----

std::optional<NetworkConnectInfoM> HubNetworkSwitcherLogic::_rowNetwork(int row) const {
    // The caller gets a copy, which stays valid when the list is replaced while an action waits.
    if (row < 0 || row >= static_cast<int>(_networks.size())) return std::nullopt;
    return _networks[static_cast<std::size_t>(row)];
}

void HubNetworkSwitcherLogic::toggleManaging() {
    if (_busyNetworkId) return;
    _isManaging = !_isManaging;
    emit changed();
}

void HubNetworkSwitcherLogic::select(int row) {
    // Rows do not switch in manage mode.
    if (_isManaging) return;
    if (auto network = _rowNetwork(row)) base::spawn(_select(std::move(*network)));
}

void HubNetworkSwitcherLogic::rename(int row) {
    if (auto network = _rowNetwork(row)) base::spawn(_renameNetwork(std::move(*network)));
}

void HubNetworkSwitcherLogic::remove(int row) {
    if (auto network = _rowNetwork(row)) base::spawn(_deleteNetwork(std::move(*network)));
}

void HubNetworkSwitcherLogic::enterAccessCode() {
    base::spawn(_runAction([this] { return _inputs.onEnterAccessCode(); }));
}

bool HubNetworkSwitcherLogic::_close() { return _host.close(*this); }

// Does nothing once the object is gone, so it can be called after any wait.
void HubNetworkSwitcherLogic::_clearBusy(const base::LifetimeWatch& alive) {
    if (!alive) return;
    _busyNetworkId.reset();
    emit changed();
}

base::Future<void> HubNetworkSwitcherLogic::_select(NetworkConnectInfoM network) {
    const std::optional<std::string> id = idOf(network);
    // Repeats the checks behind `canSelect`, so a call made from rows drawn earlier is refused
    // too; manage mode is tested in `select`.
    if (!id || sameId(id, _inputs.activeNetworkId) || sameId(id, _inputs.selectedNetworkId) || _busyNetworkId) {
        co_return;
    }
    const base::LifetimeWatch alive = _lifetime.watch();
    _busyNetworkId = id;
    emit changed();
    // The sheet closes before the switch is awaited. Its state goes only after the current turn,
    // so `_inputs` can still be used for the call below; after the wait only locals are read
    // unless the sheet stayed open.
    const bool closed = _close();
    std::exception_ptr error;
    try {
        const base::Future<bool> switching = _inputs.onSwitchNetwork(*id);
        co_await switching;
    } catch (...) {
        error = std::current_exception();
    }
    // A sheet that is closing keeps its busy mark, so its rows stay locked until it goes.
    if (!closed) _clearBusy(alive);
    // The error is held back until here so that a failed switch clears the busy mark as well.
    if (error) std::rethrow_exception(error);
}

base::Future<void> HubNetworkSwitcherLogic::_renameNetwork(NetworkConnectInfoM network) {
    const std::optional<std::string> id = idOf(network);
    if (_busyNetworkId || !id) co_return;
    const base::LifetimeWatch alive = _lifetime.watch();
    const base::Future<std::optional<QString>> asking = _host.showRenameDialog(_displayName(network));
    const std::optional<QString> name = co_await asking;
    // Nothing is marked busy while the dialog is open, so another action may have started by the
    // time it answers.
    if (!alive || !name || _busyNetworkId) co_return;

    _busyNetworkId = id;
    emit changed();
    std::exception_ptr error;
    bool renamed = false;
    const std::string newName = name->trimmed().toStdString();
    try {
        const base::Future<bool> renaming = _inputs.onRenameNetwork(network, newName);
        renamed = co_await renaming;
    } catch (...) {
        error = std::current_exception();
    }
    if (alive && renamed) {
        // Looked up again by id, because the list may have been replaced during the waits; a
        // network no longer listed is skipped.
        const auto row = std::find_if(_networks.begin(), _networks.end(),
                                      [&](const NetworkConnectInfoM& shown) { return sameId(idOf(shown), id); });
        if (row != _networks.end()) {
            NetworkConnectInfoM copy = row->deepCopy();
            copy.networkName = newName;
            *row = std::move(copy);
        }
    }
    // Its `changed` also announces the new name, so the step above sends no signal of its own.
    _clearBusy(alive);
    if (error) std::rethrow_exception(error);
}

base::Future<void> HubNetworkSwitcherLogic::_deleteNetwork(NetworkConnectInfoM network) {
    const std::optional<std::string> id = idOf(network);
    if (_busyNetworkId || !_canDeleteNetwork(id)) co_return;
    const base::LifetimeWatch alive = _lifetime.watch();
    // Noted before the waits, because the inputs may name another active network once the deletion
    // is done.
    const bool wasActive = sameId(id, _inputs.activeNetworkId);
    const base::Future<bool> asking = _host.showDeleteDialog();
    const bool confirmed = co_await asking;
    // The session may have moved on while the user was asked.
    if (!alive || !confirmed || _busyNetworkId || !_canDeleteNetwork(id)) co_return;

    _busyNetworkId = id;
    emit changed();
    std::exception_ptr error;
    bool deleted = false;
    try {
        const base::Future<bool> deleting = _inputs.onDeleteNetwork(network);
        deleted = co_await deleting;
    } catch (...) {
        error = std::current_exception();
    }
    if (alive && deleted) {
        std::erase_if(_networks, [&](const NetworkConnectInfoM& shown) { return sameId(idOf(shown), id); });
    }
    _clearBusy(alive);
    if (error) std::rethrow_exception(error);
    // The sheet closes itself when the network deleted was in use, or when the last row went while
    // the hub shows its code page. Deleting one of three inactive networks leaves it open. The
    // route check keeps it from closing while it isn't the current route.
    if (alive && deleted && (wasActive || (_inputs.isInputCodePage && _networks.empty())) &&
        _host.isCurrentDialogRoute(*this)) {
        _close();
    }
}

// `action` is taken by value so that it lives in the coroutine across the wait. The running flag
// holds back a second action but not a switch, rename or delete, which test only the busy id.
base::Future<void> HubNetworkSwitcherLogic::_runAction(std::function<base::Future<void>()> action) {
    if (_busyNetworkId || _isRunningAction) co_return;
    const base::LifetimeWatch alive = _lifetime.watch();
    _isRunningAction = true;
    emit changed();
    std::exception_ptr error;
    try {
        const base::Future<void> running = action();
        co_await running;
    } catch (...) {
        error = std::current_exception();
    }
    if (alive) {
        _isRunningAction = false;
        emit changed();
    }
    if (error) std::rethrow_exception(error);
}

// ---- Reveal ----

int HubNetworkSwitcherLogic::pendingRevealRow() const {
    const std::optional<std::string>& wanted = _inputs.revealNetworkId;
    // While a load runs no row is offered, since its result may move or remove the row. A network
    // already revealed isn't offered again, but a different wanted id is.
    if (!wanted || wanted == _revealedNetworkId || _isLoadingNetworks) return -1;
    const auto row = std::find_if(_networks.begin(), _networks.end(),
                                  [&](const NetworkConnectInfoM& shown) { return sameId(idOf(shown), wanted); });
    return row == _networks.end() ? -1 : static_cast<int>(row - _networks.begin());
}

void HubNetworkSwitcherLogic::revealed(int row) {
    // The id is kept rather than the row, so a reordered list doesn't cause a second jump.
    if (const auto network = _rowNetwork(row)) _revealedNetworkId = idOf(*network);
}

double HubNetworkSwitcherLogic::revealOffset(int row, double maxExtent) {
    // Row 3 lies at 3 × 88 = 264, which a `maxExtent` of 200 cuts to 200. The inner `max` turns a
    // negative extent into 0, because `std::clamp` needs an upper bound no lower than the lower
    // one.
    return std::clamp(row * (kRowHeight + kRowGap), 0.0, std::max(0.0, maxExtent));
}

}  // namespace lumvale
