/*
 * Checks the payload, secures the install tree and then makes the tunnel service match both
 * payload and user. The checks come before the first change to the system, and the service is
 * touched last. An existing registration is read into memory, stopped and compared; one that
 * differs is judged for trust and deleted before the new one is made. If registering or verifying
 * then fails, control passes to the rollback, which does not return: it ends by throwing either
 * the first failure or a message that joins both.
 */
#include "service_setup/win32/tunnel_service_installation.h"

#include "service_setup/win32/failure.h"
#include "service_setup/win32/paths.h"
#include "service_setup/win32/text.h"

namespace lumvale::service_setup {
namespace {

constexpr wchar_t kSeparator[] = L"\" /tunnelservice \"";
// The characters of `kSeparator` without its terminating zero: quote, space, the 14 of
// /tunnelservice, space, quote. The two must change together, since the parser adds this length to
// find the configuration path.
constexpr size_t kSeparatorLength = 18;
// Read rights only: READ_CONTROL is what lets the DACL be read through the same handle as the
// configuration.
constexpr DWORD kSnapshotAccess = READ_CONTROL | SERVICE_QUERY_STATUS | SERVICE_QUERY_CONFIG;  // 0x20005
// The rollback's rights: SERVICE_CHANGE_CONFIG for the start type and WRITE_DAC for the
// descriptor.
constexpr DWORD kRestoreAccess = WRITE_DAC | SERVICE_QUERY_STATUS | SERVICE_CHANGE_CONFIG;     // 0x40006
constexpr const wchar_t* kInstallerScripts[] = {L"windows_owned_service_setup.ps1",
                                                 L"windows_owned_service_common.ps1"};

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A path taken from a registry text is used only when it is already a full
// drive path that cannot add arguments to a command line.
void RequireFullDrivePath(const std::wstring& path) {
    // The length is tested first so that the three indexes exist. A share path such as
    // \\host\dir\a.exe fails here, because its second character is not a colon.
    const bool drivePath = path.size() >= 3 && path[1] == L':' && path[2] == L'\\' &&
                           ((path[0] >= L'a' && path[0] <= L'z') || (path[0] >= L'A' && path[0] <= L'Z'));
    // A quote would end the quoted argument early when the path goes back into a service command
    // line. The last test refuses a path that `GetFullPath` would change by more than the case of
    // A to Z.
    if (!drivePath || path.find(L'"') != std::wstring::npos || !EqualsIgnoringCase(GetFullPath(path), path)) {
        Fail(L"Refusing non-drive path: " + path);
    }
}

}  // namespace

std::optional<PriorService> SnapshotExistingService(ServiceSecurity& security, const std::wstring& name) {
    const ServiceHandle manager = OpenServiceManager(SC_MANAGER_CONNECT);
    const ServiceHandle service = OpenServiceIfExists(manager, name, kSnapshotAccess);
    if (!service.valid()) {
        return std::nullopt;
    }
    const std::vector<BYTE> bytes = QueryServiceConfiguration(service);
    // The strings of this structure point into `bytes`, so the buffer must outlive every read
    // through it; the assignment to `prior.binaryPath` makes a copy of its own.
    const auto* configuration = reinterpret_cast<const QUERY_SERVICE_CONFIGW*>(bytes.data());
    PriorService prior;
    prior.binaryPath = configuration->lpBinaryPathName != nullptr ? configuration->lpBinaryPathName : L"";
    prior.startType = configuration->dwStartType;
    prior.securityDescriptor = security.ReadDacl(service.get(), name);
    return prior;
}

std::optional<ServiceBinaryPaths> ParseServiceBinaryPath(const std::wstring& binaryPath) {
    // The length test also rejects an empty text before `front` and `back` are called on it.
    if (binaryPath.size() <= kSeparatorLength || binaryPath.front() != L'"' || binaryPath.back() != L'"') {
        return std::nullopt;
    }
    // The search starts after the opening quote. In "C:\a.exe" /tunnelservice "C:\b.conf" the
    // separator is found at 9, so the program is the 8 characters from 1, and the configuration
    // starts at 9 + 18 = 27 and runs 9 characters to the closing quote at 36.
    const size_t separator = binaryPath.find(kSeparator, 1);
    if (separator == std::wstring::npos) {
        return std::nullopt;
    }
    const size_t configStart = separator + kSeparatorLength;
    ServiceBinaryPaths paths;
    paths.programPath = binaryPath.substr(1, separator - 1);
    // When the separator's own last quote ends the text, `configStart` equals the size and the
    // subtraction would wrap around; the test gives an empty path instead, which
    // `RequireFullDrivePath` later refuses.
    paths.configPath = configStart < binaryPath.size() - 1
                           ? binaryPath.substr(configStart, binaryPath.size() - 1 - configStart)
                           : L"";
    return paths;
}

// All that a rollback needs once the old registration is gone: the start type and DACL, the
// configuration path and the open program file.
struct TunnelServiceInstallation::TrustedPrior {
    PriorService snapshot;
    ServiceBinaryPaths paths;
    VerifiedFile program;  // held from its hash to its re-registration
};

// A prior registration is trusted only if its program has the sum expected of the new payload, so
// a service running a different build is not restored. The path checks come before the file is
// opened.
std::optional<TunnelServiceInstallation::TrustedPrior> TunnelServiceInstallation::TrustPriorService(
    const PriorService& snapshot, const std::wstring& expectedSha256) {
    const std::optional<ServiceBinaryPaths> parsed = ParseServiceBinaryPath(snapshot.binaryPath);
    if (!parsed) {
        return std::nullopt;
    }
    // Any refusal only leaves the prior registration untrusted; it is not reported.
    try {
        RequireFullDrivePath(parsed->programPath);
        RequireFullDrivePath(parsed->configPath);
        _paths.RequireTrustedExistingPath(RequireProgramInStandardInstallRoot(parsed->programPath));
        VerifiedFile program(parsed->programPath);
        program.RequireSha256Match(expectedSha256);
        // The open file moves into the result, so the handle that was hashed is the one the
        // rollback later registers from.
        return TrustedPrior{snapshot, *parsed, std::move(program)};
    } catch (const Failure&) {
        return std::nullopt;
    }
}

void TunnelServiceInstallation::EnsureTunnelService(const VerifiedFile& program, const std::wstring& configPath,
                                                    const std::wstring& userSid,
                                                    const std::wstring& expectedServiceSha256) {
    const std::optional<PriorService> snapshot = SnapshotExistingService(_serviceSecurity, kTunnelServiceName);
    std::optional<TrustedPrior> trusted;
    if (snapshot) {
        // Stopping comes before the comparison, so a registration that already matches is stopped
        // as well.
        _control.StopTunnelService(kTunnelServiceName);
        if (EqualsIgnoringCase(snapshot->binaryPath, BuildServiceBinaryPath(program.path(), configPath))) {
            // This check stands outside the try block below: its failure goes straight to the
            // caller, and the matching registration is neither deleted nor rolled back.
            VerifyInstalledService(_serviceSecurity, program.path(), configPath, userSid);
            _log.WriteSetupLog(L"Ensure: existing service already matches the trusted payload.");
            return;
        }
        trusted = TrustPriorService(*snapshot, expectedServiceSha256);
        _control.DeleteTunnelService(kTunnelServiceName);
    }
    // Verification shares the try block with the installer, so a service that registers but does
    // not verify is rolled back too.
    try {
        RunServiceInstaller(program, configPath, userSid, _wait);
        VerifyInstalledService(_serviceSecurity, program.path(), configPath, userSid);
    } catch (const Failure& failure) {
        RestorePriorService(trusted, userSid, failure);
    }
    _log.WriteSetupLog(L"Ensure: tunnel service registered and verified.");
}

void TunnelServiceInstallation::RestorePriorService(const std::optional<TrustedPrior>& trusted,
                                                    const std::wstring& userSid, const Failure& failure) {
    try {
        // Clears whatever the failed attempt registered, also when there is no trusted prior to
        // put back.
        _control.DeleteTunnelService(kTunnelServiceName);
        if (trusted) {
            RunServiceInstaller(trusted->program, trusted->paths.configPath, userSid, _wait);
            const ServiceHandle manager = OpenServiceManager(SC_MANAGER_CONNECT);
            const ServiceHandle service = OpenServiceIfExists(manager, kTunnelServiceName, kRestoreAccess);
            if (!service.valid()) {
                Fail(L"Unable to restore prior service.");
            }
            // SERVICE_NO_CHANGE and the null arguments keep the other settings as the installer
            // has just made them; only the start type is written.
            if (!ChangeServiceConfigW(service.get(), SERVICE_NO_CHANGE, trusted->snapshot.startType, SERVICE_NO_CHANGE,
                                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)) {
                FailWithWin32Error(L"Unable to restore prior service start type", GetLastError());
            }
            // A copy, because the calls below take a writable pointer and `trusted` is const.
            std::vector<BYTE> descriptor = trusted->snapshot.securityDescriptor;
            SECURITY_DESCRIPTOR_CONTROL control = 0;
            DWORD revision = 0;
            if (descriptor.empty() || !GetSecurityDescriptorControl(descriptor.data(), &control, &revision)) {
                FailWithWin32Error(L"Unable to inspect prior service DACL", GetLastError());
            }
            _serviceSecurity.ApplyDacl(service.get(), kTunnelServiceName, descriptor.data(),
                                       (control & SE_DACL_PROTECTED) != 0, L"Unable to restore prior service DACL");
            _log.WriteSetupLog(L"Ensure: trusted prior service restored after failure.");
        }
    } catch (const Failure& rollback) {
        Fail(failure.message() + L" Trusted service rollback also failed: " + rollback.message());
    }
    // Reached after a successful rollback too: the run still fails, with the error that started
    // it.
    throw failure;
}

void TunnelServiceInstallation::RunInstall(const InstallRequest& request, const InteractiveUser& user) {
    const std::wstring wintunPath = JoinPath(request.installRoot, L"wintun.dll");
    const std::wstring helperCopyPath = JoinPath(request.installRoot, L"lumvale_service_setup.exe");
    // These objects live to the end of the method, so the files stay open through the registration
    // below.
    const VerifiedFile serviceProgram(request.serviceExecutable);
    serviceProgram.RequireSha256Match(request.expectedServiceSha256);
    const VerifiedFile wintun(wintunPath);
    wintun.RequireSha256Match(request.expectedWintunSha256);
    const VerifiedFile helperCopy(helperCopyPath);
    helperCopy.RequireSha256Match(request.expectedHelperSha256);
    wintun.VerifyWintunSignature();

    const std::wstring installerFolder = JoinPath(request.installRoot, L"installer");
    _paths.ApplyApplicationTreeAcl(request.installRoot, true);
    _paths.ApplyApplicationTreeAcl(installerFolder, true);
    std::vector<std::wstring> files{request.serviceExecutable, wintunPath, helperCopyPath};
    for (const wchar_t* script : kInstallerScripts) {
        files.push_back(JoinPath(installerFolder, script));
    }
    for (const std::wstring& file : files) {
        // The installer scripts may be absent; a missing file is skipped rather than failing the
        // run.
        if (Exists(file)) {
            _paths.ApplyApplicationTreeAcl(file, false);
        }
    }
    // Hashed again through the same handles: the content cannot have changed.
    serviceProgram.RequireSha256Match(request.expectedServiceSha256);
    wintun.RequireSha256Match(request.expectedWintunSha256);

    for (const wchar_t* legacy : kLegacyServiceNames) {
        _control.DeleteTunnelService(legacy);
    }
    // The folder must be ready before the registration, whose command line names a file in it.
    _paths.CreatePrivilegedDirectory(ParentPath(user.configPath));
    EnsureTunnelService(serviceProgram, user.configPath, user.sid, request.expectedServiceSha256);
}

}  // namespace lumvale::service_setup
