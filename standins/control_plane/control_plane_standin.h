#pragma once
// The control plane as the client meets it, on loopback over real TLS: it checks
// what the real one checks (the request signature, the token of the path, the
// request id where one is required, the body's content type), records every
// request, serves scripted replies per path (with a delay, or never) over the
// answers of its in-memory records (which may be held back a while per path), and
// counts the connections of each listening address. Paths that neither serve are
// unknown (404).
#include "standins/control_plane/in_memory_control_plane.h"
#include "standins/control_plane/test_pki.h"

#include "base/async/clock.h"
#include "base/json.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class PendingReply;

struct RecordedRequest {
    std::string method;
    std::string path;
    std::vector<std::pair<std::string, std::string>> query;  // decoded, in order
    std::vector<std::pair<std::string, std::string>> headers;
    QByteArray body;
    std::string contentType;
    quint16 localPort = 0;

    // The first header of `name` (letter case ignored), or none.
    std::optional<std::string> header(const std::string& name) const;
    std::optional<std::string> queryValue(const std::string& name) const;
};

struct ScriptedReply {
    std::int64_t code = 0;
    std::string msg = "success";
    base::Json info;
    int httpStatus = 200;
    std::optional<QByteArray> rawBody;  // sent as it is instead of the envelope
    QByteArray contentType = "application/json";
    // Sent as the Location header when set (a redirect).
    QByteArray location;
    base::Duration delay{0};  // on the process clock
    bool stall = false;       // never answer
};

enum class ListenMode {
    serve,
    silentBeforeTls,  // accepts TCP and never starts TLS
    silentAfterTls,   // completes TLS and never reads the request
    malformedReply,   // answers every request with a reply whose body cannot be parsed
};

class ControlPlaneStandin : public QObject {
    Q_OBJECT
public:
    struct Options {
        QStringList hostNames{QStringLiteral("localhost")};
        // Off only for tests of the bare HTTP client: every request is then served
        // from the scripts without the control plane's checks.
        bool checkRequests = true;
        // The private half of the key the client signs with; without it only the
        // form of the signature (one Base64 RSA block) is checked.
        std::shared_ptr<const SignatureKeyPair> signatureKey;
        // The access codes' seed: fixed unless a run asks for fresh codes.
        std::uint32_t codeSeed = InMemoryControlPlane::kFixedCodeSeed;
    };

    ControlPlaneStandin(const TestCertificateAuthority& authority, Options options);
    ~ControlPlaneStandin() override;

    // Listens on `address` (port 0: any free port); returns the port. Throws when it cannot.
    quint16 listen(const QHostAddress& address = QHostAddress(QHostAddress::LocalHost), quint16 port = 0,
                   ListenMode mode = ListenMode::serve);
    int connectionCount(const QHostAddress& address, quint16 port) const;
    // Connections held by a silent listener on which request bytes have arrived.
    int silentConnectionsWithData() const;

    void acceptUserToken(const std::string& token) { _plane.acceptUserToken(token); }
    void acceptGuestToken(const std::string& token) { _plane.acceptGuestToken(token); }
    // A scripted reply wins over the records' answer; `unscript` removes it.
    void script(const std::string& path, ScriptedReply reply) { _scripts[path] = std::move(reply); }
    void unscript(const std::string& path) { _scripts.erase(path); }
    // The records' answers to `path` are made when a request arrives and leave `delay`
    // later on the process clock, so a slow reply still carries what its request did;
    // zero sends them at once again.
    void delayAnswers(const std::string& path, base::Duration delay);
    // A scripted reply to the network connect of one proxy mode ("001", "002"),
    // winning over the records' answer; `unscriptConnect` removes it.
    void scriptConnect(const std::string& proxyMode, ScriptedReply reply) {
        _connectScripts[proxyMode] = std::move(reply);
    }
    void unscriptConnect(const std::string& proxyMode) { _connectScripts.erase(proxyMode); }
    InMemoryControlPlane& plane() { return _plane; }

    const std::vector<RecordedRequest>& requests() const { return _requests; }
    // The requests recorded for `path`, in order.
    std::vector<RecordedRequest> requestsTo(const std::string& path) const;

signals:
    void requestRecorded();

private:
    class Server;
    struct Listener;

    void onRequest(RecordedRequest request, std::shared_ptr<PendingReply> reply);
    std::optional<ScriptedReply> rejection(const RecordedRequest& request) const;
    bool signatureAccepted(const RecordedRequest& request) const;

    Options _options;
    IssuedCertificate _identity;
    std::unique_ptr<Server> _server;
    std::vector<std::unique_ptr<Listener>> _listeners;
    std::map<std::pair<QString, quint16>, int> _connections;
    InMemoryControlPlane _plane;
    std::map<std::string, ScriptedReply> _scripts;
    std::map<std::string, base::Duration> _answerDelays;
    std::map<std::string, ScriptedReply> _connectScripts;  // by proxy mode
    std::vector<RecordedRequest> _requests;
    std::vector<base::Timer> _delayed;
    std::vector<std::shared_ptr<PendingReply>> _stalled;
};
