#pragma once
// The tunnel service as the tool controls it through the service control
// manager: opening, stopping and deleting with bounded waits that poll the
// manager, and the expected binary path. The waits read time and sleep
// through `ServiceClock`, and reach services through `ServiceManager`, so
// their deadlines can be driven without waiting.
//
// Thread rule: one thread. Not guaranteed: the tunnel plug-in may start the
// service again at any time; nothing here locks the manager.
#include "service_setup/win32/owners.h"

#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace lumvale::service_setup {

inline constexpr wchar_t kTunnelServiceName[] = L"AmneziaWGTunnel$LumvaleMain";
// Services of earlier products, deleted in every mode, in this order.
inline constexpr const wchar_t* kLegacyServiceNames[] = {L"BrovinWg", L"Brovin-service", L"TolvarWg"};

struct ServiceHandleTraits {
    using Value = SC_HANDLE;
    static SC_HANDLE Empty() { return nullptr; }
    static void Release(SC_HANDLE handle) { CloseServiceHandle(handle); }
};

// Owner of a service-manager or service handle.
using ServiceHandle = Owned<ServiceHandleTraits>;

// Raises "OpenSCManagerW failed".
ServiceHandle OpenServiceManager(DWORD access);
// Empty when the service does not exist; raises "OpenServiceW failed for ".
ServiceHandle OpenServiceIfExists(const ServiceHandle& manager, const std::wstring& name, DWORD access);
// Raises "QueryServiceStatusEx failed".
SERVICE_STATUS_PROCESS QueryServiceState(const ServiceHandle& service);

// "\"<full program path>\" /tunnelservice \"<full configuration path>\""
std::wstring BuildServiceBinaryPath(const std::wstring& programPath, const std::wstring& configPath);

// Monotonic time and sleeping, for the bounded waits.
class ServiceClock {
public:
    virtual ~ServiceClock() = default;
    virtual std::chrono::milliseconds Now() = 0;
    virtual void Sleep(std::chrono::milliseconds duration) = 0;
};

class SystemServiceClock final : public ServiceClock {
public:
    std::chrono::milliseconds Now() override;
    void Sleep(std::chrono::milliseconds duration) override;
};

// A service held open, as the stop and delete waits use it.
class OpenedService {
public:
    virtual ~OpenedService() = default;
    // Raises "QueryServiceStatusEx failed".
    virtual DWORD CurrentState() = 0;
    // ERROR_SUCCESS, or the error with which the control was refused.
    virtual DWORD SendStop() = 0;
    // ERROR_SUCCESS, or the error with which the deletion was refused.
    virtual DWORD MarkForDeletion() = 0;
};

class ServiceManager {
public:
    virtual ~ServiceManager() = default;
    // The service opened with `access`, or null when it does not exist.
    virtual std::unique_ptr<OpenedService> Open(const std::wstring& name, DWORD access) = 0;
};

class SystemServiceManager final : public ServiceManager {
public:
    std::unique_ptr<OpenedService> Open(const std::wstring& name, DWORD access) override;
};

class TunnelServiceControl {
public:
    static constexpr std::chrono::milliseconds kDeadline{20000};
    static constexpr std::chrono::milliseconds kPollInterval{200};

    TunnelServiceControl(ServiceManager& manager, ServiceClock& clock) : _manager(manager), _clock(clock) {}

    // Stops the service and waits until it is stopped; an absent or stopped
    // service is left alone.
    void StopTunnelService(const std::wstring& name);
    // Stops the service, marks it for deletion and waits until it is gone.
    void DeleteTunnelService(const std::wstring& name);

private:
    // Checks `done` every 200 ms until it holds; raises `timeoutMessage`
    // once 20 s of the clock have passed.
    void PollUntil(const std::function<bool()>& done, const std::wstring& timeoutMessage);

    ServiceManager& _manager;
    ServiceClock& _clock;
};

}  // namespace lumvale::service_setup
