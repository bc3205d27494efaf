/*
 * Runs a DNS leak test as a chain of coroutine steps and publishes one state value that the QML
 * reads. Opening the popup first drops a remembered result of another scope, then shows a recent
 * one, and otherwise starts a run. A run fetches a token, performs the lookups, fetches the
 * resolver list and ends in success, empty or failure. Because other calls can come in during each
 * wait, a run compares its id with the shared run counter after waiting and writes nothing once it
 * is outdated. Only a success with a marker outcome is remembered and stored.
 */
#include "app/pages/connection/dns_leak_test/logic.h"

#include "app/storage/stores/network_store.h"
#include "app/utils/io_exceptions.h"
#include "app/utils/logan/logan.h"
#include "app/utils/logan/logan_error_summary.h"
#include "app/utils/text_util.h"

#include <QVariantMap>

#include <utility>

namespace lumvale {

namespace {

void log(const std::string& line) { Logan::network(line, std::string(ConnectionDnsLeakTestLogic::kLogTag)); }

// An absent text becomes an invalid QVariant, which keeps it distinct from a text that is present
// but empty.
QVariant textOrNull(const std::optional<std::string>& text) {
    return text ? QVariant(QString::fromStdString(*text)) : QVariant();
}

// A store write that nobody waits for: its failure only reaches the log.
void detach(base::Future<void> write) {
    write.onComplete([](const base::Future<void>& done) {
        try {
            // Reading the result rethrows the error of a failed write; without this call the
            // failure would never reach the catch below.
            done.result();
        } catch (...) {
            log("DnsLeakTestLogic: cache write failed error=" + LoganErrorSummary::describe(std::current_exception()));
        }
    });
}

}  // namespace

// The clock, store, connection and texts are kept as references, so they must outlive the
// controller. The client is moved into the service.
ConnectionDnsLeakTestLogic::ConnectionDnsLeakTestLogic(DnsLeakTestLogicServices services, QObject* parent)
    : QObject(parent),
      _clock(services.clock),
      _networkStore(services.networkStore),
      _connection(services.connection),
      _texts(services.texts),
      _service(std::make_shared<DnsLeakTestService>(std::move(services.client), services.resolver, services.clock)) {}

// Cancelling emits no signal, so nobody is called back with a half-destroyed controller.
ConnectionDnsLeakTestLogic::~ConnectionDnsLeakTestLogic() { cancelDnsLeakTest(); }

std::optional<std::string> ConnectionDnsLeakTestLogic::_currentNetworkId() const {
    // A missing, empty or blank id all count as no network, so the scope then starts with
    // "_global". An id of " 42 " is trimmed and gives a scope starting with "42::".
    const auto info = _connection.connectInfoM();
    if (!info || !info->networkId) return std::nullopt;
    std::string id = text_util::trimmed(*info->networkId);
    if (id.empty()) return std::nullopt;
    return id;
}

std::string ConnectionDnsLeakTestLogic::currentCacheScope() const {
    return _currentNetworkId().value_or(kGlobalScope) + "::" + DnsLeakTestAvailability::cacheScopeSegment(_connection);
}

// ---- Opening -------------------------------------------------------------------

base::Future<void> ConnectionDnsLeakTestLogic::handleDialogOpened() {
    const base::LifetimeWatch alive = _lifetime.watch();
    // Noted before the wait because a cancel or a new run raises the counter. If it was 5 and the
    // popup is cancelled during the removal, it is 6 afterwards and no test is started for a
    // closed popup.
    const std::int64_t openedAt = _runId;
    // Must come before the restore, which checks the age of the remembered result but not its
    // scope.
    co_await _clearSuccessfulResultIfNetworkChanged();
    if (!alive || _runId != openedAt) co_return;
    if (restoreRecentSuccessfulResultIfAvailable()) {
        log("DnsLeakTestLogic: reuse cached result completedAt=" +
            DnsLeakRememberedResult::formatFinishedAt(_remembered->completedAt) +
            " count=" + std::to_string(_remembered->resolvers.size()) +
            " verdict=" + std::string(dnsLeakVerdictName(_remembered->verdict)));
        co_return;
    }
    base::Future<void> run = runDnsLeakTest();
    co_await run;
}

base::Future<void> ConnectionDnsLeakTestLogic::_clearSuccessfulResultIfNetworkChanged() {
    if (!_remembered) co_return;
    const std::string rememberedScope = text_util::trimmed(_remembered->cacheScope);
    // The tunnel state is part of the scope, so a result is dropped when that state changes on the
    // same network, too.
    if (rememberedScope.empty() || rememberedScope == currentCacheScope()) co_return;
    const base::LifetimeWatch alive = _lifetime.watch();
    std::exception_ptr failure;
    try {
        base::Future<void> removal = _networkStore.saveDnsLeakTestCache(std::nullopt, rememberedScope);
        co_await removal;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) log("DnsLeakTestLogic: cache removal failed error=" + LoganErrorSummary::describe(failure));
    // The result is forgotten even when its stored record could not be removed, since it belongs
    // to another scope either way. The watch is checked first because the controller may have been
    // destroyed during the wait.
    if (alive) _remembered.reset();
}

// ---- Running ---------------------------------------------------------------------

base::Future<void> ConnectionDnsLeakTestLogic::runDnsLeakTest() {
    if (_activeRunId) co_return;
    const std::int64_t id = ++_runId;
    // Clearing the flag would revive an older cancelled run if the flag were the only fence; the
    // new id is what keeps that run stale.
    _cancelled = false;
    // Set before the first signal below, so a listener that calls runDnsLeakTest again returns at
    // once instead of starting a second run.
    _activeRunId = id;
    _resetForNewRun();
    if (!DnsLeakTestAvailability::canRun(_connection)) {
        _setUnavailable();
        _activeRunId.reset();
        co_return;
    }
    // Read once and handed to the steps, so the published flag and the decision to run the marker
    // pass agree even if the connection changes later. It is set after the reset, which would put
    // it back to false.
    const bool evaluate = DnsLeakTestAvailability::shouldEvaluateVerdict(_connection);
    _shown.verdictEvaluated = evaluate;
    emit stateChanged();
    log("DnsLeakTestLogic: run start runId=" + std::to_string(id));

    const base::LifetimeWatch alive = _lifetime.watch();
    std::exception_ptr failure;
    try {
        base::Future<void> steps = _runSteps(id, evaluate);
        co_await steps;
    } catch (...) {
        failure = std::current_exception();
    }
    // After destruction no member may be read, not even for the stale check, so this test comes
    // first.
    if (!alive) co_return;
    // An error from an abandoned run is dropped without a log line, so it cannot replace what a
    // cancel or a newer run left on display.
    if (failure && !_isStale(id)) {
        log("DnsLeakTestLogic: run failed runId=" + std::to_string(id) +
            " error=" + LoganErrorSummary::describe(failure) + " stack=" + LoganErrorSummary::stackSummary());
        _setFailure("dns_leak_test_failed_detail", "dns_leak_test_failed");
    }
    // Only the run that still owns the slot may free it. If run 1 is cancelled the counter goes to
    // 2 and the next run gets 3; when run 1 ends late it finds 3 here and leaves it alone.
    if (_activeRunId == id) _activeRunId.reset();
}

base::Future<void> ConnectionDnsLeakTestLogic::_runSteps(std::int64_t id, bool evaluate) {
    const base::LifetimeWatch alive = _lifetime.watch();
    const std::shared_ptr<DnsLeakTestService> service = _service;
    // The order matters: the watch is asked first, so _isStale does not touch a destroyed
    // controller. It is called again after waits because each one can let a cancel through.
    const auto stale = [&] { return !alive || _isStale(id); };

    base::Future<DnsLeakTokenResponse> tokenRequest = service->requestToken();
    const DnsLeakTokenResponse token = co_await tokenRequest;
    if (stale()) co_return;
    const std::string tokenText = text_util::trimmed(token.token);
    const std::string zone = text_util::trimmed(token.zone);
    // Checked after trimming, since both texts become parts of the looked-up names. The exception
    // ends up as the general failure in runDnsLeakTest.
    if (tokenText.empty() || zone.empty()) throw FormatException("DNS leak token or zone is empty");

    // The marker pass runs beside the resolver pass; when the resolver pass
    // fails first, the marker pass is still listened to (with the service kept
    // alive) so that its end is not reported as an unhandled failure.
    std::optional<base::Future<DnsLeakProbeResult>> markerPass;
    if (evaluate) markerPass = service->runMarkerProbes(token.probes, tokenText, zone);
    std::exception_ptr resolverFailure;
    try {
        base::Future<void> resolverPass = service->runResolverProbes(token.probes, tokenText, zone);
        co_await resolverPass;
    } catch (...) {
        resolverFailure = std::current_exception();
    }
    if (resolverFailure) {
        if (markerPass) markerPass->onComplete([service](const base::Future<DnsLeakProbeResult>&) {});
        std::rethrow_exception(resolverFailure);
    }

    std::optional<DnsLeakProbeResult> markers;
    if (markerPass) {
        markers = co_await *markerPass;
        if (stale()) co_return;
        // Without a usable marker outcome the resolver list is not requested at all.
        if (markers->verdict() == DnsLeakVerdict::inconclusive) {
            _setInconclusive(*markers);
            co_return;
        }
    }
    // Covers the path without a marker pass, where nothing has been checked since the resolver
    // pass ended.
    if (stale()) co_return;

    base::Future<DnsLeakResultResponse> fetch = service->fetchResultWithRetry(tokenText);
    DnsLeakResultResponse result = co_await fetch;
    if (stale()) co_return;
    // Both conditions are needed: a reply with found set but no usable resolver is shown as empty,
    // not as a success with no rows.
    if (result.found && !result.resolvers.empty()) {
        _finishWithSuccess(id, markers, std::move(result.resolvers));
    } else {
        _setEmptyResult();
    }
}

void ConnectionDnsLeakTestLogic::_finishWithSuccess(std::int64_t id, const std::optional<DnsLeakProbeResult>& markers,
                                                    std::vector<DnsLeakIpInfo> resolvers) {
    const base::Clock::WallTime completedAt = _clock.now();
    const std::string finishedAtText = DnsLeakRememberedResult::formatFinishedAt(completedAt);
    // Counted now because the vector is moved away below, while the log line at the end still
    // needs its size.
    const std::size_t resolverCount = resolvers.size();
    Shown shown;
    shown.phase = DnsLeakTestPhase::success;
    // Without a marker pass the verdict stays unknown, so hasDnsLeak is false although resolvers
    // are listed.
    shown.verdict = markers ? markers->verdict() : DnsLeakVerdict::unknown;
    shown.verdictEvaluated = _shown.verdictEvaluated;
    shown.resolvers = std::move(resolvers);
    shown.probeCount = markers ? markers->probes : 0;
    shown.matchedProbeCount = markers ? markers->matched : 0;
    shown.finishedAtText = finishedAtText;
    shown.failureTitle = _shown.failureTitle;
    shown.failureDetail = _shown.failureDetail;
    // Has to precede _show, which moves the resolvers out of this value. A run without markers has
    // no verdict and is not remembered, so the next opening measures again.
    if (markers) _rememberSuccessfulResult(*markers, completedAt, finishedAtText, shown.resolvers);
    _show(std::move(shown));
    log("DnsLeakTestLogic: run success runId=" + std::to_string(id) +
        " verdict=" + (markers ? std::string(dnsLeakVerdictName(markers->verdict())) : std::string("details_only")) +
        " markers=" +
        (markers ? std::to_string(markers->matched) + "/" + std::to_string(markers->probes) : std::string("skipped")) +
        " resolvers=" + std::to_string(resolverCount));
}

// ---- Remembering -------------------------------------------------------------------

void ConnectionDnsLeakTestLogic::_rememberSuccessfulResult(const DnsLeakProbeResult& markers,
                                                           base::Clock::WallTime completedAt,
                                                           const std::string& finishedAtText,
                                                           const std::vector<DnsLeakIpInfo>& resolvers) {
    const std::string scope = currentCacheScope();
    // The copy in memory is set before the write starts, so a slow or failed write does not lose
    // the result for this controller.
    _remembered = DnsLeakRememberedResult{scope,           completedAt,    resolvers,      finishedAtText,
                                          markers.verdict(), markers.probes, markers.matched};
    const base::Json record =
        _remembered->toRecord(_currentNetworkId(), DnsLeakTestAvailability::cacheScopeSegment(_connection));
    detach(_networkStore.saveDnsLeakTestCache(record, scope));
}

void ConnectionDnsLeakTestLogic::_restoreSuccessfulResultFromStorage() {
    const std::string scope = currentCacheScope();
    const std::optional<base::Json> record = _networkStore.dnsLeakTestCacheFor(scope);
    // No record leaves the copy in memory untouched, so a result whose write failed can still be
    // reused.
    if (!record) return;
    if (auto restored = DnsLeakRememberedResult::fromRecord(*record, scope, _clock.now())) {
        _remembered = std::move(restored);
    } else {
        // A record that fromRecord rejects is removed from the store, so it is not read and
        // rejected again at each opening.
        detach(_networkStore.saveDnsLeakTestCache(std::nullopt, scope));
    }
}

bool ConnectionDnsLeakTestLogic::hasRecentSuccessfulResult() const {
    return _remembered && _remembered->isRecent(_clock.now());
}

bool ConnectionDnsLeakTestLogic::restoreRecentSuccessfulResultIfAvailable() {
    _restoreSuccessfulResultFromStorage();
    if (!hasRecentSuccessfulResult()) return false;
    // Values follow the field order of Shown. The verdict counts as evaluated because
    // _finishWithSuccess remembers only results that have markers.
    _show(Shown{DnsLeakTestPhase::success, _remembered->verdict, true, _remembered->resolvers, _remembered->probeCount,
                _remembered->matchedProbeCount, _remembered->finishedAtText, "", ""});
    return true;
}

// ---- Cancelling ----------------------------------------------------------------------

void ConnectionDnsLeakTestLogic::cancelDnsLeakTest() {
    const bool wasRunning = _activeRunId.has_value();
    _cancelled = true;
    // Raised even when no test runs, which also stops a handleDialogOpened that is still waiting
    // for its cache removal.
    ++_runId;
    _activeRunId.reset();
    if (wasRunning) log("DnsLeakTestLogic: cancel requested runId=" + std::to_string(_runId));
}

void ConnectionDnsLeakTestLogic::invalidateForConnectionChange() {
    // Cancelling comes first, so the run cannot overwrite the failure shown below with a result
    // measured on the old connection.
    cancelDnsLeakTest();
    _remembered.reset();
    _setFailure("dns_leak_test_connection_changed_detail", "dns_leak_test_connection_changed");
}

// ---- What is shown -----------------------------------------------------------------------

void ConnectionDnsLeakTestLogic::_show(Shown shown) {
    // Replacing the whole value before the single signal keeps listeners from seeing a new phase
    // with old resolvers or counts.
    _shown = std::move(shown);
    emit stateChanged();
}

void ConnectionDnsLeakTestLogic::_resetForNewRun() { _show(Shown{}); }

// Takes the detail key before the title key; both have the same type, so swapped arguments would
// compile unnoticed.
void ConnectionDnsLeakTestLogic::_setFailure(const char* detailKey, const char* titleKey) {
    Shown shown;
    shown.phase = DnsLeakTestPhase::failure;
    shown.failureTitle = _texts.translate(titleKey);
    shown.failureDetail = _texts.translate(detailKey);
    _show(std::move(shown));
}

void ConnectionDnsLeakTestLogic::_setUnavailable() {
    _setFailure("dns_leak_test_unavailable_detail", "dns_leak_test_unavailable");
}

void ConnectionDnsLeakTestLogic::_setEmptyResult() {
    Shown shown;
    shown.phase = DnsLeakTestPhase::empty;
    shown.failureTitle = _texts.translate("dns_leak_test_empty");
    shown.failureDetail = _texts.translate("dns_leak_test_empty_detail");
    _show(std::move(shown));
}

// Shown as a failure, yet with the marker counts kept, so the popup can still tell how many
// lookups matched.
void ConnectionDnsLeakTestLogic::_setInconclusive(const DnsLeakProbeResult& markers) {
    Shown shown;
    shown.phase = DnsLeakTestPhase::failure;
    shown.verdict = DnsLeakVerdict::inconclusive;
    shown.probeCount = markers.probes;
    shown.matchedProbeCount = markers.matched;
    shown.failureTitle = _texts.translate("dns_leak_test_inconclusive");
    shown.failureDetail = _texts.translate("dns_leak_test_inconclusive_detail");
    _show(std::move(shown));
}

// ---- QML reads -----------------------------------------------------------------------------

QString ConnectionDnsLeakTestLogic::verdictName() const {
    const std::string_view name = dnsLeakVerdictName(_shown.verdict);
    // The length is passed along because a string_view need not end in a null character.
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

QVariantList ConnectionDnsLeakTestLogic::resolverRows() const {
    QVariantList rows;
    for (const DnsLeakIpInfo& resolver : _shown.resolvers) {
        rows.append(QVariantMap{{"ip", QString::fromStdString(resolver.ip)},
                                {"asn", textOrNull(resolver.asn)},
                                {"org", textOrNull(resolver.org)},
                                {"country", textOrNull(resolver.country)},
                                {"hostname", textOrNull(resolver.hostname)}});
    }
    return rows;
}

}  // namespace lumvale
