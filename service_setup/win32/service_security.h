#pragma once
// The tunnel service's DACL: the narrow `ServiceSecurity` layer that reads and
// sets a service's DACL, the exact DACL the tool gives the tunnel service,
// and the check that a service carries exactly that DACL.
//
// Thread rule: one thread.
#include "service_setup/win32/service_control.h"

#include <windows.h>

#include <string>
#include <vector>

namespace lumvale::service_setup {

class ServiceSecurity {
public:
    virtual ~ServiceSecurity() = default;
    // The service's DACL as a self-relative descriptor (size first, then the
    // data). Raises "QueryServiceObjectSecurity failed".
    virtual std::vector<BYTE> ReadDacl(SC_HANDLE service, const std::wstring& name) = 0;
    // Sets the descriptor's DACL, marked protected or not. `failureMessage`
    // is raised with the system error.
    virtual void ApplyDacl(SC_HANDLE service, const std::wstring& name, PSECURITY_DESCRIPTOR descriptor,
                           bool isProtected, const std::wstring& failureMessage) = 0;
};

class SystemServiceSecurity final : public ServiceSecurity {
public:
    std::vector<BYTE> ReadDacl(SC_HANDLE service, const std::wstring& name) override;
    void ApplyDacl(SC_HANDLE service, const std::wstring& name, PSECURITY_DESCRIPTOR descriptor, bool isProtected,
                   const std::wstring& failureMessage) override;
};

// "D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x34;;;<sid>)"
std::wstring TunnelServiceSddl(const std::wstring& userSid);

void ApplyTunnelServiceAcl(ServiceSecurity& security, const ServiceHandle& service, const std::wstring& userSid);
void VerifyTunnelServiceAcl(ServiceSecurity& security, const ServiceHandle& service, const std::wstring& userSid);

// Sets demand start and the DACL on the registered tunnel service, then
// requires the exact configuration (stopped, the expected binary path) and DACL.
void VerifyInstalledService(ServiceSecurity& security, const std::wstring& programPath, const std::wstring& configPath,
                            const std::wstring& userSid);

// The service's configuration (size first, then the data). Raises "QueryServiceConfigW failed".
std::vector<BYTE> QueryServiceConfiguration(const ServiceHandle& service);

}  // namespace lumvale::service_setup
