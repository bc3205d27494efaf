// What a control-plane request costs the client, against the stand-in over TLS on loopback.
// The stand-in and an echo server run on threads of their own, so the main thread's CPU
// time is the client's own work. Besides requests per second every benchmark reports:
//   client_cpu_us        the client's CPU time per request (or per handshake, round trip)
//   loopback_round_trips that time in units of the CPU time of one bare loopback round trip
//                        (a byte written, the echo read back), measured between the items
// Baselines: a bare TLS handshake and a bare loopback round trip. Requests: on a TLS
// connection opened before the measured window (the client's own work and the TLS
// records only), on a plain TCP connection opened before it (the client's own work
// alone, against a small HTTP server on its own thread), on a new connection each (as
// every control-plane call opens its own), and a whole control-plane call (the client's
// HTTP side, signature, headers, envelope).
// The signed headers are made inside the measured window, as each call makes them.
#include "benchmarks/bench_support.h"

#include "app/configs/deployment_settings.h"
#include "app/network/_dio/base/http_client.h"
#include "app/network/_dio/lumvale/control_plane_headers.h"
#include "app/network/_dio/lumvale/control_plane_tokens.h"
#include "app/network/ox_tolvar.h"
#include "app/provider/headless_shell.h"
#include "app/network/_dio/logan/logan_http_recorder.h"
#include "standins/control_plane/control_plane_standin.h"
#include "tests/app/network/api_routing.h"
#include "tests/app/storage/storage_fakes.h"

#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <benchmark/benchmark.h>

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>

using namespace lumvale;

namespace {

constexpr const char* kToken = "bench-guest-token";
constexpr const char* kPath = "/inc/m-lumvale/p/bench";

// A server on a thread of its own, listening on loopback until destroyed.
class ServerThread : public QThread {
public:
    ~ServerThread() override {
        quit();
        wait();
    }
    quint16 port() {
        if (!isRunning()) {
            start();
            _port = _ready.get_future().get();
        }
        return _port;
    }

protected:
    void ready(quint16 port) { _ready.set_value(port); }

private:
    std::promise<quint16> _ready;
    quint16 _port = 0;
};

class StandinThread : public ServerThread {
public:
    explicit StandinThread(std::shared_ptr<const SignatureKeyPair> key) : _key(std::move(key)) {
        sharedTestAuthority();  // trusted before any socket exists
    }

protected:
    void run() override {
        ControlPlaneStandin standin(sharedTestAuthority(), {.signatureKey = _key});
        standin.acceptGuestToken(kToken);
        standin.script(kPath, ScriptedReply{.info = {{"networkId", "n1"}, {"joined", true}}});
        ready(standin.listen());
        exec();
    }

private:
    std::shared_ptr<const SignatureKeyPair> _key;
};

// Writes back every byte it reads.
class EchoThread : public ServerThread {
protected:
    void run() override {
        QTcpServer server;
        QObject::connect(&server, &QTcpServer::newConnection, [&server] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->write(socket->readAll()); });
            }
        });
        server.listen(QHostAddress::LocalHost);
        ready(server.serverPort());
        exec();
    }
};

// Answers each request on plain TCP with the reply the stand-in gives the benchmarks'
// path, then closes, as the client asks: the client's side of HTTP without TLS.
class PlainHttpThread : public ServerThread {
protected:
    void run() override {
        static const QByteArray body = R"({"code":0,"msg":"success","info":{"networkId":"n1","joined":true}})";
        static const QByteArray reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                        QByteArray::number(body.size()) + "\r\n\r\n" + body;
        QTcpServer server;
        QObject::connect(&server, &QTcpServer::newConnection, [&server] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, request = QByteArray()]() mutable {
                    request += socket->readAll();
                    if (!request.contains("\r\n\r\n")) return;
                    socket->write(reply);
                    socket->disconnectFromHost();
                });
            }
        });
        server.listen(QHostAddress::LocalHost);
        ready(server.serverPort());
        exec();
    }
};

// One byte to the echo server and back, on the event loop as the client's replies arrive.
void roundTrip(QTcpSocket& socket) {
    QEventLoop loop;
    const auto connection = QObject::connect(&socket, &QTcpSocket::readyRead, &loop, &QEventLoop::quit);
    socket.write("x", 1);
    while (socket.bytesAvailable() < 1) loop.exec();
    QObject::disconnect(connection);
    socket.read(1);
}

