/*
 * Serves a control plane over TLS from inside the process and can also act out broken servers. On
 * a serving listener, `Server` copies each request into a record and hands it to `onRequest`,
 * which picks one reply from the request checks, the scripts or the plane's own logic, stores the
 * record, and then answers at once, later or not at all. The other listen modes keep their sockets
 * away from the HTTP server, so they show up in the connection counts but not in the recorded
 * requests. Everything runs from signal handlers and timers that share the object's members
 * without locks.
 */
#include "standins/control_plane/control_plane_standin.h"

#include "standins/control_plane/product_pictures.h"

#include <QAbstractHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QUrlQuery>

#include <algorithm>
#include <array>
#include <chrono>
#include <stdexcept>
#include <string_view>

namespace {

// The casts matter: `std::tolower` is undefined for a negative char, which a byte above 127 can
// be.
bool sameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// `substr` clamps to the text's length, so a text shorter than the prefix compares unequal instead
// of throwing.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Paths whose token is the signed-in user's.
constexpr std::array<std::string_view, 4> kUserTokenPrefixes = {"/cloud-", "/sdwan/mobile/user", "/sdwan/m-iprb/",
                                                                 "/inc/m-lumvale/device/"};
// Paths a client reaches before it holds a token: its registration and guest
// token, and signing up or in.
constexpr std::array<std::string_view, 10> kTokenFreePaths = {
    "/inc/m-lumvale/p/client/v1/create",        "/inc/m-lumvale/p/client/v1/token",
    "/cloud-basic/cloud/v2/user/register",      "/cloud-basic/cloud/v2/user/auth/send",
    "/cloud-basic/cloud/v2/auth/login",         "/cloud-basic/cloud/v2/oauth/login",
    "/cloud-basic/cloud/v2/oauth/bind",         "/cloud-basic/cloud/v2/user/check",
    "/cloud-basic/cloud/v3/auth/password/reset", "/cloud-api/cloud/send/email"};
// Paths the browser reaches (Apple's form post): no signature and no token.
constexpr std::array<std::string_view, 1> kBrowserPaths = {"/cloud-basic/cloud/v2/oauth/apple/callback"};
// Paths that must name the request with an id. The access-code visit carries one
// too, but its repetition after a guest-token renewal does not, and is served.
constexpr std::array<std::string_view, 2> kRequestIdPaths = {"/inc/m-lumvale/p/client/v1/create",
                                                             "/inc/m-lumvale/p/client/v1/token"};

// The one path whose scripted replies can also be chosen by the proxy mode in the request body.
constexpr std::string_view kConnectPath = "/inc/m-lumvale/p/network/v1/connect";

// The proxy mode a network connect asks for; "" when its body names none.
std::string proxyModeOf(const RecordedRequest& request) {
    // With exceptions off, a malformed body parses to a discarded value, which is not an object
    // and so gives "".
    const base::Json body = base::Json::parse(request.body.toStdString(), nullptr, /*allow_exceptions=*/false);
    if (!body.is_object() || !body.contains("proxyMode") || !body["proxyMode"].is_string()) return "";
    return body["proxyMode"].get<std::string>();
}

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view path) {
    return std::find(list.begin(), list.end(), path) != list.end();
}

// How far the signed time may be from the server's.
constexpr auto kSignatureWindow = std::chrono::minutes(5);

// The envelope's code and the HTTP status are independent: a refused token travels as HTTP 200
// with a non-zero code, while a malformed body sets both to 400.
ScriptedReply envelope(std::int64_t code, std::string msg, int httpStatus = 200) {
    ScriptedReply reply;
    reply.code = code;
    reply.msg = std::move(msg);
    reply.httpStatus = httpStatus;
    return reply;
}

std::string methodName(QHttpServerRequest::Method method) {
    switch (method) {
        case QHttpServerRequest::Method::Get: return "GET";
        case QHttpServerRequest::Method::Put: return "PUT";
        case QHttpServerRequest::Method::Delete: return "DELETE";
        case QHttpServerRequest::Method::Post: return "POST";
        case QHttpServerRequest::Method::Head: return "HEAD";
        case QHttpServerRequest::Method::Options: return "OPTIONS";
        case QHttpServerRequest::Method::Patch: return "PATCH";
        default: return "OTHER";
    }
}

}  // namespace

// Header names match in any letter case, and the first of several equal names wins.
std::optional<std::string> RecordedRequest::header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (sameLetters(key, name)) return value;
    }
    return std::nullopt;
}

