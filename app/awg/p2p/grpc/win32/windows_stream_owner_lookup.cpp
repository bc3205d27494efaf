/*
 * Traces a loopback connection to an account in two steps: the system's TCP tables give the
 * process that owns the client socket, and that process's token gives its user SID. The SID is
 * then compared with this process's own, LocalSystem and the optional service SID. A connection
 * without a matching row yields no owner, while a process that cannot be examined yields an
 * untrusted owner named by its pid. Tables and tokens are read anew on each call, so nothing is
 * shared between threads.
 */
#include "app/awg/p2p/grpc/win32/windows_stream_owner_lookup.h"

// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
#include <sddl.h>
// clang-format on

#include <cstring>
#include <memory>
#include <vector>

namespace lumvale {
namespace {

struct HandleCloser {
    void operator()(HANDLE handle) const {
        if (handle != nullptr) CloseHandle(handle);
    }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

// The table keeps ports in network byte order in the low 16 bits: port 50051 (0xC383) reads as
// 0x83C3 on a little-endian machine until swapped.
int tablePort(DWORD port) { return ntohs(static_cast<u_short>(port)); }

bool isLoopback4(DWORD address) { return (ntohl(address) >> 24) == 127; }

bool isLoopback6(const UCHAR (&address)[16]) {
    static const IN6_ADDR loopback = IN6ADDR_LOOPBACK_INIT;
    if (std::memcmp(address, &loopback, 16) == 0) return true;
    for (int i = 0; i < 10; ++i) {
        if (address[i] != 0) return false;
    }
    return address[10] == 0xff && address[11] == 0xff && address[12] == 127;  // ::ffff:127.0.0.0/104
}

// The whole table of one address family with owning processes, or empty.
std::vector<unsigned char> tcpTable(ULONG family) {
    std::vector<unsigned char> buffer;
    DWORD size = 0;
    // The first pass has no buffer and only learns the size. The table can grow between two calls,
    // so a too small buffer is retried with the newly reported size, up to four calls in total.
    for (int attempt = 0; attempt < 4; ++attempt) {
        buffer.resize(size);
        const DWORD result = GetExtendedTcpTable(buffer.empty() ? nullptr : buffer.data(), &size, FALSE, family,
                                                 TCP_TABLE_OWNER_PID_CONNECTIONS, 0);
        if (result == NO_ERROR) return buffer;
        if (result != ERROR_INSUFFICIENT_BUFFER) break;
    }
    return {};
}

// The user of the process's token, as a copy; none when unreadable.
std::vector<unsigned char> tokenUser(HANDLE process) {
    HANDLE rawToken = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &rawToken)) return {};
    const UniqueHandle token(rawToken);
    DWORD size = 0;
    // This call is expected to fail; it only reports how many bytes the user record needs.
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size == 0) return {};
    std::vector<unsigned char> buffer(size);
    if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return {};
    return buffer;
}

std::string sidText(PSID sid) {
    LPWSTR wide = nullptr;
    if (!ConvertSidToStringSidW(sid, &wide)) return "unknown account";
    std::string text;
    for (const wchar_t* c = wide; *c != L'\0'; ++c) text.push_back(static_cast<char>(*c));  // "S-1-..." is ASCII
    LocalFree(wide);
    return text;
}

}  // namespace

// Both ends of a matching row must be loopback, so a connection with the same port pair on another
// interface is not mistaken for it. The IPv6 table is searched only when the IPv4 one has no
// match, and covers both ::1 and mapped IPv4 addresses.
std::optional<std::uint32_t> WindowsStreamOwnerLookup::loopbackSocketProcess(int localPort, int remotePort) {
    const std::vector<unsigned char> table4 = tcpTable(AF_INET);
    if (!table4.empty()) {
        const auto* rows = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(table4.data());
        for (DWORD i = 0; i < rows->dwNumEntries; ++i) {
            const MIB_TCPROW_OWNER_PID& row = rows->table[i];
            if (tablePort(row.dwLocalPort) == localPort && tablePort(row.dwRemotePort) == remotePort &&
                isLoopback4(row.dwLocalAddr) && isLoopback4(row.dwRemoteAddr)) {
                return row.dwOwningPid;
            }
        }
    }
    const std::vector<unsigned char> table6 = tcpTable(AF_INET6);
    if (!table6.empty()) {
        const auto* rows = reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID*>(table6.data());
        for (DWORD i = 0; i < rows->dwNumEntries; ++i) {
            const MIB_TCP6ROW_OWNER_PID& row = rows->table[i];
            if (tablePort(row.dwLocalPort) == localPort && tablePort(row.dwRemotePort) == remotePort &&
                isLoopback6(row.ucLocalAddr) && isLoopback6(row.ucRemoteAddr)) {
                return row.dwOwningPid;
            }
        }
    }
    return std::nullopt;
}

StreamOwner WindowsStreamOwnerLookup::ownerForProcess(std::uint32_t pid) const {
    const StreamOwner unreadable{"pid " + std::to_string(pid), false};
    // The limited query right is enough to open the token and is granted for more processes than
    // the full one.
    const UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process) return unreadable;
    std::vector<unsigned char> owner = tokenUser(process.get());
    // GetCurrentProcess returns a pseudo handle, which needs no closing.
    std::vector<unsigned char> self = tokenUser(GetCurrentProcess());
    if (owner.empty() || self.empty()) return unreadable;
    // Both SIDs point into the buffers above, which must therefore stay alive and unmoved until
    // the result is built.
    PSID ownerSid = reinterpret_cast<TOKEN_USER*>(owner.data())->User.Sid;
    PSID selfSid = reinterpret_cast<TOKEN_USER*>(self.data())->User.Sid;
    bool trusted = EqualSid(ownerSid, selfSid) || IsWellKnownSid(ownerSid, WinLocalSystemSid);
    if (!trusted && _tunnelServiceSid) {
        PSID serviceSid = nullptr;
        // A service SID text that does not convert leaves the owner untrusted.
        if (ConvertStringSidToSidW(_tunnelServiceSid->c_str(), &serviceSid)) {
            trusted = EqualSid(ownerSid, serviceSid);
            LocalFree(serviceSid);
        }
    }
    return StreamOwner{sidText(ownerSid), trusted};
}

std::optional<StreamOwner> WindowsStreamOwnerLookup::ownerOf(const LoopbackConnection& connection) const {
    // A loopback connection has a row for each end. Passing the client port as the local one
    // selects the connecting process; the other way round would find this server's own socket,
    // whose account is always trusted.
    const std::optional<std::uint32_t> pid = loopbackSocketProcess(connection.clientPort, connection.serverPort);
    if (!pid) return std::nullopt;
    return ownerForProcess(*pid);
}

}  // namespace lumvale
