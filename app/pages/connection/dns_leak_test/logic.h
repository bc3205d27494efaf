#pragma once
// The DNS-leak popup's controller: runs one test at a time through its own
// DnsLeakTestService, publishes the test's phase and result, remembers the last
// result with a verdict for its cache scope (network and tunnel state), keeps it
// in NetworkStore for an hour, reuses it when the popup opens again in the same
// scope and forgets it when the connection changes.
//
// Thread rule: UI thread only. `_runId` and `_cancelled` fence every
// continuation, so an abandoned test never writes its late results; the
// controller may be destroyed while a test waits (the test then ends without
// touching it). Not guaranteed: a lookup or request already on its way is not
// stopped, only ignored; a record write already started still reaches the store.
#include "app/network/_dio/base/http_client.h"
#include "app/network/_dio/lumvale/app_shell_ports.h"
#include "app/pages/connection/dns_leak_test/dns_leak_test_availability.h"
#include "app/pages/connection/dns_leak_test/dns_leak_test_service.h"
#include "app/pages/connection/dns_leak_test/models/dns_leak_remembered_result.h"
#include "app/pages/connection/hub/services/hub_start_ports.h"
#include "base/async/clock.h"
#include "base/async/future.h"
#include "base/async/lifetime.h"

#include <QObject>
#include <QVariantList>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumvale {

class HostResolver;
class NetworkStore;

namespace DnsLeakTestEnums {
Q_NAMESPACE
enum class DnsLeakTestPhase { testing, success, failure, empty };
Q_ENUM_NS(DnsLeakTestPhase)
}  // namespace DnsLeakTestEnums

using DnsLeakTestEnums::DnsLeakTestPhase;

// What the controller uses.
struct DnsLeakTestLogicServices {
    // The service's own client (DnsLeakTestService::createClient).
    HttpClient client;
    HostResolver& resolver;
    base::Clock& clock;
    NetworkStore& networkStore;
    const DnsLeakTestConnection& connection;
    const TranslationPort& texts;
};

class ConnectionDnsLeakTestLogic : public QObject, public ConnectionTestInvalidation {
    Q_OBJECT
    Q_PROPERTY(int phase READ phaseValue NOTIFY stateChanged)
    Q_PROPERTY(QString verdict READ verdictName NOTIFY stateChanged)
    Q_PROPERTY(bool verdictEvaluated READ verdictEvaluated NOTIFY stateChanged)
    Q_PROPERTY(QVariantList resolvers READ resolverRows NOTIFY stateChanged)
    Q_PROPERTY(int probeCount READ probeCountValue NOTIFY stateChanged)
    Q_PROPERTY(int matchedProbeCount READ matchedProbeCountValue NOTIFY stateChanged)
    Q_PROPERTY(QString finishedAtText READ finishedAtTextValue NOTIFY stateChanged)
    Q_PROPERTY(QString failureTitle READ failureTitleValue NOTIFY stateChanged)
    Q_PROPERTY(QString failureDetail READ failureDetailValue NOTIFY stateChanged)
    Q_PROPERTY(bool hasFailure READ hasFailure NOTIFY stateChanged)
    Q_PROPERTY(bool hasDnsLeak READ hasDnsLeak NOTIFY stateChanged)

public:
    static constexpr const char* kLogTag = "DnsLeak";
    // Scope of a result measured without a current network.
    static constexpr const char* kGlobalScope = "_global";

    explicit ConnectionDnsLeakTestLogic(DnsLeakTestLogicServices services, QObject* parent = nullptr);
    // Abandons a running test.
    ~ConnectionDnsLeakTestLogic() override;
    ConnectionDnsLeakTestLogic(const ConnectionDnsLeakTestLogic&) = delete;
    ConnectionDnsLeakTestLogic& operator=(const ConnectionDnsLeakTestLogic&) = delete;

    // Each time the popup opens: drops a result of another scope, reuses a
    // recent one of this scope, else runs a test.
    base::Future<void> handleDialogOpened();
    // Starts a test unless one runs; completes when it ended (or at once).
    base::Future<void> runDnsLeakTest();
    // Abandons the running test; the shown values stay as they are.
    Q_INVOKABLE void cancelDnsLeakTest();
    // The tunnel's state changed: the remembered result no longer holds.
    void invalidateForConnectionChange() override;