// Unlike header names, query names must match exactly; the first of duplicates wins here too.
std::optional<std::string> RecordedRequest::queryValue(const std::string& name) const {
    for (const auto& [key, value] : query) {
        if (key == name) return value;
    }
    return std::nullopt;
}

// An answer owed to one request; its socket may be gone by the time it is sent.
class PendingReply {
public:
    PendingReply(QHttpServerResponder&& responder, QTcpSocket* socket)
        : _responder(std::move(responder)), _socket(socket) {}

    void send(const ScriptedReply& reply) {
        // Makes a second call harmless, and drops the answer when the client's socket was
        // destroyed during a delay.
        if (_sent || _socket.isNull()) return;
        _sent = true;
        // A raw body replaces the whole envelope, so `code`, `msg` and `info` then do not reach
        // the client.
        const QByteArray body = reply.rawBody.value_or(QByteArray::fromStdString(
            base::Json{{"code", reply.code}, {"msg", reply.msg}, {"info", reply.info}}.dump()));
        const auto status = static_cast<QHttpServerResponder::StatusCode>(reply.httpStatus);
        if (reply.location.isEmpty()) {
            _responder.write(body, reply.contentType, status);
        } else {
            _responder.write(body, {{"Content-Type", reply.contentType}, {"Location", reply.location}}, status);
        }
    }

private:
    QHttpServerResponder _responder;
    QPointer<QTcpSocket> _socket;
    bool _sent = false;
};

class ControlPlaneStandin::Server : public QAbstractHttpServer {
public:
    explicit Server(ControlPlaneStandin& owner) : _owner(owner) {}

protected:
    // Copies out all that the later steps need, because the answer may be sent long after this
    // call has returned. Returning true claims every request, including those that end in a 404.
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
        RecordedRequest recorded;
        recorded.method = methodName(request.method());
        recorded.path = request.url().path().toStdString();
        for (const auto& [key, value] : request.query().queryItems(QUrl::FullyDecoded)) {
            recorded.query.emplace_back(key.toStdString(), value.toStdString());
        }
        for (const auto& [key, value] : request.headers()) {
            recorded.headers.emplace_back(key.toStdString(), value.toStdString());
        }
        recorded.body = request.body();
        // Must follow the header loop, since it searches the headers just copied.
        recorded.contentType = recorded.header("content-type").value_or("");
        recorded.localPort = socket->localPort();
        _owner.onRequest(std::move(recorded), std::make_shared<PendingReply>(makeResponder(request, socket), socket));
        return true;
    }
    // Has nothing to do, because `handleRequest` accepts every request.
    void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {}

private:
    ControlPlaneStandin& _owner;
};

struct ControlPlaneStandin::Listener {
    std::unique_ptr<QTcpServer> server;
    // Guarded pointers: an entry turns null when its socket is destroyed, so readers must test it.
    std::vector<QPointer<QTcpSocket>> held;  // connections the listener handles itself
};

// The later members read `_options`, not the parameter, which has been moved from; `_options` must
// therefore be declared before them.
ControlPlaneStandin::ControlPlaneStandin(const TestCertificateAuthority& authority, Options options)
    : _options(std::move(options)),
      _identity(authority.issue(_options.hostNames)),
      _server(std::make_unique<Server>(*this)),
      _plane(_options.signatureKey, _options.codeSeed) {}

ControlPlaneStandin::~ControlPlaneStandin() = default;

