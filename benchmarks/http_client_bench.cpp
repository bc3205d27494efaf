// What a control-plane request costs the client, against the stand-in over TLS on loopback.
// The stand-in and an echo server run on threads of their own, so the main thread's CPU
// time is the client's own work. Besides requests per second every benchmark reports:
//   client_cpu_us        the client's CPU time per request (or per handshake, round trip)
//   loopback_round_trips that time in units of the CPU time of one bare loopback round trip
//                        measured in the same program (a byte written, the echo read back)
// Baselines: a bare TLS handshake and a bare loopback round trip. Requests: on a
// connection opened before the measured window (the client's own work and the TLS
// records only), on a new connection each (as every control-plane call opens its own),
// and a whole control-plane call (the client's HTTP side, signature, headers, envelope).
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

// The client's CPU time of one bare loopback round trip, measured once per program.
double roundTripCpuSeconds() {
    static const double seconds = [] {
        EchoClient echo;
        constexpr int kTrips = 2000;
        for (int i = 0; i < 200; ++i) roundTrip(echo.socket());  // warm up
        const double before = bench::threadCpuSeconds();
        for (int i = 0; i < kTrips; ++i) roundTrip(echo.socket());
        return (bench::threadCpuSeconds() - before) / kTrips;
    }();
    return seconds;
}

void report(benchmark::State& state, double cpuSeconds) {
    const double perItem = cpuSeconds / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations());
    state.counters["client_cpu_us"] = benchmark::Counter(perItem * 1e6);
    state.counters["loopback_round_trips"] = benchmark::Counter(perItem / roundTripCpuSeconds());
}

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
        roundTripCpuSeconds();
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

void BM_LoopbackRoundTrip(benchmark::State& state) {
    bench::application();
    EchoClient echo;
    double cpu = 0;
    for (auto _ : state) {
        const double before = bench::threadCpuSeconds();
        roundTrip(echo.socket());
        cpu += bench::threadCpuSeconds() - before;
    }
    report(state, cpu);
}
BENCHMARK(BM_LoopbackRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_TlsHandshake(benchmark::State& state) {
    ControlPlaneFixture fixture;
    const QString host = QStringLiteral("localhost");
    double cpu = 0;
    for (auto _ : state) {
        const double before = bench::threadCpuSeconds();
        const SocketHandle socket = bench::wait(connectTls(host, fixture.port(), host).socket);
        cpu += bench::threadCpuSeconds() - before;
        benchmark::DoNotOptimize(socket.get());
    }
    report(state, cpu);
}
BENCHMARK(BM_TlsHandshake)->Unit(benchmark::kMillisecond)->UseRealTime();

// The headers every control-plane call signs anew.
void BM_SignedHeaders(benchmark::State& state) {
    ControlPlaneFixture fixture;
    double cpu = 0;
    for (auto _ : state) {
        const double before = bench::threadCpuSeconds();
        benchmark::DoNotOptimize(controlPlaneHeaders(fixture.tokens(), false));
        cpu += bench::threadCpuSeconds() - before;
    }
    report(state, cpu);
}
BENCHMARK(BM_SignedHeaders)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The request on a TLS connection opened outside the measured window: the client's own
// work (headers signed, request written, reply read and parsed) and the TLS records.
void BM_HttpClientRequestOnOpenConnection(benchmark::State& state) {
    ControlPlaneFixture fixture;
    const QString host = QStringLiteral("localhost");
    SocketHandle next;
    HttpClient client;
    client.options.baseUrl = fixture.baseUrl();
    client.httpClientAdapter->connectionFactory = [&next](const QUrl&, const std::optional<ProxyTarget>&) {
        return ConnectionTask{base::Future<SocketHandle>::value(std::exchange(next, nullptr)), [] {}};
    };
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        next = bench::wait(connectTls(host, fixture.port(), host).socket);
        state.ResumeTiming();
        const double before = bench::threadCpuSeconds();
        client.options.headers = controlPlaneHeaders(fixture.tokens(), false);
        const HttpResponse response = bench::wait(client.request(kPath));
        cpu += bench::threadCpuSeconds() - before;
        if (response.data.value("code", -1) != 0) state.SkipWithError("the stand-in refused the request");
    }
    report(state, cpu);
}
BENCHMARK(BM_HttpClientRequestOnOpenConnection)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HttpClientRequestOverNewTls(benchmark::State& state) {
    ControlPlaneFixture fixture;
    HttpClient client;
    client.options.baseUrl = fixture.baseUrl();
    double cpu = 0;
    for (auto _ : state) {
        const double before = bench::threadCpuSeconds();
        client.options.headers = controlPlaneHeaders(fixture.tokens(), false);  // a fresh signature, as every call makes
        const HttpResponse response = bench::wait(client.request(kPath));
        cpu += bench::threadCpuSeconds() - before;
        if (response.data.value("code", -1) != 0) state.SkipWithError("the stand-in refused the request");
    }
    report(state, cpu);
}
BENCHMARK(BM_HttpClientRequestOverNewTls)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ControlPlaneCall(benchmark::State& state) {
    ControlPlaneFixture fixture;
    double cpu = 0;
    for (auto _ : state) {
        const double before = bench::threadCpuSeconds();
        const auto envelope = bench::wait(fixture.client().send<NetworkScanSimpleInfo>(
            {.path = kPath, .showError = false, .showLoading = false}));
        cpu += bench::threadCpuSeconds() - before;
        if (!envelope.successed()) state.SkipWithError(("call failed: " + envelope.msg).c_str());
    }
    report(state, cpu);
}
BENCHMARK(BM_ControlPlaneCall)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