    // Shows the remembered (or stored) result of this scope when it is recent.
    bool restoreRecentSuccessfulResultIfAvailable();
    bool hasRecentSuccessfulResult() const;
    bool hasFailure() const { return _shown.phase == DnsLeakTestPhase::failure || _shown.phase == DnsLeakTestPhase::empty; }
    bool hasDnsLeak() const { return _shown.verdict == DnsLeakVerdict::leaked; }

    // ---- Observable values ----
    DnsLeakTestPhase phase() const { return _shown.phase; }
    DnsLeakVerdict verdict() const { return _shown.verdict; }
    bool verdictEvaluated() const { return _shown.verdictEvaluated; }
    const std::vector<DnsLeakIpInfo>& resolvers() const { return _shown.resolvers; }
    std::int64_t probeCount() const { return _shown.probeCount; }
    std::int64_t matchedProbeCount() const { return _shown.matchedProbeCount; }
    const std::string& finishedAtText() const { return _shown.finishedAtText; }
    const std::string& failureTitle() const { return _shown.failureTitle; }
    const std::string& failureDetail() const { return _shown.failureDetail; }

    // The network id (or "_global"), "::", then the tunnel-state segment.
    std::string currentCacheScope() const;

signals:
    void stateChanged();

private:
    // The observable values, set together.
    struct Shown {
        DnsLeakTestPhase phase = DnsLeakTestPhase::testing;
        DnsLeakVerdict verdict = DnsLeakVerdict::unknown;
        bool verdictEvaluated = false;
        std::vector<DnsLeakIpInfo> resolvers;
        std::int64_t probeCount = 0;
        std::int64_t matchedProbeCount = 0;
        std::string finishedAtText;
        std::string failureTitle;
        std::string failureDetail;
    };

    int phaseValue() const { return static_cast<int>(_shown.phase); }
    QString verdictName() const;
    QVariantList resolverRows() const;
    int probeCountValue() const { return static_cast<int>(_shown.probeCount); }
    int matchedProbeCountValue() const { return static_cast<int>(_shown.matchedProbeCount); }
    QString finishedAtTextValue() const { return QString::fromStdString(_shown.finishedAtText); }
    QString failureTitleValue() const { return QString::fromStdString(_shown.failureTitle); }
    QString failureDetailValue() const { return QString::fromStdString(_shown.failureDetail); }

    std::optional<std::string> _currentNetworkId() const;
    base::Future<void> _clearSuccessfulResultIfNetworkChanged();
    // The run's steps after the start; fails with the run's error.
    base::Future<void> _runSteps(std::int64_t id, bool evaluate);
    bool _isStale(std::int64_t id) const { return _runId != id || _cancelled; }
    void _finishWithSuccess(std::int64_t id, const std::optional<DnsLeakProbeResult>& markers,
                            std::vector<DnsLeakIpInfo> resolvers);
    void _rememberSuccessfulResult(const DnsLeakProbeResult& markers, base::Clock::WallTime completedAt,
                                   const std::string& finishedAtText, const std::vector<DnsLeakIpInfo>& resolvers);
    void _restoreSuccessfulResultFromStorage();

    void _show(Shown shown);
    void _resetForNewRun();
    void _setFailure(const char* detailKey, const char* titleKey);
    void _setUnavailable();
    void _setEmptyResult();
    void _setInconclusive(const DnsLeakProbeResult& markers);

    base::Clock& _clock;
    NetworkStore& _networkStore;
    const DnsLeakTestConnection& _connection;
    const TranslationPort& _texts;
    // Shared with each run, so the service's own waits outlive a destroyed controller.
    std::shared_ptr<DnsLeakTestService> _service;

    // The observable values.
    Shown _shown;

    std::int64_t _runId = 0;
    bool _cancelled = false;
    std::optional<std::int64_t> _activeRunId;
    std::optional<DnsLeakRememberedResult> _remembered;
    base::Lifetime _lifetime;
};

}  // namespace lumvale
