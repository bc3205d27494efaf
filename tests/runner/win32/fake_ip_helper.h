/*
 * Stands in for the two IP Helper calls that the Windows readers make, and records how they were
 * used. A test adds adapters and addresses, sets the failures it wants, then hands api() to the
 * reader. The structures point at each other as the real ones do, so the fake must outlive both
 * the api() object and any list read through it.
 */
#pragma once
// An IP Helper adapter list for the Windows readers, with scripted failures.
#include "runner/win32/lan_addresses.h"

#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <map>
#include <vector>

namespace runner::win32 {

// An adapter list as IP Helper returns it, with scripted failures.
class FakeIpHelper {
public:
    // The returned reference stays valid as more adapters are added. The two names are stored as
    // pointers without a copy, so callers pass literals or strings that outlive the fake.
    IP_ADAPTER_ADDRESSES& addAdapter(const wchar_t* alias, const wchar_t* description, IF_OPER_STATUS status,
                                     bool hardware, IFTYPE type = IF_TYPE_ETHERNET_CSMACD) {
        IP_ADAPTER_ADDRESSES& adapter = _adapters.emplace_back();
        adapter.IfType = type;
        adapter.Length = sizeof adapter;
        // Identifiers count from 1 in the order of adding; rowErrors and rowQueries use the same
        // numbers.
        adapter.Luid.Value = _adapters.size();
        adapter.FriendlyName = const_cast<wchar_t*>(alias);
        adapter.Description = const_cast<wchar_t*>(description);
        adapter.OperStatus = status;
        _hardware[adapter.Luid.Value] = hardware;
        return adapter;
    }
    void addIpv4(IP_ADAPTER_ADDRESSES& adapter, const char* address, UINT8 prefix) {
        sockaddr_in& socketAddress = _ipv4.emplace_back();
        socketAddress.sin_family = AF_INET;
        inet_pton(AF_INET, address, &socketAddress.sin_addr);
        append(adapter, reinterpret_cast<SOCKADDR*>(&socketAddress), sizeof socketAddress, prefix);
    }
    // The prefix is fixed at 64, so tests can't vary it for IPv6.
    void addIpv6(IP_ADAPTER_ADDRESSES& adapter, const char* address) {
        sockaddr_in6& socketAddress = _ipv6.emplace_back();
        socketAddress.sin6_family = AF_INET6;
        inet_pton(AF_INET6, address, &socketAddress.sin6_addr);
        append(adapter, reinterpret_cast<SOCKADDR*>(&socketAddress), sizeof socketAddress, 64);
    }

    ULONG expectedFamily = AF_INET;
    // Sizes the system reports with ERROR_BUFFER_OVERFLOW, one per call, before it answers.
    std::vector<ULONG> overflowSizes;
    ULONG listError = NO_ERROR;
    // Errors for single row queries, keyed by the adapter's identifier.
    std::map<ULONG64, DWORD> rowErrors;

    // The buffer size passed in each list call, in order, including calls that end in an error.
    std::vector<ULONG> requestedSizes;
    bool everyBufferWasZeroed = true;
    std::vector<ULONG64> rowQueries;

    // Both functions capture this fake by pointer, so settings changed after api() still take
    // effect.
    IpHelper api() {
        return IpHelper{
            .getAdaptersAddresses =
                [this](ULONG family, ULONG flags, IP_ADAPTER_ADDRESSES* buffer, ULONG* size) -> ULONG {
                    EXPECT_EQ(family, expectedFamily);
                    EXPECT_EQ(flags, 0x0Eu);
                    requestedSizes.push_back(*size);
                    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer);
                    // Checked before anything is written. It reads the full *size bytes, so the
                    // caller's buffer must really be that large.
                    everyBufferWasZeroed &= std::all_of(bytes, bytes + *size, [](unsigned char b) { return b == 0; });
                    // Overflows come first, then listError, then the empty list. A test that sets
                    // both overflowSizes and listError sees the error only after the sizes are
                    // used up.
                    if (!overflowSizes.empty()) {
                        *size = overflowSizes.front();
                        overflowSizes.erase(overflowSizes.begin());
                        return ERROR_BUFFER_OVERFLOW;
                    }
                    if (listError != NO_ERROR) return listError;
                    if (_adapters.empty()) return ERROR_NO_DATA;
                    // Must run before the copy below, because the copied head needs its Next
                    // pointer. Only the head goes into the caller's buffer; the other adapters are
                    // reached inside this fake.
                    link();
                    *buffer = _adapters.front();
                    return NO_ERROR;
                },
            .getIfEntry2 =
                [this](MIB_IF_ROW2* row) -> DWORD {
                    // Recorded before the error lookup, so failing queries are counted too.
                    rowQueries.push_back(row->InterfaceLuid.Value);
                    if (const auto error = rowErrors.find(row->InterfaceLuid.Value); error != rowErrors.end()) {
                        return error->second;
                    }
                    row->InterfaceAndOperStatusFlags.HardwareInterface = _hardware[row->InterfaceLuid.Value];
                    return NO_ERROR;
                },
        };
    }

private:
    // Adds the address at the end of the adapter's chain, which keeps the order of adding. The
    // walk holds a pointer to the link itself, so the first address needs no special case.
    void append(IP_ADAPTER_ADDRESSES& adapter, SOCKADDR* address, int length, UINT8 prefix) {
        IP_ADAPTER_UNICAST_ADDRESS& unicast = _unicast.emplace_back();
        unicast.Address.lpSockaddr = address;
        unicast.Address.iSockaddrLength = length;
        unicast.OnLinkPrefixLength = prefix;
        IP_ADAPTER_UNICAST_ADDRESS** next = &adapter.FirstUnicastAddress;
        while (*next != nullptr) next = &(*next)->Next;
        *next = &unicast;
    }
    void link() {
        for (auto it = _adapters.begin(); it != _adapters.end(); ++it) {
            auto next = std::next(it);
            it->Next = next == _adapters.end() ? nullptr : &*next;
        }
    }

    // These are std::list because elements never move when more are added; a vector would leave
    // the stored pointers dangling as it grew.
    std::list<IP_ADAPTER_ADDRESSES> _adapters;
    std::list<IP_ADAPTER_UNICAST_ADDRESS> _unicast;
    std::list<sockaddr_in> _ipv4;
    std::list<sockaddr_in6> _ipv6;
    std::map<ULONG64, bool> _hardware;
};

}  // namespace runner::win32
