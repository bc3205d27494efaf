/*
 * Parses the command line, checks the paths and hashes it names, and runs one of three modes:
 * prepare, install or uninstall. `RunSetupTool` builds a `SetupRun`, whose members share the path
 * security, the log and the service control, and turns a raised `Failure` into exit code 1. Within
 * `Run` the order matters: arguments first, then the log, then the checks, and last the work on
 * the services.
 */
#include "service_setup/win32/setup_tool.h"

#include "service_setup/win32/failure.h"
#include "service_setup/win32/file_verification.h"
#include "service_setup/win32/interactive_user.h"
#include "service_setup/win32/paths.h"
#include "service_setup/win32/privileged_paths.h"
#include "service_setup/win32/service_control.h"
#include "service_setup/win32/setup_log.h"
#include "service_setup/win32/text.h"
#include "service_setup/win32/tunnel_service_installation.h"

#include <vector>

namespace lumvale::service_setup {
namespace {

constexpr DWORD kModuleNameCharacters = 32768;

// An empty value counts as missing. `name` must be lower case, as `ParseCommandLine` stores the
// names that way.
std::wstring RequiredOption(const ArgumentMap& arguments, const std::wstring& name) {
    const auto found = arguments.find(name);
    if (found == arguments.end() || found->second.empty()) {
        Fail(L"Missing required argument --" + name);
    }
    return found->second;
}

bool IsHexDigit(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F'); }

void WriteStandardError(const std::wstring& message) {
    const std::string bytes = Utf8FromWide(message + L"\r\n");
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// The services and layers of one run, wired once.
class SetupRun {
public:
    SetupRun(FileSecurity& fileSecurity, ServiceSecurity& serviceSecurity)
        : _paths(fileSecurity), _log(_paths), _control(_serviceManager, _clock),
          _installation(_paths, serviceSecurity, _control, _log) {}

    SetupLog& log() { return _log; }

    void Run(int argc, const wchar_t* const* argv) {
        const ArgumentMap arguments = ParseCommandLine(argc, argv);
        const std::wstring mode = ToLowerCase(RequiredOption(arguments, L"mode"));
        InstallRequest request;
        request.serviceExecutable = GetFullPath(RequiredOption(arguments, L"service-executable"));
        request.installRoot = GetFullPath(RequiredOption(arguments, L"install-root"));
        request.expectedServiceSha256 = RequiredOption(arguments, L"expected-service-sha256");
        request.expectedWintunSha256 = RequiredOption(arguments, L"expected-wintun-sha256");
        request.expectedHelperSha256 = RequiredOption(arguments, L"expected-helper-sha256");
        RequireSha256Argument(request.expectedServiceSha256, L"expected-service-sha256");
        RequireSha256Argument(request.expectedWintunSha256, L"expected-wintun-sha256");
        RequireSha256Argument(request.expectedHelperSha256, L"expected-helper-sha256");
        // Failures above this line reach standard error alone, because the log is not open yet.
        _log.OpenSetupLog(RequiredOption(arguments, L"log-path"));

        // Checks the running program itself against the hash the caller expects.
        RequireSha256Match(GetOwnExecutablePath(), request.expectedHelperSha256);
        RequireStandardInstallRoot(request.installRoot);
        RequirePrivilegedPath(request.installRoot);
        // Before anything is written: a program outside the install root could
        // be replaced by whoever may write its folder, and run as LocalSystem.
        RequireProgramInInstallRoot(request.serviceExecutable, request.installRoot);
        // Tested after the log is open, so the refusal is recorded, but before a service is
        // touched.
        if (mode != L"prepare" && mode != L"install" && mode != L"uninstall") {
            Fail(L"Unsupported mode: " + mode);
        }
        SecureExistingTree(request.installRoot);

        // Resolved in all three modes for the log line; install alone passes it on.
        const InteractiveUser user = ResolveInteractiveUser(_facts, _paths);
        _log.WriteSetupLog(L"Mode=" + mode + L" AppUser=" + user.appUser + L" SID=" + user.sid +
                           L" Config=" + user.configPath);
        if (mode == L"uninstall") {
            RunUninstall();
        } else if (mode == L"prepare") {
            RunPrepare();
        } else {
            _installation.RunInstall(request, user);
        }
        _log.WriteSetupLog(L"Mode=" + mode + L" completed successfully.");
    }

private:
    void SecureExistingTree(const std::wstring& installRoot) {
        // Nothing to secure when the root does not exist yet, as before a first installation.
        if (GetFileAttributesW(installRoot.c_str()) == INVALID_FILE_ATTRIBUTES) {
            return;
        }
        _paths.SecureApplicationTree(installRoot);
        _paths.RequireTrustedExistingPath(installRoot);
        const std::wstring installer = JoinPath(installRoot, L"installer");
        if (GetFileAttributesW(installer.c_str()) != INVALID_FILE_ATTRIBUTES) {
            RequirePrivilegedPath(installer);
            _paths.RequireTrustedExistingPath(installer);
        }
    }

    void DeleteLegacyServices() {
        // An absent service is passed over. Otherwise the stop and the deletion may wait 20 s
        // each, so three services can take about 120 s; a failure raises and leaves the later ones
        // untouched.
        for (const wchar_t* legacy : kLegacyServiceNames) {
            _control.DeleteTunnelService(legacy);
        }
    }

    void RunUninstall() {
        _control.DeleteTunnelService(kTunnelServiceName);
        DeleteLegacyServices();
        _log.WriteSetupLog(L"Per-user LocalAppData cleanup intentionally omitted from the elevated service flow.");
    }

    // Differs from uninstall by keeping the tunnel service registered; the legacy services are
    // still deleted.
    void RunPrepare() {
        _control.StopTunnelService(kTunnelServiceName);
        DeleteLegacyServices();
        _log.WriteSetupLog(L"Prepare: fixed tunnel service stopped and preserved.");
    }

    // Members are initialized in this order, whatever the constructor's list says. `_paths` must
    // come before `_log`, the manager and clock before `_control`, and `_installation` last,
    // because it is built from the others.
    PathSecurity _paths;
    SetupLog _log;
    SystemServiceManager _serviceManager;
    SystemServiceClock _clock;
    SystemSessionFacts _facts;
    TunnelServiceControl _control;
    TunnelServiceInstallation _installation;
};

}  // namespace

ArgumentMap ParseCommandLine(int argc, const wchar_t* const* argv) {
    ArgumentMap arguments;
    // Takes names and values in pairs, from index 1 past the program name. `--mode install
    // --log-path` has argc 4: the second name sits at index 3 with nothing after it and is
    // refused. A repeated name keeps its last value.
    for (int i = 1; i < argc; i += 2) {
        const std::wstring name = argv[i];
        if (name.rfind(L"--", 0) != 0 || i + 1 >= argc) {
            Fail(L"Invalid command line.");
        }
        arguments[ToLowerCase(name.substr(2))] = argv[i + 1];
    }
    return arguments;
}

void RequireSha256Argument(const std::wstring& value, const std::wstring& option) {
    // 64 hex digits are the 32 bytes of a SHA-256; upper and lower case both pass.
    bool valid = value.size() == 64;
    for (const wchar_t c : value) {
        valid = valid && IsHexDigit(c);
    }
    if (!valid) {
        Fail(L"Invalid SHA256 argument --" + option);
    }
}

std::wstring GetOwnExecutablePath() {
    std::vector<wchar_t> buffer(kModuleNameCharacters);
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), kModuleNameCharacters);
    // A return equal to the buffer size means the path was cut short.
    if (length == 0 || length >= kModuleNameCharacters) {
        FailWithWin32Error(L"GetModuleFileNameW failed", GetLastError());
    }
    return GetFullPath(std::wstring(buffer.data(), length));
}

int RunSetupTool(int argc, const wchar_t* const* argv, FileSecurity& fileSecurity, ServiceSecurity& serviceSecurity) {
    // Built outside the `try` so that the log still exists in the handler.
    SetupRun run(fileSecurity, serviceSecurity);
    try {
        run.Run(argc, argv);
        return 0;
    } catch (const Failure& failure) {
        // Does nothing while the log is not open, so the message also goes to standard error.
        run.log().WriteSetupLog(L"ERROR: " + failure.message());
        WriteStandardError(failure.message());
        return 1;
    }
}

}  // namespace lumvale::service_setup
