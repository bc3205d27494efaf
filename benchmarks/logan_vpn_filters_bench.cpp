// The cost the tunnel-line filters add to every tunnel line on the UI thread: a
// repeat that is folded (fields extracted, key built, observation updated), a
// line of no family (passed on after the prefix tests), and a stage poll that the
// observation summary counts.
#include "app/utils/logan/logan_vpn_repetition.h"
#include "app/utils/logan/logan_vpn_summary.h"
#include "benchmarks/bench_support.h"

#include <benchmark/benchmark.h>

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
}
BENCHMARK(BM_RepetitionFoldsARepeat);

void BM_RepetitionPassesALineOfNoFamily(benchmark::State& state) {
    bench::application();
    LoganVpnRepetition filter(&discard);
    const std::string line = "VPN runtime event=routeApplied configVersion=12 routes=14 durationMs=33";
    const std::optional<std::string> tag = "wireguard_util";
    for (auto _ : state) benchmark::DoNotOptimize(filter.keep(line, tag));
}
BENCHMARK(BM_RepetitionPassesALineOfNoFamily);

void BM_SummaryCountsAStagePoll(benchmark::State& state) {
    bench::application();
    LoganVpnSummary filter(&discard);
    for (auto _ : state) benchmark::DoNotOptimize(filter.keep("Getting stage"));
}
BENCHMARK(BM_SummaryCountsAStagePoll);

}  // namespace
