#pragma once
// The speed test's controller: checks that the tunnel is up, finds the gateway
// device's tunnel address, samples the latency, makes up to three upload attempts
// within a 30 s budget, drives the 10 s countdown of the view, and shows the rate,
// the latency and the completion time, or a failure message. A successful result
// is remembered per network, in memory and in NetworkStore, and shown again
// instead of a new test when the view opens within the hour.
//
// Thread rule: UI thread only. The run id and the cancelled flag fence every
// callback, every step after a wait and the final clean-up, so a superseded run
// never changes what is shown; the controller may be destroyed while a run waits
// (the run then ends without touching it). Not guaranteed: that a record write
// already started does not reach the store after a newer one was asked for.
#include "app/network/_dio/lumvale/app_shell_ports.h"
#include "app/pages/connection/hub/services/hub_start_ports.h"
#include "app/pages/connection/speed_test/speed_test_network.h"
#include "app/pages/connection/speed_test/speed_test_remembered_result.h"
#include "app/pages/connection/speed_test/speed_test_service.h"
#include "app/pages/connection/speed_test/tunnel_latency_service.h"
#include "base/async/clock.h"
#include "base/async/future.h"
#include "base/async/lifetime.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace lumvale {

class NetworkStore;

// A run that cannot go on in the state it finds.
class SpeedTestStateError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// What the controller uses.
struct SpeedTestLogicServices {
    // Null: there is no network controller, so nothing can be tested.
    SpeedTestNetwork* network;
    NetworkStore& networkStore;
    const TranslationPort& texts;
    base::Clock& clock;
    // The latency sample's ping facility.
    TunnelPingFactory createPing;
    SpeedTestSettings speedTest = {};
    TunnelLatencySettings latency = {};
};

class ConnectionSpeedTestLogic : public QObject, public ConnectionTestInvalidation {
    Q_OBJECT
    Q_PROPERTY(bool isTesting READ isTesting NOTIFY isTestingChanged)
    Q_PROPERTY(bool measurementStarted READ measurementStarted NOTIFY measurementStartedChanged)
    Q_PROPERTY(bool measurementFinished READ measurementFinished NOTIFY measurementFinishedChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString speedText READ speedTextValue NOTIFY speedTextChanged)
    Q_PROPERTY(QString latencyText READ latencyTextValue NOTIFY latencyTextChanged)
    Q_PROPERTY(QString finishedAtText READ finishedAtTextValue NOTIFY finishedAtTextChanged)
    Q_PROPERTY(QString errorText READ errorTextValue NOTIFY errorTextChanged)
    Q_PROPERTY(int remainingSeconds READ remainingSeconds NOTIFY remainingSecondsChanged)

public:
    static constexpr int kMaxAttempts = 3;
    static constexpr base::Duration kRunBudget{30000};
    static constexpr base::Duration kRetryPause{400};
    static constexpr base::Duration kProgressTick{100};

    explicit ConnectionSpeedTestLogic(SpeedTestLogicServices services, QObject* parent = nullptr);
    // Cancels a running test: dropping the controller is its removal.
    ~ConnectionSpeedTestLogic() override;
    ConnectionSpeedTestLogic(const ConnectionSpeedTestLogic&) = delete;
    ConnectionSpeedTestLogic& operator=(const ConnectionSpeedTestLogic&) = delete;

    // A connected session whose tunnel transport is up; false without a network controller.
    static bool canTest(const SpeedTestNetwork* network);

    // Starts a run unless one is in progress; completes when it ended. Never fails.
    base::Future<void> runSpeedTest();
    // The last run started (it may have ended); invalid before the first.
    const base::Future<void>& lastRun() const { return _lastRun; }
    Q_INVOKABLE void runSpeedTestFromView();
    // Stops a run; its later outcome is dropped. What is shown stays.
    Q_INVOKABLE void cancelSpeedTest();
    // Stops a run and forgets the remembered and the shown result (not the stored one).
    void invalidateForConnectionChange() override;
    // The view opened: shows a recent remembered result, else runs a test.
    base::Future<void> handleDialogOpened();
    // Shows a recent remembered (or stored) result and gives true; else false.
    bool restoreRecentSuccessfulResultIfAvailable();
    bool hasRecentSuccessfulResult() const;

