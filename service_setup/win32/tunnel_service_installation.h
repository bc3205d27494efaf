#pragma once
// The install mode: the payload's sums and signature, the install tree's
// security, the legacy clean-up, the configuration folder, and a tunnel
// service made exact for the payload and the user. A prior registration that
// was trusted is restored when the new one fails.
//
// The payload files are held open as `VerifiedFile`s from their first check
// to the end of the run, so the file registered and run is the one checked.
//
// Thread rule: one thread. Not guaranteed: a failed run keeps what earlier
// steps applied (security, a stopped or deleted service).
#include "service_setup/win32/failure.h"
#include "service_setup/win32/file_verification.h"
#include "service_setup/win32/interactive_user.h"
#include "service_setup/win32/privileged_paths.h"
#include "service_setup/win32/service_control.h"
#include "service_setup/win32/service_installer.h"
#include "service_setup/win32/service_security.h"
#include "service_setup/win32/setup_log.h"

#include <optional>
#include <string>
#include <vector>

namespace lumvale::service_setup {

// A registration of the tunnel service as it was before the run.
struct PriorService {
    std::wstring binaryPath;
    DWORD startType = 0;
    std::vector<BYTE> securityDescriptor;  // self-relative, with the DACL
};

std::optional<PriorService> SnapshotExistingService(ServiceSecurity& security, const std::wstring& name);

struct ServiceBinaryPaths {
    std::wstring programPath;
    std::wstring configPath;
};

// The program and configuration paths of "\"<program>\" /tunnelservice \"<configuration>\"".
std::optional<ServiceBinaryPaths> ParseServiceBinaryPath(const std::wstring& binaryPath);

// The run's values of the install mode.
struct InstallRequest {
    std::wstring serviceExecutable;
    std::wstring installRoot;
    std::wstring expectedServiceSha256;
    std::wstring expectedWintunSha256;
    std::wstring expectedHelperSha256;
};

class TunnelServiceInstallation {
public:
    TunnelServiceInstallation(PathSecurity& paths, ServiceSecurity& serviceSecurity, TunnelServiceControl& control,
                              SetupLog& log, ProcessWait wait = WaitForProcess)
        : _paths(paths), _serviceSecurity(serviceSecurity), _control(control), _log(log), _wait(std::move(wait)) {}

    void RunInstall(const InstallRequest& request, const InteractiveUser& user);

    // Keeps a registration that already matches, else replaces it; on a
    // failed registration restores the prior one when it was trusted.
    void EnsureTunnelService(const VerifiedFile& program, const std::wstring& configPath, const std::wstring& userSid,
                             const std::wstring& expectedServiceSha256);

private:
    struct TrustedPrior;
    std::optional<TrustedPrior> TrustPriorService(const PriorService& snapshot, const std::wstring& expectedSha256);
    [[noreturn]] void RestorePriorService(const std::optional<TrustedPrior>& trusted, const std::wstring& userSid,
                                          const Failure& failure);

    PathSecurity& _paths;
    ServiceSecurity& _serviceSecurity;
    TunnelServiceControl& _control;
    SetupLog& _log;
    ProcessWait _wait;
};

}  // namespace lumvale::service_setup