class EchoClient {
public:
    EchoClient() {
        _socket.connectToHost(QHostAddress::LocalHost, _echo.port());
        _socket.waitForConnected();
        _socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    }
    QTcpSocket& socket() { return _socket; }

private:
    EchoThread _echo;
    QTcpSocket _socket;
};

// The main thread's CPU time in the measured windows and, interleaved with them outside
// the timed part, that of bare loopback round trips: measured side by side, the ratio
// holds while the load of a shared machine changes.
class ClientCpu {
public:
    explicit ClientCpu(benchmark::State& state) : _state(state) {}
    ~ClientCpu() {
        const auto items = static_cast<double>(_state.iterations());
        if (items == 0) return;
        _state.SetItemsProcessed(_state.iterations());
        _state.counters["client_cpu_us"] = benchmark::Counter(_window / items * 1e6);
        _state.counters["loopback_round_trips"] = benchmark::Counter(_window / items / (_trips / _tripCount));
    }

    // Runs `work` inside the measured window and returns what it returns.
    template <class Work>
    auto measure(Work work) {
        const double before = bench::threadCpuSeconds();
        auto result = work();
        _window += bench::threadCpuSeconds() - before;
        baseline();
        return result;
    }

private:
    static constexpr int kTripsPerItem = 4;

    void baseline() {
        _state.PauseTiming();
        roundTrip(_echo.socket());  // not counted: the first trip after the work meets cold caches
        for (int i = 0; i < kTripsPerItem; ++i) {
            const double before = bench::threadCpuSeconds();
            roundTrip(_echo.socket());
            _trips += bench::threadCpuSeconds() - before;
        }
        _tripCount += kTripsPerItem;
        _state.ResumeTiming();
    }

    benchmark::State& _state;
    QCoreApplication& _application = bench::application();  // before the echo's socket
    EchoClient _echo;
    double _window = 0;
    double _trips = 0;
    int _tripCount = 0;
};

struct GuestTokens : ControlPlaneTokens {
    std::optional<std::string> userToken() const override { return std::nullopt; }
    std::optional<std::string> guestToken() const override { return kToken; }
};

// The stand-in on its thread, the deployment settings pointing at it and the guest token
// registered, for one benchmark.
class ControlPlaneFixture {
public:
    ControlPlaneFixture() : _key(std::make_shared<const SignatureKeyPair>()), _standin(_key) {
        bench::application();
        DeploymentSettings settings = DeploymentSettings::current();
        for (ApiRegionSettings& region : settings.regions) region.host = "localhost:" + std::to_string(port());
        settings.controlPlanePublicKeyPem = _key->publicKeyPem().toStdString();
        _previousSettings = DeploymentSettings::install(settings);
    }
    ~ControlPlaneFixture() { DeploymentSettings::install(*_previousSettings); }
    quint16 port() { return _standin.port(); }
    std::string baseUrl() { return "https://localhost:" + std::to_string(port()); }
    const ControlPlaneTokens& tokens() const { return _tokens; }
    const OxTolvar& client() const { return _client; }

private:
    std::shared_ptr<const SignatureKeyPair> _key;
    StandinThread _standin;
    GuestTokens _tokens;
    std::optional<DeploymentSettings> _previousSettings;
    std::shared_ptr<AppStorage> _storage = storage_test::memoryAppStorage();
    HeadlessShell _shell;
    test::UnknownNames _names;
    test::ApiRouting _routing{_storage->network(), _names};
    LoganHttpRecorder _httpLog;
    ControlPlaneContext _context{_tokens, *_storage, nullptr, _shell.ports(), _routing.known, _routing.bypass, _httpLog};
    OxTolvar _client{_context, nullptr};
};

