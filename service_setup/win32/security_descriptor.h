#pragma once
// Security descriptors and SIDs as the tool holds them: a descriptor that the
// system converted from SDDL, and SIDs as owned byte buffers. Thread rule:
// one thread per object.
#include "service_setup/win32/owners.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace lumvale::service_setup {

using SidBytes = std::vector<BYTE>;

// A descriptor converted from SDDL (revision 1); freed when it goes away.
class SddlDescriptor {
public:
    // Raises `failureMessage` with the system error when the text does not convert.
    SddlDescriptor(const std::wstring& sddl, const std::wstring& failureMessage);
    PSECURITY_DESCRIPTOR get() const { return _memory.get(); }
    // The descriptor's self-relative bytes.
    std::vector<BYTE> bytes() const;

private:
    LocalMemoryHolder _memory;
};

// LocalSystem or built-in Administrators. Raises "CreateWellKnownSid failed".
SidBytes CreateWellKnownSidBytes(WELL_KNOWN_SID_TYPE type);

// A SID given as text. Raises "ConvertStringSidToSidW failed for " and the
// text, or "CopySid failed".
SidBytes SidFromString(const std::wstring& sid);

// Whether the SID is valid and equal to the bytes.
bool SidEquals(PSID sid, const SidBytes& bytes);

// Calls `visit` with each entry of the DACL in order. Raises "GetAce failed".
void ForEachAce(PACL dacl, const std::function<void(const ACE_HEADER* entry)>& visit);

// The SID of an allow or deny entry of any type, or null when it has none.
PSID AceSid(const ACE_HEADER* ace);

}  // namespace lumvale::service_setup
