// The cost the tunnel-line filters add to every tunnel line on the UI thread: a
// repeat that is folded (fields extracted, key built, observation updated), a
// line of no family (passed on after the prefix tests), and the observation
// summary over a stream of tunnel lines as a connected tunnel writes them (stage
// polls it counts, session lines whose counters it keeps, lines it passes on).
#include "app/utils/logan/logan_vpn_repetition.h"
#include "app/utils/logan/logan_vpn_summary.h"
#include "benchmarks/bench_support.h"

#include <benchmark/benchmark.h>

#include <array>
#include <optional>
#include <string>

using namespace lumvale;

namespace {

void discard(const std::string&, const std::optional<std::string>&) {}

void BM_RepetitionFoldsARepeat(benchmark::State& state) {
    bench::application();
    LoganVpnRepetition filter(&discard);
    const std::string line =
        "Cloud liveness event=failure vpnSessionHash=5f1c2a9be0d4 endpointHash=0a1b2c3d4e5f reason=timeout "
        "failures=3 elapsedMs=1200 state=degraded";
    const std::optional<std::string> tag = "p2p_runtime";
    filter.keep(line, tag);
    for (auto _ : state) benchmark::DoNotOptimize(filter.keep(line, tag));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RepetitionFoldsARepeat);

void BM_RepetitionPassesALineOfNoFamily(benchmark::State& state) {
    bench::application();
    LoganVpnRepetition filter(&discard);
    const std::string line = "VPN runtime event=routeApplied configVersion=12 routes=14 durationMs=33";
    const std::optional<std::string> tag = "wireguard_util";
    for (auto _ : state) benchmark::DoNotOptimize(filter.keep(line, tag));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RepetitionPassesALineOfNoFamily);

void BM_SummaryOnTunnelLines(benchmark::State& state) {
    bench::application();
    LoganVpnSummary filter(&discard);
    const std::array<std::string, 12> lines = {
        "Getting stage",
        "Stage:VpnStage.connected",
        "Getting stage",
        "Cloud liveness event=success vpnSessionHash=5f1c2a9be0d4 endpointHash=0a1b2c3d4e5f rttMs=41 "
        "appPacketCount=1204 sessionByteCount=918233",
        "  Getting stage ",
        "P2P recovery cloudHandshakeObserved=true peerHash=47ccf25ec84d8dbc elapsedMs=812",
        "Cloud foreground validation event=ignored reason=recentHandshake ageMs=2300",
        "VPN runtime event=routeApplied configVersion=12 routes=14 durationMs=33",
        "Cloud verification event=completed completionReason=handshake probeResult=reachable elapsedMs=120",
        "P2P outcome success=true route=direct candidate=host rttMs=12",
        "Stage:VpnStage.connected",
        "P2P controller state=cloudActive action=keep reason=directUnavailable",
    };
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(filter.keep(lines[i]));
        i = (i + 1) % lines.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SummaryOnTunnelLines);

}  // namespace
