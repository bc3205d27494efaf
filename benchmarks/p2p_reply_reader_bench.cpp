// The cost per byte of the P2P control connection's receive path when a large
// reply (close to the 1 MiB limit) arrives in small segments: it must stay
// linear, so the cost per byte must not grow with the reply.
#include "app/awg/p2p/p2p_reply_reader.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void BM_LargeReplyInSmallSegments(benchmark::State& state) {
    const auto replyBytes = static_cast<std::size_t>(state.range(0));
    const std::size_t segment = 64;
    std::string reply = "{\"api\":\"/get/network/ack\",\"pad\":\"";
    reply += std::string(replyBytes - reply.size() - 2, 'p');
    reply += "\"}";
    for (auto _ : state) {
        std::size_t delivered = 0;
        lumvale::P2PReplyReader reader([&](base::Json) { ++delivered; }, [](const std::string&) {});
        for (std::size_t at = 0; at < reply.size(); at += segment) {
            reader.feed(std::string_view(reply).substr(at, segment), 1);
        }
        benchmark::DoNotOptimize(delivered);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.size()));
}
BENCHMARK(BM_LargeReplyInSmallSegments)->Arg(16 * 1024)->Arg(256 * 1024)->Arg(1000 * 1024);

}  // namespace
