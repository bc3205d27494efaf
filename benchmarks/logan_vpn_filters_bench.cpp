// The cost the tunnel-line filters add to every tunnel line on the UI thread: a
// repeat that is folded (fields extracted, key built, observation updated), a
// line of no family (passed on after the prefix tests), and the observation
// summary over a stream of tunnel lines as a connected tunnel writes them (stage
// polls it counts, handshakes it counts, session lines whose counters it keeps, lines
// it passes on).
#include "app/awg/p2p/p2p_recovery_diagnostics.h"
#include "app/utils/logan/logan_vpn_repetition.h"
#include "app/utils/logan/logan_vpn_summary.h"
#include "benchmarks/bench_support.h"

#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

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

// A connected tunnel's lines over a while, as the runtime writes them: a stage poll (the
// query and its answer) every turn and, between the polls, liveness, handshake, probe and
// verification lines with their own times and counts, and now and then a new session
// announced with its diagnostics fields (which the summary reads for the session's counters).
std::vector<std::string> tunnelLines(int turns) {
    P2PRecoveryDiagnostics diagnostics(base::clock());
    std::string sessionHash;
    std::vector<std::string> lines;
    for (int turn = 0; turn < turns; ++turn) {
        const std::string micros = std::to_string(1765800000000000LL + 1000003LL * turn);
        lines.emplace_back(" Getting stage ");
        lines.emplace_back(" Stage:VpnStage.connected");
        if (turn % 50 == 0) {
            const P2PRecoveryDiagnosticsSnapshot session = diagnostics.beginVpnSession();
            sessionHash = session.vpnSessionHash;
            lines.push_back("P2P diagnostics event=vpnSessionStarted " + session.toLogFields());
            continue;
        }
        switch (turn % 5) {
        case 0:
            lines.push_back("Cloud liveness event=handshakeObserved state=healthy observedAtMicros=" + micros +
                            " outageId=none");
            break;
        case 1:
            lines.push_back("P2P recovery cloudHandshakeObserved=true observedAtMicros=" + micros);
            break;
        case 2:
            lines.push_back("Cloud liveness event=probe attempt=" + std::to_string(1 + turn % 2) +
                            " result=true endpointHash=" + sessionHash.substr(0, 12));
            break;
        case 3:
            lines.push_back("Cloud verification build=offline-wait-fix-v1 recoveryId=none recoveryEpoch=0 sessionHash=" +
                            sessionHash + " configVersion=" + std::to_string(12 + turn / 50) +
                            " platform=windows configurationSource=startup startupOperationId=op-" +
                            std::to_string(turn) + " pendingOperation=none readDurationMs=" +
                            std::to_string(3 + turn % 40) +
                            " readErrorCode=none nativeErrorCode=none probeResult=notAttempted readbackStatus=success"
                            " peerCountMatches=true identityMatches=true endpointMatches=true keepaliveMatches=true"
                            " allowedIpsMatch=true missingRouteCount=0 extraRouteCount=0"
                            " probeSkippedReason=configurationOnly completionReason=verified"
                            " verificationScope=configurationOnly backendPeerCount=1 runtimeReadbackAvailable=true"
                            " runtimeMatches=true freshHandshake=true cloudHandshakeObserved=true"
                            " consecutiveProbeSuccesses=0");
            break;
        default:
            lines.push_back("Cloud liveness state=healthy reason=handshake");
            break;
        }
    }
    return lines;
}

void BM_SummaryOnTunnelLines(benchmark::State& state) {
    bench::application();
    LoganVpnSummary filter(&discard);
    const std::vector<std::string> lines = tunnelLines(500);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(filter.keep(lines[i]));
        i = (i + 1) % lines.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SummaryOnTunnelLines);

}  // namespace
