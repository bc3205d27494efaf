/*
 * Puts the tunnel service into its expected state and confirms it by reading the settings back.
 * `VerifyInstalledService` opens the service once, sets demand start and the DACL through that
 * handle, then compares the stored configuration, the run state and the DACL with what is
 * expected. The DACL goes through `ServiceSecurity`, while the configuration is changed and
 * queried directly. A mismatch raises and does not undo the settings already made.
 */
#include "service_setup/win32/service_security.h"

#include "service_setup/win32/failure.h"
#include "service_setup/win32/security_descriptor.h"
#include "service_setup/win32/text.h"

namespace lumvale::service_setup {
namespace {

constexpr ACCESS_MASK kGenericAll = 0x10000000;
constexpr ACCESS_MASK kAllServiceRights = 0xF01FF;
// 0x4 + 0x10 + 0x20 = 0x34. The same value stands as text in `TunnelServiceSddl`; change both
// together, or the verification refuses the DACL just applied.
constexpr ACCESS_MASK kUserServiceRights = 0x34;  // query status, start, stop
// WRITE_DAC and READ_CONTROL serve setting and reading the DACL; the service rights serve the
// state query, the start type change and the configuration query.
constexpr DWORD kVerifyAccess = WRITE_DAC | READ_CONTROL | SERVICE_QUERY_STATUS | SERVICE_CHANGE_CONFIG |
                                SERVICE_QUERY_CONFIG;  // 0x60007

}  // namespace

std::vector<BYTE> SystemServiceSecurity::ReadDacl(SC_HANDLE service, const std::wstring&) {
    DWORD needed = 0;
    // Asks for the size with an empty buffer. This call is expected to fail with
    // ERROR_INSUFFICIENT_BUFFER, so the last error is tested instead of its result.
    QueryServiceObjectSecurity(service, DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        FailWithWin32Error(L"QueryServiceObjectSecurity failed", GetLastError());
    }
    std::vector<BYTE> descriptor(needed);
    if (!QueryServiceObjectSecurity(service, DACL_SECURITY_INFORMATION, descriptor.data(), needed, &needed)) {
        FailWithWin32Error(L"QueryServiceObjectSecurity failed", GetLastError());
    }
    return descriptor;
}

void SystemServiceSecurity::ApplyDacl(SC_HANDLE service, const std::wstring&, PSECURITY_DESCRIPTOR descriptor,
                                      bool isProtected, const std::wstring& failureMessage) {
    const SECURITY_INFORMATION information =
        DACL_SECURITY_INFORMATION | (isProtected ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION);
    if (!SetServiceObjectSecurity(service, information, descriptor)) {
        FailWithWin32Error(failureMessage, GetLastError());
    }
}

// `P` protects the DACL from inheritance. LocalSystem (SY) and Administrators (BA) get generic
// all; the user may query, start and stop, but not reconfigure or delete the service.
std::wstring TunnelServiceSddl(const std::wstring& userSid) {
    return L"D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x34;;;" + userSid + L")";
}

void ApplyTunnelServiceAcl(ServiceSecurity& security, const ServiceHandle& service, const std::wstring& userSid) {
    const SddlDescriptor descriptor(TunnelServiceSddl(userSid), L"Unable to create tunnel service DACL");
    security.ApplyDacl(service.get(), kTunnelServiceName, descriptor.get(), true, L"SetServiceObjectSecurity failed");
}

void VerifyTunnelServiceAcl(ServiceSecurity& security, const ServiceHandle& service, const std::wstring& userSid) {
    // `dacl` will point into this buffer, so it must live until the entries have been walked.
    std::vector<BYTE> descriptor = security.ReadDacl(service.get(), kTunnelServiceName);
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    // A null DACL would grant everyone full access, so it is refused here, before `AceCount` is
    // read through the pointer.
    if (!GetSecurityDescriptorDacl(descriptor.data(), &present, &dacl, &defaulted) || !present || dacl == nullptr ||
        dacl->AceCount != 3) {
        Fail(L"Tunnel service DACL must contain exactly three ACEs.");
    }
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (!GetSecurityDescriptorControl(descriptor.data(), &control, &revision) || !(control & SE_DACL_PROTECTED)) {
        Fail(L"Tunnel service DACL is not protected.");
    }
    const SidBytes system = CreateWellKnownSidBytes(WinLocalSystemSid);
    const SidBytes administrators = CreateWellKnownSidBytes(WinBuiltinAdministratorsSid);
    const SidBytes user = SidFromString(userSid);
    bool systemSeen = false;
    bool administratorsSeen = false;
    bool userSeen = false;
    ForEachAce(dacl, [&](const ACE_HEADER* header) {
        // The type is checked before the cast below, which relies on the ACCESS_ALLOWED_ACE
        // layout. Nonzero flags would mark, for example, an inherited entry.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || header->AceFlags != 0) {
            Fail(L"Tunnel service DACL contains an unexpected ACE.");
        }
        const ACCESS_MASK mask = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(header)->Mask;
        const PSID sid = AceSid(header);
        // Windows may store generic all mapped to the specific service rights, so both forms
        // count.
        const bool administrativeMask = mask == kGenericAll || mask == kAllServiceRights;
        if (SidEquals(sid, system) && administrativeMask) {
            systemSeen = true;
        } else if (SidEquals(sid, administrators) && administrativeMask) {
            administratorsSeen = true;
        } else if (SidEquals(sid, user) && mask == kUserServiceRights) {
            userSeen = true;
        } else {
            Fail(L"Tunnel service DACL contains an unexpected identity or mask.");
        }
    });
    // Three accepted entries could still repeat one identity: two for LocalSystem and one for the
    // user pass the count and the loop but leave `administratorsSeen` false.
    if (!systemSeen || !administratorsSeen || !userSeen) {
        Fail(L"Tunnel service DACL is incomplete.");
    }
}