// Sets up the sockets for one mode, then listens, and only then keeps the listener. If listening
// fails, the exception leaves the list of listeners as it was. Port 0 asks the system for a free
// port, and the return value is the port really bound.
quint16 ControlPlaneStandin::listen(const QHostAddress& address, quint16 port, ListenMode mode) {
    auto listener = std::make_unique<Listener>();
    Listener* raw = listener.get();
    // Counts are filed under the address as given to `listen` and the port really bound, so a
    // caller who listened on port 0 must look them up with the returned port.
    const auto count = [this, address](quint16 localPort) { ++_connections[{address.toString(), localPort}]; };
    if (mode == ListenMode::silentBeforeTls) {
        listener->server = std::make_unique<QTcpServer>();
        QTcpServer* server = listener->server.get();
        connect(server, &QTcpServer::newConnection, this, [server, raw, count] {
            // The TCP connection is accepted but no TLS answer follows, so the client's handshake
            // gets no reply.
            while (QTcpSocket* socket = server->nextPendingConnection()) {
                count(server->serverPort());
                raw->held.emplace_back(socket);
            }
        });
    } else {
        std::unique_ptr<QSslServer> ssl = tlsServerFor(_identity);
        QSslServer* server = ssl.get();
        // Counted when the handshake starts, so a client that goes on to reject the certificate
        // still counts.
        connect(server, &QSslServer::startedEncryptionHandshake, this,
                [server, count](QSslSocket*) { count(server->serverPort()); });
        if (mode == ListenMode::silentAfterTls) {
            // On a TLS server a connection becomes pending only once its handshake is done, so
            // these clients are connected and encrypted before the silence begins.
            connect(server, &QTcpServer::pendingConnectionAvailable, this, [server, raw] {
                while (QTcpSocket* socket = server->nextPendingConnection()) {
                    // A one-byte buffer that nobody drains: the peer's writes stall.
                    socket->setReadBufferSize(1);
                    raw->held.emplace_back(socket);
                }
            });
        } else if (mode == ListenMode::malformedReply) {
            connect(server, &QTcpServer::pendingConnectionAvailable, this, [server, raw] {
                while (QTcpSocket* socket = server->nextPendingConnection()) {
                    // A chunked body whose chunk size is not a number.
                    connect(socket, &QIODevice::readyRead, socket, [socket] {
                        // The request is discarded unparsed; any readable bytes are enough to
                        // trigger the reply.
                        socket->readAll();
                        // The status line and headers are valid, so the client meets the error
                        // only when it reads the body: "zz" is not a hexadecimal size.
                        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                                      "Transfer-Encoding: chunked\r\n\r\nzz\r\n{}\r\n");
                        socket->disconnectFromHost();
                    });
                    raw->held.emplace_back(socket);
                }
            });
        }
        listener->server = std::move(ssl);
    }
    if (!listener->server->listen(address, port)) {
        throw std::runtime_error("Control plane stand-in cannot listen on " + address.toString().toStdString() + ":" +
                                 std::to_string(port) + ": " + listener->server->errorString().toStdString());
    }
    // Binding needs a server that already listens, so it comes after `listen`.
    if (mode == ListenMode::serve) _server->bind(listener->server.get());
    const quint16 bound = listener->server->serverPort();
    // `raw`, captured by the handlers above, stays valid: the list moves the owning pointer, not
    // the `Listener` it points to.
    _listeners.push_back(std::move(listener));
    return bound;
}

std::vector<RecordedRequest> ControlPlaneStandin::requestsTo(const std::string& path) const {
    std::vector<RecordedRequest> matching;
    std::copy_if(_requests.begin(), _requests.end(), std::back_inserter(matching),
                 [&](const RecordedRequest& request) { return request.path == path; });
    return matching;
}

// An address and port that no client has reached give 0 rather than an error.
int ControlPlaneStandin::connectionCount(const QHostAddress& address, quint16 port) const {
    auto it = _connections.find({address.toString(), port});
    return it == _connections.end() ? 0 : it->second;
}

int ControlPlaneStandin::silentConnectionsWithData() const {
    int count = 0;
    for (const auto& listener : _listeners) {
        // Nobody reads from the silent sockets, so waiting bytes show that the client has sent
        // something. The one-byte buffer of the mode that goes silent after TLS is enough to
        // count.
        for (const auto& socket : listener->held) count += (socket && socket->bytesAvailable() > 0) ? 1 : 0;
    }
    return count;
}

// Works in two strengths. Without a key only the form is checked: strict Base64 that decodes to 64
// bytes. With a key the text must also decrypt to a time close to the server clock.
bool ControlPlaneStandin::signatureAccepted(const RecordedRequest& request) const {
    const QByteArray signature = QByteArray::fromStdString(request.header("Signature").value_or(""));
    const auto block = QByteArray::fromBase64Encoding(signature, QByteArray::AbortOnBase64DecodingErrors);
    if (!block || block.decoded.size() != 64) return false;
    if (!_options.signatureKey) return true;
    const std::optional<std::string> plain = _options.signatureKey->decrypt(signature);
    // Sixteen digits and nothing else: this keeps `std::stoll` below from throwing, since such a
    // number fits in 64 bits. As microseconds, 1700000000000000 is 1700000000 seconds after the
    // epoch.
    if (!plain || plain->size() != 16 || !std::all_of(plain->begin(), plain->end(), ::isdigit)) return false;
    const auto signedAt = std::chrono::system_clock::time_point(std::chrono::microseconds(std::stoll(*plain)));
    const auto now = base::clock().now();
    // Both bounds are strict: a time 4:59 off in either direction passes, one exactly 5:00 off
    // does not.
    return signedAt > now - kSignatureWindow && signedAt < now + kSignatureWindow;
}

