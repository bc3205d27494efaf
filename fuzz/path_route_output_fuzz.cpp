// Arbitrary bytes as what PowerShell printed for the path diagnostics' route script
// (plain text, so it runs here too): the first byte picks the exit code (0 when even),
// the rest is the standard output. Reading it must never crash; it fails only with the
// route-read failure or a JSON error, and what it keeps for the log is a JSON array of
// at most 40 records holding only the known fields: short tokens, numbers, a flag and
// hashes, never an address or a name as printed.
#include "app/tool/encoded_power_shell.h"
#include "app/tool/windows_route_records.h"
#include "base/json.h"
#include "fuzz/fuzz_input.h"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

namespace {

void checkRecords(const std::string& kept) {
    static const std::set<std::string> kNumbers = {"ifIndex", "routeMetric", "interfaceMetric", "prefixLength"};
    static const std::set<std::string> kHashes = {"destinationHash", "sourceHash", "nextHopHash",
                                                  "prefixHash",      "dnsHash",    "aliasHash"};
    const base::Json records = base::Json::parse(kept);
    if (!records.is_array() || records.size() > 40) std::abort();
    for (const base::Json& record : records) {
        if (!record.is_object()) std::abort();
        for (const auto& [key, value] : record.items()) {
            const bool fits = ((key == "role" || key == "status") && value.is_string() &&
                               lumvale::isRouteToken(value.get<std::string>(), 32)) ||
                              (kNumbers.contains(key) && value.is_number()) ||
                              (key == "tunnelLike" && value.is_boolean()) ||
                              (kHashes.contains(key) && value.is_string() && value.get<std::string>().size() <= 12);
            if (!fits) std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<fuzz_input::Led> input = fuzz_input::led(data, size);
    if (!input) return 0;
    const lumvale::ProcessOutput output{input->codeOr(0), std::string(input->rest), {}};
    try {
        checkRecords(lumvale::sanitizeRouteRecords(lumvale::powerShellOutputText(output)));
    } catch (const lumvale::WindowsRouteReadFailure&) {
    } catch (const nlohmann::json::exception&) {
    }
    return 0;
}