std::vector<BYTE> QueryServiceConfiguration(const ServiceHandle& service) {
    DWORD needed = 0;
    // First call for the size, as in `ReadDacl`. The buffer must also hold the strings the
    // structure points to, so the structure's own size would not do.
    QueryServiceConfigW(service.get(), nullptr, 0, &needed);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        FailWithWin32Error(L"QueryServiceConfigW failed", GetLastError());
    }
    std::vector<BYTE> configuration(needed);
    if (!QueryServiceConfigW(service.get(), reinterpret_cast<QUERY_SERVICE_CONFIGW*>(configuration.data()), needed,
                             &needed)) {
        FailWithWin32Error(L"QueryServiceConfigW failed", GetLastError());
    }
    return configuration;
}

void VerifyInstalledService(ServiceSecurity& security, const std::wstring& programPath, const std::wstring& configPath,
                            const std::wstring& userSid) {
    const ServiceHandle manager = OpenServiceManager(SC_MANAGER_CONNECT);
    const ServiceHandle service = OpenServiceIfExists(manager, kTunnelServiceName, kVerifyAccess);
    if (!service.valid()) {
        Fail(L"Tunnel service was not installed.");
    }
    // SERVICE_NO_CHANGE and the null pointers leave the other settings as they are.
    if (!ChangeServiceConfigW(service.get(), SERVICE_NO_CHANGE, SERVICE_DEMAND_START, SERVICE_NO_CHANGE, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)) {
        FailWithWin32Error(L"ChangeServiceConfigW failed", GetLastError());
    }
    ApplyTunnelServiceAcl(security, service, userSid);

    // Read after the change, so the comparison sees what the manager stored. `lpBinaryPathName`
    // points into `bytes`, which must outlive its use.
    const std::vector<BYTE> bytes = QueryServiceConfiguration(service);
    const auto* configuration = reinterpret_cast<const QUERY_SERVICE_CONFIGW*>(bytes.data());
    const std::wstring binaryPath = configuration->lpBinaryPathName != nullptr ? configuration->lpBinaryPathName : L"";
    const bool exact = configuration->dwStartType == SERVICE_DEMAND_START &&
                       EqualsIgnoringCase(binaryPath, BuildServiceBinaryPath(programPath, configPath)) &&
                       QueryServiceState(service).dwCurrentState == SERVICE_STOPPED;
    if (!exact) {
        Fail(L"Installed tunnel service configuration is not exact.");
    }
    VerifyTunnelServiceAcl(security, service, userSid);
}

}  // namespace lumvale::service_setup
