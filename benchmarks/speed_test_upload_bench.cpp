// The speed test's upload for its full window, over loopback and through the
// real tunnel of the data plane, side by side in one run: the device's
// reported rate for each, so the tunnel's cost shows as their ratio. The
// tunnel case needs root (namespaces, /dev/net/tun) and says so when it
// cannot run.
#include "app/pages/connection/speed_test/speed_test_service.h"
#include "bench_support.h"
#include "standins/data_plane/data_plane_stand.h"
#include "standins/gateway_device/device_log_standin.h"

#include <benchmark/benchmark.h>

#include <QHostAddress>


namespace {

using lumvale::standins::UploadScript;

// The device answers after its own window or once the whole announced body is
// in, whichever comes first, and reports the time its bytes took.
UploadScript windowOrWholeBody() {
    UploadScript script;
    script.answerAfterBytes = lumvale::SpeedTestSettings{}.targetBytes;
    return script;
}

void BM_SpeedTestUpload(benchmark::State& state) {
    bench::application();
    const bool throughTunnel = state.range(0) == 1;
    for (auto _ : state) {
        lumvale::SpeedTestResult result;
        if (throughTunnel) {
            if (const auto missing = lumvale::standin::dataPlaneUnavailable()) {
                state.SkipWithError(missing->c_str());
                return;
            }
            lumvale::standin::DataPlaneStand stand;
            stand.setUp();
            stand.startEngine(stand.startText());
            const QHostAddress target(QString::fromLatin1(lumvale::standin::DevicePeer::kTunnelAddress));
            stand.device->services([&](lumvale::standin::DevicePeer::Services& services) {
                services.log.setUploadScript(target, windowOrWholeBody());
            });
            lumvale::SpeedTestService service;
            base::Future<lumvale::SpeedTestResult> run;
            {
                lumvale::standin::ScopedNamespaceEntry inClient(stand.run->client().name());
                run = service.run(*service.resolveUri(lumvale::standin::DevicePeer::kTunnelAddress), {}, {}, {});
            }
            result = bench::wait(run);
            stand.tearDown();
        } else {
            const std::string address = "127.0.77.1";
            lumvale::standins::DeviceLogStandin device;
            device.listen(QHostAddress(QString::fromStdString(address)), {});
            device.setUploadScript(QHostAddress(QString::fromStdString(address)), windowOrWholeBody());
            lumvale::SpeedTestService service;
            result = bench::wait(service.run(*service.resolveUri(address), {}, {}, {}));
        }
        state.counters["device_Mbps"] = result.mbps;
        state.counters["device_MB"] = static_cast<double>(result.receivedBytes) / 1e6;
    }
}
BENCHMARK(BM_SpeedTestUpload)->ArgName("tunnel")->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
