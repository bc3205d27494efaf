// Arbitrary bytes as the public-address service's reply: the first byte picks the
// status (even: 200, odd: the byte itself), the rest is the body. Reading it must
// never crash; only a 200 reply gives an address, and every refusal is a
// std::runtime_error, which the lookup turns into "no address".
#include "app/network/_models/public_ip_reply.h"
#include "fuzz/fuzz_input.h"

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<fuzz_input::Led> input = fuzz_input::led(data, size);
    if (!input) return 0;
    const lumvale::PlainHttpReply reply{input->codeOr(200), std::string(input->rest)};
    try {
        const std::optional<std::string> address = lumvale::publicIpFromReply(reply);
        if (address && reply.status != 200) std::abort();
    } catch (const std::runtime_error&) {
    }
    return 0;
}
