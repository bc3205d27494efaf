// Requests against the control-plane stand-in over TLS on loopback, one new
// connection per request (as every control-plane call opens its own). The
// stand-in runs on its own thread, so the main thread's CPU time is the
// client's own: its connect and TLS handshake, writing, reading and parsing.
// Reports requests per second and the client's CPU time per request, for the
// bare HTTP client and for a whole control-plane call (signature, headers,
// envelope).
#include "benchmarks/bench_support.h"

#include "app/configs/deployment_settings.h"
#include "app/network/_dio/base/http_client.h"
#include "app/network/_dio/lumvale/control_plane_headers.h"
#include "app/network/_dio/lumvale/control_plane_tokens.h"
#include "app/network/ox_tolvar.h"
#include "standins/control_plane/control_plane_standin.h"

#include <QThread>

#include <benchmark/benchmark.h>

#include <future>
#include <memory>
#include <string>

using namespace lumvale;

namespace {

constexpr const char* kToken = "bench-guest-token";

// The stand-in on a thread of its own, serving until destroyed.
class StandinThread : public QThread {
public:
    explicit StandinThread(std::shared_ptr<const SignatureKeyPair> key) : _key(std::move(key)) {
        sharedTestAuthority();  // trusted before any socket exists
        start();
        _port = _ready.get_future().get();
    }
    ~StandinThread() override {
        quit();
        wait();
    }
    quint16 port() const { return _port; }

protected:
    void run() override {
        ControlPlaneStandin standin(sharedTestAuthority(), {.signatureKey = _key});
        standin.acceptGuestToken(kToken);
        standin.script("/inc/m-lumvale/p/bench", ScriptedReply{.info = {{"networkId", "n1"}, {"joined", true}}});
        _ready.set_value(standin.listen());
        exec();
    }

private:
    std::shared_ptr<const SignatureKeyPair> _key;
    std::promise<quint16> _ready;
    quint16 _port = 0;
};

struct GuestTokens : ControlPlaneTokens {
    std::optional<std::string> userToken() const override { return std::nullopt; }
    std::optional<std::string> guestToken() const override { return kToken; }
};

void report(benchmark::State& state, double cpuSeconds) {
    state.SetItemsProcessed(state.iterations());
    state.counters["client_cpu_us_per_request"] =
        benchmark::Counter(cpuSeconds * 1e6 / static_cast<double>(state.iterations()));
}

void BM_HttpClientRequestOverTls(benchmark::State& state) {
    bench::application();
    const auto key = std::make_shared<const SignatureKeyPair>();
    StandinThread standin(key);
    DeploymentSettings settings = DeploymentSettings::current();
    settings.controlPlanePublicKeyPem = key->publicKeyPem().toStdString();
    const DeploymentSettings previous = DeploymentSettings::install(settings);
    GuestTokens tokens;
    const ControlPlaneTokens* previousTokens = ControlPlaneTokens::registerTokens(&tokens);

    HttpClient client;
    client.options.baseUrl = "https://localhost:" + std::to_string(standin.port());
    double cpu = 0;
    for (auto _ : state) {
        client.options.headers = controlPlaneHeaders(false);  // a fresh signature, as every call makes
        const double before = bench::threadCpuSeconds();
        const HttpResponse response = bench::wait(client.request("/inc/m-lumvale/p/bench"));
        cpu += bench::threadCpuSeconds() - before;
        if (response.data.value("code", -1) != 0) state.SkipWithError("the stand-in refused the request");
    }
    report(state, cpu);
    ControlPlaneTokens::registerTokens(previousTokens);
    DeploymentSettings::install(previous);
}
BENCHMARK(BM_HttpClientRequestOverTls)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ControlPlaneCall(benchmark::State& state) {
    bench::application();
    const auto key = std::make_shared<const SignatureKeyPair>();
    StandinThread standin(key);
    DeploymentSettings settings = DeploymentSettings::current();
    for (ApiRegionSettings& region : settings.regions) region.host = "localhost:" + std::to_string(standin.port());
    settings.controlPlanePublicKeyPem = key->publicKeyPem().toStdString();
    const DeploymentSettings previous = DeploymentSettings::install(settings);
    GuestTokens tokens;
    const ControlPlaneTokens* previousTokens = ControlPlaneTokens::registerTokens(&tokens);

    double cpu = 0;
    for (auto _ : state) {
        const double before = bench::threadCpuSeconds();
        const auto envelope = bench::wait(OxTolvar::shared().send<NetworkScanSimpleInfo>(
            {.path = "/inc/m-lumvale/p/bench", .showError = false, .showLoading = false}));
        cpu += bench::threadCpuSeconds() - before;
        if (!envelope.successed()) state.SkipWithError(("call failed: " + envelope.msg).c_str());
    }
    report(state, cpu);
    ControlPlaneTokens::registerTokens(previousTokens);
    DeploymentSettings::install(previous);
}
BENCHMARK(BM_ControlPlaneCall)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
