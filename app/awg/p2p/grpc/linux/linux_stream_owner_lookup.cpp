/*
 * Names the account behind the client end of a loopback TCP connection by reading the kernel's
 * socket tables as text. The IPv4 table is tried first, then the IPv6 one; a row is chosen by its
 * two ends, and its uid becomes a label and a trust verdict. Text that does not parse counts as no
 * match, so malformed input leads to no owner and not to an error.
 */
#include "app/awg/p2p/grpc/linux/linux_stream_owner_lookup.h"

#include <unistd.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace lumvale {
namespace {

// The pieces point into `line`, so its text must outlive the result.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> result;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        std::size_t end = at;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
        if (end > at) result.push_back(line.substr(at, end - at));
        at = end;
    }
    return result;
}

template <class Number>
std::optional<Number> parseNumber(std::string_view text, int base) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The whole text must be the number: "1F90" in base 16 gives 8080, while "1F90x" stops early
    // and gives none.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The kernel prints each 32-bit word of the address as the number the
// network-order bytes make in host order: copying the number back to memory
// gives the address bytes.
std::optional<std::vector<std::uint8_t>> addressBytes(std::string_view hex) {
    // Eight digits are an IPv4 address, 32 an IPv6 one. On a little-endian machine "0100007F" is
    // stored as 7F 00 00 01, which is 127.0.0.1.
    if (hex.size() != 8 && hex.size() != 32) return std::nullopt;
    std::vector<std::uint8_t> bytes(hex.size() / 2);
    for (std::size_t word = 0; word < hex.size() / 8; ++word) {
        const auto value = parseNumber<std::uint32_t>(hex.substr(word * 8, 8), 16);
        if (!value) return std::nullopt;
        std::memcpy(bytes.data() + word * 4, &*value, 4);
    }
    return bytes;
}

bool isLoopback(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() == 4) return bytes[0] == 127;
    static constexpr std::array<std::uint8_t, 16> kIpv6Loopback{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    // Four-byte input has returned above, so the 16-byte comparison and the indexes below stay in
    // range.
    if (std::equal(bytes.begin(), bytes.end(), kIpv6Loopback.begin())) return true;
    // ::ffff:127.0.0.0/104, a dual-stack socket talking to IPv4 loopback.
    for (int i = 0; i < 10; ++i) {
        if (bytes[i] != 0) return false;
    }
    return bytes[10] == 0xff && bytes[11] == 0xff && bytes[12] == 127;
}

// "ADDRESS:PORT" in the table's hexadecimal form, on loopback at `port`.
bool isLoopbackEnd(std::string_view end, int port) {
    const std::size_t colon = end.find(':');
    if (colon == std::string_view::npos) return false;
    const auto bytes = addressBytes(end.substr(0, colon));
    const auto endPort = parseNumber<int>(end.substr(colon + 1), 16);
    return bytes && endPort && *endPort == port && isLoopback(*bytes);
}

// A file that cannot be opened gives an empty string, which holds no rows.
std::string readFile(const char* path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace

std::optional<uid_t> LinuxStreamOwnerLookup::loopbackSocketUid(std::string_view table, int localPort, int remotePort) {
    std::size_t at = 0;
    while (at < table.size()) {
        std::size_t end = table.find('\n', at);
        if (end == std::string_view::npos) end = table.size();
        // The table's heading row needs no special case: its second word has no colon, so
        // isLoopbackEnd rejects it.
        const std::vector<std::string_view> fields = words(table.substr(at, end - at));
        at = end + 1;
        // sl local_address rem_address st tx:rx tr:when retrnsmt uid ...
        if (fields.size() < 8 || !isLoopbackEnd(fields[1], localPort) || !isLoopbackEnd(fields[2], remotePort)) {
            continue;
        }
        if (const auto uid = parseNumber<uid_t>(fields[7], 10)) return uid;
    }
    return std::nullopt;
}

std::optional<StreamOwner> LinuxStreamOwnerLookup::ownerOf(const LoopbackConnection& connection) const {
    for (const char* path : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        // The client's own row has the client port as its local end. Swapped ports would match the
        // server's accepted socket and answer this process's uid.
        const auto uid = loopbackSocketUid(readFile(path), connection.clientPort, connection.serverPort);
        if (uid) return ownerFor(*uid);
    }
    return std::nullopt;
}

StreamOwner LinuxStreamOwnerLookup::ownerFor(uid_t uid) const {
    const bool trusted = uid == geteuid() || uid == 0 || (_tunnelServiceUid && uid == *_tunnelServiceUid);
    return StreamOwner{"uid " + std::to_string(uid), trusted};
}

}  // namespace lumvale
