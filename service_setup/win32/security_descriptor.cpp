#include "service_setup/win32/security_descriptor.h"

#include "service_setup/win32/failure.h"

#include <sddl.h>

#include <cstddef>

namespace lumvale::service_setup {

SddlDescriptor::SddlDescriptor(const std::wstring& sddl, const std::wstring& failureMessage) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
        FailWithWin32Error(failureMessage, GetLastError());
    }
    _memory.reset(descriptor);
}

std::vector<BYTE> SddlDescriptor::bytes() const {
    const auto* begin = static_cast<const BYTE*>(get());
    return std::vector<BYTE>(begin, begin + GetSecurityDescriptorLength(get()));
}

SidBytes CreateWellKnownSidBytes(WELL_KNOWN_SID_TYPE type) {
    SidBytes sid(SECURITY_MAX_SID_SIZE);
    DWORD size = static_cast<DWORD>(sid.size());
    if (!CreateWellKnownSid(type, nullptr, sid.data(), &size)) {
        FailWithWin32Error(L"CreateWellKnownSid failed", GetLastError());
    }
    sid.resize(size);
    return sid;
}

SidBytes SidFromString(const std::wstring& text) {
    PSID converted = nullptr;
    if (!ConvertStringSidToSidW(text.c_str(), &converted)) {
        FailWithWin32Error(L"ConvertStringSidToSidW failed for " + text, GetLastError());
    }
    const LocalMemoryHolder owner(converted);
    SidBytes sid(GetLengthSid(converted));
    if (!CopySid(static_cast<DWORD>(sid.size()), sid.data(), converted)) {
        FailWithWin32Error(L"CopySid failed", GetLastError());
    }
    return sid;
}

bool SidEquals(PSID sid, const SidBytes& bytes) {
    return sid != nullptr && IsValidSid(sid) && EqualSid(sid, const_cast<BYTE*>(bytes.data()));
}

void ForEachAce(PACL dacl, const std::function<void(const ACE_HEADER* entry)>& visit) {
    for (DWORD index = 0; index < dacl->AceCount; ++index) {
        void* entry = nullptr;
        if (!GetAce(dacl, index, &entry)) {
            FailWithWin32Error(L"GetAce failed", GetLastError());
        }
        visit(static_cast<const ACE_HEADER*>(entry));
    }
}

namespace {

// The SID at `offset` in the entry, or null when it does not lie wholly inside.
PSID SidInside(const ACE_HEADER* ace, size_t offset) {
    const auto* sid = reinterpret_cast<const BYTE*>(ace) + offset;
    constexpr size_t kFixedPart = 8;  // revision, count, authority
    if (offset + kFixedPart > ace->AceSize || offset + kFixedPart + 4u * sid[1] > ace->AceSize) {
        return nullptr;
    }
    return const_cast<BYTE*>(sid);
}

}  // namespace

PSID AceSid(const ACE_HEADER* ace) {
    const auto* base = reinterpret_cast<const BYTE*>(ace);
    switch (ace->AceType) {
    case ACCESS_ALLOWED_ACE_TYPE:
    case ACCESS_DENIED_ACE_TYPE:
    case ACCESS_ALLOWED_CALLBACK_ACE_TYPE:
    case ACCESS_DENIED_CALLBACK_ACE_TYPE:
        return SidInside(ace, offsetof(ACCESS_ALLOWED_ACE, SidStart));
    case ACCESS_ALLOWED_OBJECT_ACE_TYPE:
    case ACCESS_DENIED_OBJECT_ACE_TYPE:
    case ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE:
    case ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE: {
        // The GUIDs before the SID are there only when their flags say so.
        const auto* object = reinterpret_cast<const ACCESS_ALLOWED_OBJECT_ACE*>(ace);
        const BYTE* sid = reinterpret_cast<const BYTE*>(&object->ObjectType);
        if (object->Flags & ACE_OBJECT_TYPE_PRESENT) {
            sid += sizeof(GUID);
        }
        if (object->Flags & ACE_INHERITED_OBJECT_TYPE_PRESENT) {
            sid += sizeof(GUID);
        }
        return SidInside(ace, static_cast<size_t>(sid - base));
    }
    default:
        return nullptr;
    }
}

}  // namespace lumvale::service_setup
