/*
 * Reads and sets owner and DACL through an open handle; the path serves only for the error text.
 * Reading returns a copy that the caller owns, while applying borrows the caller's descriptor for
 * the length of the call.
 */
#include "service_setup/win32/file_security.h"

#include "service_setup/win32/failure.h"
#include "service_setup/win32/owners.h"

#include <aclapi.h>

namespace lumvale::service_setup {

std::vector<BYTE> SystemFileSecurity::ReadOwnerAndDacl(HANDLE object, const std::wstring& path) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD result = GetSecurityInfo(object, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                         nullptr, nullptr, nullptr, nullptr, &descriptor);
    const LocalMemoryHolder owner(descriptor);
    // The call returns its error code directly, so GetLastError is not used here.
    if (result != ERROR_SUCCESS) {
        FailWithWin32Error(L"GetNamedSecurityInfoW failed for " + path, result);
    }
    // A self-relative descriptor is one block with inner offsets, so a byte copy stays valid
    // without the system's allocation.
    const auto* bytes = static_cast<const BYTE*>(descriptor);
    return std::vector<BYTE>(bytes, bytes + GetSecurityDescriptorLength(descriptor));
}

void SystemFileSecurity::ApplyOwnerAndDacl(HANDLE object, const std::wstring& path, PSECURITY_DESCRIPTOR descriptor) {
    PSID ownerSid = nullptr;
    BOOL defaulted = FALSE;
    BOOL present = FALSE;
    PACL dacl = nullptr;
    // ownerSid and dacl point into descriptor, which must stay alive until SetSecurityInfo
    // returns.
    if (!GetSecurityDescriptorOwner(descriptor, &ownerSid, &defaulted) ||
        !GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted)) {
        FailWithWin32Error(L"SetFileSecurityW failed for " + path, GetLastError());
    }
    const DWORD result =
        SetSecurityInfo(object, SE_FILE_OBJECT,
                        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                        ownerSid, nullptr, dacl, nullptr);
    if (result != ERROR_SUCCESS) {
        FailWithWin32Error(L"SetFileSecurityW failed for " + path, result);
    }
}

}  // namespace lumvale::service_setup
