/*
 * Talks to the Windows service control manager to stop and delete services by name, waiting until
 * the manager reports the result. `TunnelServiceControl` opens a service through `ServiceManager`,
 * sends the stop or the deletion, then polls in `PollUntil` against the clock it was given.
 * Refusals come back as error codes, so the caller can let pass those that mean the goal is
 * already reached; other failures are raised.
 */
#include "service_setup/win32/service_control.h"

#include "service_setup/win32/failure.h"
#include "service_setup/win32/paths.h"

namespace lumvale::service_setup {
namespace {

constexpr DWORD kStopAndQueryAccess = SERVICE_STOP | SERVICE_QUERY_STATUS;  // 0x24

// Holds the manager handle beside the service handle. Members are destroyed in reverse order, so
// the service handle closes first.
class SystemOpenedService final : public OpenedService {
public:
    SystemOpenedService(ServiceHandle manager, ServiceHandle service)
        : _manager(std::move(manager)), _service(std::move(service)) {}

    DWORD CurrentState() override { return QueryServiceState(_service).dwCurrentState; }
    DWORD SendStop() override {
        SERVICE_STATUS status{};
        return ControlService(_service.get(), SERVICE_CONTROL_STOP, &status) ? ERROR_SUCCESS : GetLastError();
    }
    DWORD MarkForDeletion() override { return DeleteService(_service.get()) ? ERROR_SUCCESS : GetLastError(); }

private:
    ServiceHandle _manager;
    ServiceHandle _service;
};

}  // namespace

ServiceHandle OpenServiceManager(DWORD access) {
    ServiceHandle manager(OpenSCManagerW(nullptr, SERVICES_ACTIVE_DATABASEW, access));
    if (!manager.valid()) {
        FailWithWin32Error(L"OpenSCManagerW failed", GetLastError());
    }
    return manager;
}

ServiceHandle OpenServiceIfExists(const ServiceHandle& manager, const std::wstring& name, DWORD access) {
    ServiceHandle service(OpenServiceW(manager.get(), name.c_str(), access));
    if (!service.valid()) {
        // Saved before the message is built, since the string allocation could change the thread's
        // last error.
        const DWORD error = GetLastError();
        if (error != ERROR_SERVICE_DOES_NOT_EXIST) {
            FailWithWin32Error(L"OpenServiceW failed for " + name, error);
        }
    }
    return service;
}

SERVICE_STATUS_PROCESS QueryServiceState(const ServiceHandle& service) {
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    if (!QueryServiceStatusEx(service.get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof status,
                              &needed)) {
        FailWithWin32Error(L"QueryServiceStatusEx failed", GetLastError());
    }
    return status;
}

std::wstring BuildServiceBinaryPath(const std::wstring& programPath, const std::wstring& configPath) {
    return L"\"" + GetFullPath(programPath) + L"\" /tunnelservice \"" + GetFullPath(configPath) + L"\"";
}

std::chrono::milliseconds SystemServiceClock::Now() { return std::chrono::milliseconds(GetTickCount64()); }

// `::` reaches the Win32 function; a plain `Sleep` would find this member.
void SystemServiceClock::Sleep(std::chrono::milliseconds duration) { ::Sleep(static_cast<DWORD>(duration.count())); }

std::unique_ptr<OpenedService> SystemServiceManager::Open(const std::wstring& name, DWORD access) {
    ServiceHandle manager = OpenServiceManager(SC_MANAGER_CONNECT);
    ServiceHandle service = OpenServiceIfExists(manager, name, access);
    if (!service.valid()) {
        return nullptr;
    }
    return std::make_unique<SystemOpenedService>(std::move(manager), std::move(service));
}

void TunnelServiceControl::StopTunnelService(const std::wstring& name) {
    const std::unique_ptr<OpenedService> service = _manager.Open(name, kStopAndQueryAccess);
    if (!service) {
        return;
    }
    const DWORD state = service->CurrentState();
    if (state == SERVICE_STOPPED) {
        return;
    }
    // A service already stopping needs no second control, just the wait below.
    if (state != SERVICE_STOP_PENDING) {
        const DWORD refusal = service->SendStop();
        // ERROR_SERVICE_NOT_ACTIVE means the service stopped between the state query and the
        // control, which is the result wanted.
        if (refusal != ERROR_SUCCESS && refusal != ERROR_SERVICE_NOT_ACTIVE) {
            FailWithWin32Error(L"ControlService failed for " + name, refusal);
        }
    }
    PollUntil([&] { return service->CurrentState() == SERVICE_STOPPED; },
              L"Tunnel service did not stop within 20 seconds.");
}

void TunnelServiceControl::DeleteTunnelService(const std::wstring& name) {
    StopTunnelService(name);
    {
        // The block closes this handle before the poll. Windows removes a marked service once its
        // last handle is closed, so keeping it open would make the wait run into its deadline.
        const std::unique_ptr<OpenedService> service = _manager.Open(name, DELETE);
        if (!service) {
            return;
        }
        const DWORD refusal = service->MarkForDeletion();
        if (refusal != ERROR_SUCCESS && refusal != ERROR_SERVICE_MARKED_FOR_DELETE) {
            FailWithWin32Error(L"DeleteService failed for " + name, refusal);
        }
    }
    // The handle of a probe is a temporary that closes at once, so polling does not itself keep
    // the service alive.
    PollUntil([&] { return _manager.Open(name, SERVICE_QUERY_STATUS) == nullptr; },
              L"Service was not deleted within 20 seconds: " + name);
}

void TunnelServiceControl::PollUntil(const std::function<bool()>& done, const std::wstring& timeoutMessage) {
    const std::chrono::milliseconds deadline = _clock.Now() + kDeadline;
    for (;;) {
        // The deadline is tested before `done`. If the checks take no time they fall at 0, 200 and
        // so on up to 19800 ms, 100 in all, and the pass at 20000 ms raises.
        if (_clock.Now() >= deadline) {
            Fail(timeoutMessage);
        }
        if (done()) {
            return;
        }
        _clock.Sleep(kPollInterval);
    }
}

}  // namespace lumvale::service_setup