    // The network session the controller reads; null without a network controller.
    SpeedTestNetwork* network() const { return _network; }

    // ---- Observable values ----
    bool isTesting() const { return _isTesting; }
    bool measurementStarted() const { return _measurementStarted; }
    bool measurementFinished() const { return _measurementFinished; }
    double progress() const { return _progress; }
    const std::string& speedText() const { return _speedText; }
    const std::string& latencyText() const { return _latencyText; }
    const std::string& finishedAtText() const { return _finishedAtText; }
    const std::string& errorText() const { return _errorText; }
    // The countdown's seconds: 0 when not testing, else the rest of the window rounded up.
    int remainingSeconds() const;

    // A latency as whole milliseconds, at least 1; empty below 1 µs.
    static std::string _displayLatencyMilliseconds(std::optional<std::chrono::microseconds> latency);
    // The speed-test target: the only connection entry's target, trimmed; none otherwise.
    std::optional<std::string> _awgSpeedTestAddress() const;

signals:
    void isTestingChanged();
    void measurementStartedChanged();
    void measurementFinishedChanged();
    void progressChanged();
    void speedTextChanged();
    void latencyTextChanged();
    void finishedAtTextChanged();
    void errorTextChanged();
    void remainingSecondsChanged();

private:
    QString speedTextValue() const { return QString::fromStdString(_speedText); }
    QString latencyTextValue() const { return QString::fromStdString(_latencyText); }
    QString finishedAtTextValue() const { return QString::fromStdString(_finishedAtText); }
    QString errorTextValue() const { return QString::fromStdString(_errorText); }

    std::optional<std::string> _currentNetworkId() const;
    std::string _networkDebugText() const;
    bool _isStale(std::int64_t runId) const { return _runId != runId || _cancelled; }
    bool _hasRunBudgetRemaining() const;
    base::Future<void> _runSpeedTest();
    // The run's steps from the latency sample on; fails with the run's error.
    base::Future<void> _runSteps(std::int64_t runId, QUrl uri);
    base::Future<SpeedTestResult> _runSpeedTestWithRetry(std::int64_t runId, QUrl uri);
    void _showSuccess(std::int64_t runId, const SpeedTestResult& result,
                      std::optional<std::chrono::microseconds> latency);
    std::string _resolveFailureMessage(std::exception_ptr error) const;
    void _setFailure(const std::string& message);
    void _resetUploadProgressForRetry();
    void _startProgressTimer(std::int64_t runId);
    void _stopProgressTimer();
    void _rememberSuccessfulResult(SpeedTestRememberedResult result);
    void _restoreSuccessfulResultFromStorage();
    void _clearSuccessfulResultIfNetworkChanged();
    void _writeRecord(std::optional<base::Json> record, std::optional<std::string> networkId);

    // Setters that notify only on a change (and the countdown with them).
    void setIsTesting(bool value);
    void setMeasurementStarted(bool value);
    void setMeasurementFinished(bool value);
    void setProgress(double value);
    void setTexts(std::string speed, std::string latency, std::string finishedAt, std::string error);
    void notifyRemainingSeconds();

    SpeedTestNetwork* _network;
    NetworkStore& _networkStore;
    const TranslationPort& _texts;
    base::Clock& _clock;
    SpeedTestService _speedTestService;
    TunnelLatencyService _tunnelLatencyService;

    bool _isTesting = false;
    bool _measurementStarted = false;
    bool _measurementFinished = false;
    double _progress = 0;
    std::string _speedText;
    std::string _latencyText;
    std::string _finishedAtText;
    std::string _errorText;
    int _shownRemainingSeconds = 0;

    std::int64_t _runId = 0;
    bool _cancelled = false;
    base::Timer _progressTimer;
    std::optional<base::Clock::MonotonicTime> _uploadBudgetStart;
    std::optional<base::Clock::MonotonicTime> _measurementStart;
    std::optional<SpeedTestRememberedResult> _remembered;
    base::Future<void> _lastRun;
    base::Lifetime _lifetime;
};

}  // namespace lumvale