// Returns the first refusal that applies, or nothing when the request may proceed. The order
// decides which error a client sees: a bad signature hides a bad token, and a bad token hides a
// malformed body.
std::optional<ScriptedReply> ControlPlaneStandin::rejection(const RecordedRequest& request) const {
    // Browsers and image views fetch these as anyone may: no signature and no token.
    if (listed(kBrowserPaths, request.path) || product_pictures::isPicturePath(request.path)) return std::nullopt;
    if (!signatureAccepted(request)) return envelope(50000007, "Invalid or expired request timestamp");
    const std::string token = request.header("token").value_or("");
    const bool userPath = std::any_of(kUserTokenPrefixes.begin(), kUserTokenPrefixes.end(),
                                      [&](std::string_view prefix) { return startsWith(request.path, prefix); });
    // The exact list takes precedence over the prefixes: /cloud-basic/cloud/v2/auth/login begins
    // with "/cloud-" but must work before the client has a token.
    if (!listed(kTokenFreePaths, request.path)) {
        // A guest token is not enough here, and the code differs from the one for the other paths,
        // so a client can tell which token was refused.
        if (userPath && !_plane.knowsUserToken(token)) return envelope(10000002, "Token invalid");
        // A signed-in user may call the other paths with the user token.
        if (!userPath && !_plane.knowsGuestToken(token) && !_plane.knowsUserToken(token)) {
            return envelope(-1002, "Token invalid");
        }
    }
    // Stands outside the token block because both of these paths are token-free and would
    // otherwise skip it.
    if (listed(kRequestIdPaths, request.path) && request.header("X-Lumvale-Request-Id").value_or("").empty()) {
        return envelope(400, "Missing request id", 400);
    }
    if (!request.body.isEmpty()) {
        // Parameters are cut off before the comparison: "Application/JSON; charset=utf-8" becomes
        // "application/json".
        const QByteArray type = QByteArray::fromStdString(request.contentType).split(';').first().trimmed().toLower();
        if (type == "application/json") {
            // Only JSON is parsed here; a form body passes on its type alone, and an empty body
            // needs no type.
            if (!base::json::parse(request.body.toStdString())) return envelope(400, "Bad Request", 400);
        } else if (type != "application/x-www-form-urlencoded") {
            return envelope(415, "Unsupported Media Type", 415);
        }
    }
    return std::nullopt;
}

// A delay of zero or less removes the entry, so the path answers at once again.
void ControlPlaneStandin::delayAnswers(const std::string& path, base::Duration delay) {
    if (delay > base::Duration::zero()) {
        _answerDelays[path] = delay;
    } else {
        _answerDelays.erase(path);
    }
}

void ControlPlaneStandin::onRequest(RecordedRequest request, std::shared_ptr<PendingReply> pending) {
    // With checks switched off, requests go straight to the scripts and the plane, whatever their
    // signature or token.
    std::optional<ScriptedReply> reply = _options.checkRequests ? rejection(request) : std::nullopt;
    if (!reply) {
        auto it = _scripts.find(request.path);
        // On other paths the lookup yields the end iterator, which the branch below reads as "no
        // script".
        const auto connectScript = request.path == kConnectPath ? _connectScripts.find(proxyModeOf(request))
                                                                 : _connectScripts.end();
        // Precedence: a script for the path, then one for the proxy mode, then the plane. A
        // scripted path does not reach the plane, so it changes no state there.
        if (it != _scripts.end()) {
            reply = it->second;
        } else if (connectScript != _connectScripts.end()) {
            reply = connectScript->second;
        } else if (std::optional<ScriptedReply> answer = _plane.handle(request)) {
            reply = std::move(answer);
            // Set delays apply only to the plane's own answers; a scripted reply keeps the delay
            // it carries.
            if (const auto held = _answerDelays.find(request.path); held != _answerDelays.end()) {
                reply->delay = held->second;
            }
        } else {
            reply = envelope(404, "Not Found", 404);
        }
    }
    // The record is moved away, so all that reads `request` must stand above. Storing it before
    // answering means that a client holding its reply can already find its request here; refused
    // requests are stored as well.
    _requests.push_back(std::move(request));
    emit requestRecorded();
    if (reply->stall) {
        // Keeps the responder alive while the request stays open without an answer. A stall takes
        // precedence over a delay.
        _stalled.push_back(std::move(pending));
    } else if (reply->delay > base::Duration::zero()) {
        // The timer works on its own copy of the reply and shares ownership of `pending`, since
        // both locals are gone when it fires. Its handle is kept in `_delayed`.
        _delayed.push_back(base::clock().oneShot(reply->delay, [pending, r = *reply] { pending->send(r); }));
    } else {
        pending->send(*reply);
    }
}
