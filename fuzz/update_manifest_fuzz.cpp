// Arbitrary bytes as the body of an update manifest reply: the body's decoding,
// the reading of the manifest and the selection of a release must neither crash
// nor hang; a reading either gives an outcome or fails with a read error.
#include "app/network/_dio/base/http_response.h"
#include "app/update/update_selection.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace lumvale;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte picks the running build, so that every branch of the walk is reached.
    const std::int64_t runningBuild = static_cast<std::int64_t>(data[0]) - 8;
    HttpHeaders headers;
    headers.set("content-type", "application/json");
    const base::Json body =
        decodeResponseData(headers, std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    if (!body.is_object()) return 0;
    const UpdateSelection selection = UpdateSelection::select(body, runningBuild);
    const bool offered = selection.outcome == UpdateSelection::Outcome::offered;
    if (offered != (selection.entry && selection.platform)) std::abort();
    if ((selection.outcome == UpdateSelection::Outcome::failed) != (selection.readError != nullptr)) std::abort();
    if (offered) (void)selection.platform->toJson().dump();
    return 0;
}
