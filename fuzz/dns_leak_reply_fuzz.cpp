// Arbitrary bytes as the DNS-leak test service's token and result replies:
// reading them gives a value or a clear error, never a crash, and whatever is
// accepted keeps the readers' promises.
#include "app/network/_models/model_json.h"
#include "app/pages/connection/dns_leak_test/models/dns_leak_models.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const base::Json body = base::Json::parse(data, data + size, nullptr, false);
    if (body.is_discarded()) return 0;
    try {
        const auto token = lumvale::DnsLeakTokenResponse::fromJson(body);
        if (!body.contains("probes") && token.probes != lumvale::DnsLeakTokenResponse::kDefaultProbes) std::abort();
    } catch (const lumvale::JsonTypeError&) {
    }
    try {
        const auto result = lumvale::DnsLeakResultResponse::fromJson(body);
        const auto found = body.find("found");
        if (result.found && !(found->is_boolean() && found->get<bool>())) std::abort();
        const base::Json* resolvers = body.is_object() ? lumvale::model_json::present(body, "resolvers") : nullptr;
        if (result.resolvers.size() > (resolvers ? resolvers->size() : 0)) std::abort();
    } catch (const lumvale::JsonTypeError&) {
    }
    return 0;
}