// The baseline against itself: its ratio shows how steady the machine was.
void BM_LoopbackRoundTrip(benchmark::State& state) {
    ClientCpu cpu(state);
    EchoClient echo;
    for (auto _ : state) {
        cpu.measure([&] {
            roundTrip(echo.socket());
            return 0;
        });
    }
}
BENCHMARK(BM_LoopbackRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_TlsHandshake(benchmark::State& state) {
    ControlPlaneFixture fixture;
    ClientCpu cpu(state);
    const QString host = QStringLiteral("localhost");
    for (auto _ : state) {
        const SocketHandle socket = cpu.measure([&] { return bench::wait(connectTls(host, fixture.port(), host).socket); });
        benchmark::DoNotOptimize(socket.get());
    }
}
BENCHMARK(BM_TlsHandshake)->Unit(benchmark::kMillisecond)->UseRealTime();

// The headers every control-plane call signs anew.
void BM_SignedHeaders(benchmark::State& state) {
    ControlPlaneFixture fixture;
    ClientCpu cpu(state);
    for (auto _ : state) benchmark::DoNotOptimize(cpu.measure([&] { return controlPlaneHeaders(fixture.tokens(), false); }));
}
BENCHMARK(BM_SignedHeaders)->Unit(benchmark::kMicrosecond)->UseRealTime();

// What each request costs the client: its headers signed anew, the request sent and the
// reply read. Kept out of line, so that a profiler can count this window alone.
[[gnu::noinline]] HttpResponse signedRequest(HttpClient& client, const ControlPlaneTokens& tokens) {
    client.options.headers = controlPlaneHeaders(tokens, false);
    return bench::wait(client.request(kPath));
}

void checkReply(benchmark::State& state, const HttpResponse& response) {
    if (response.data.value("code", -1) != 0) state.SkipWithError("the server refused the request");
}

// The request on a connection `open` makes outside the measured window, with headers
// signed inside it: headers, request written, reply read and parsed.
template <class Open>
void requestOnOpenConnection(benchmark::State& state, const ControlPlaneFixture& fixture, const std::string& baseUrl,
                             Open open) {
    ClientCpu cpu(state);
    SocketHandle next;
    HttpClient client;
    client.options.baseUrl = baseUrl;
    client.httpClientAdapter->connectionFactory = [&next](const QUrl&, const std::optional<ProxyTarget>&) {
        return ConnectionTask{base::Future<SocketHandle>::value(std::exchange(next, nullptr)), [] {}};
    };
    for (auto _ : state) {
        state.PauseTiming();
        next = bench::wait(open().socket);
        state.ResumeTiming();
        checkReply(state, cpu.measure([&] { return signedRequest(client, fixture.tokens()); }));
    }
}

// Over TLS: the client's own work and the TLS records.
void BM_HttpClientRequestOnOpenConnection(benchmark::State& state) {
    ControlPlaneFixture fixture;
    const QString host = QStringLiteral("localhost");
    requestOnOpenConnection(state, fixture, fixture.baseUrl(), [&] { return connectTls(host, fixture.port(), host); });
}
BENCHMARK(BM_HttpClientRequestOnOpenConnection)->Unit(benchmark::kMillisecond)->UseRealTime();

// Over plain TCP: the client's own work alone.
void BM_HttpClientRequestOnOpenTcp(benchmark::State& state) {
    ControlPlaneFixture fixture;
    PlainHttpThread server;
    const quint16 port = server.port();
    requestOnOpenConnection(state, fixture, "http://localhost:" + std::to_string(port),
                            [port] { return connectTcp(QStringLiteral("localhost"), port); });
}
BENCHMARK(BM_HttpClientRequestOnOpenTcp)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HttpClientRequestOverNewTls(benchmark::State& state) {
    ControlPlaneFixture fixture;
    ClientCpu cpu(state);
    HttpClient client;
    client.options.baseUrl = fixture.baseUrl();
    for (auto _ : state) checkReply(state, cpu.measure([&] { return signedRequest(client, fixture.tokens()); }));
}
BENCHMARK(BM_HttpClientRequestOverNewTls)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ControlPlaneCall(benchmark::State& state) {
    ControlPlaneFixture fixture;
    ClientCpu cpu(state);
    for (auto _ : state) {
        const auto envelope = cpu.measure([&] {
            return bench::wait(fixture.client().send<NetworkScanSimpleInfo>(
                {.path = kPath, .showError = false, .showLoading = false}));
        });
        if (!envelope.successed()) state.SkipWithError(("call failed: " + envelope.msg).c_str());
    }
}
BENCHMARK(BM_ControlPlaneCall)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
