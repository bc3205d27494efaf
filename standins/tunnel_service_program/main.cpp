// Stand-in for the tunnel service program (a Windows program outside the
// client). "/installtunnelservice <configuration> <sid>" registers the tunnel
// service for that configuration file, demand start and stopped, and exits 0;
// "/tunnelservice <configuration>" runs as that service until it is stopped.
// A refused call of the install command is its exit code: the call's Win32
// error (a start that did not reach running: 1053, or 1062 when it stopped).
//
// A file "tunnel_service_program.behaviour" beside the program changes that,
// one word per line: "exit1" (register nothing, exit 1), "hang" (never
// exit), "other-binary-path" (register another configuration file),
// "leave-running" (start the service after registering it, and exit once it
// runs), "stop-slowly" (report stop-pending for 3 s before stopping). A word
// with "-once" after it ("exit1-once", "hang-once") acts once: the first
// process that acts on it takes it out of the file. "stop-slowly" is the
// service's word and the others are the install command's: each reads only
// its own, so the service never takes one of the install command's. The file
// is read and rewritten under an exclusive lock, so that no two processes
// both take one word.
#include <windows.h>

#include <sstream>
#include <set>
#include <string>

namespace {

constexpr wchar_t kServiceName[] = L"AmneziaWGTunnel$LumvaleMain";

SERVICE_STATUS_HANDLE statusHandle = nullptr;
HANDLE stopRequested = nullptr;

std::wstring OwnPath() {
    wchar_t path[32768];
    const DWORD length = GetModuleFileNameW(nullptr, path, 32768);
    return std::wstring(path, length);
}

// The words among `own` that the file holds; a "-once" one is taken out of it.
std::set<std::string> Behaviours(const std::set<std::string>& own) {
    std::wstring path = OwnPath();
    path = path.substr(0, path.find_last_of(L'\\')) + L"\\tunnel_service_program.behaviour";
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return {};
    }
    OVERLAPPED whole{};
    LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole);  // waits for another's take
    std::string text;
    char buffer[4096];
    for (DWORD read = 0; ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0;) {
        text.append(buffer, read);
    }
    std::set<std::string> words;
    std::string kept;
    bool took = false;
    std::istringstream listed(text);
    const std::string once = "-once";
    for (std::string word; listed >> word;) {
        const bool onlyOnce =
            word.size() > once.size() && word.compare(word.size() - once.size(), once.size(), once) == 0;
        const std::string behaviour = onlyOnce ? word.substr(0, word.size() - once.size()) : word;
        if (own.count(behaviour)) {
            words.insert(behaviour);
            if (onlyOnce) {
                took = true;
                continue;
            }
        }
        kept += word + "\n";
    }
    if (took) {
        DWORD written = 0;
        SetFilePointer(file, 0, nullptr, FILE_BEGIN);
        WriteFile(file, kept.data(), static_cast<DWORD>(kept.size()), &written, nullptr);
        SetEndOfFile(file);
    }
    UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
    CloseHandle(file);
    return words;
}

// ERROR_SUCCESS once the started service left start-pending for running
// (until its ServiceMain reports, it takes no stop control), for at most 20 s.
DWORD AwaitRunning(SC_HANDLE service) {
    const ULONGLONG deadline = GetTickCount64() + 20000;
    for (;;) {
        SERVICE_STATUS status{};
        if (!QueryServiceStatus(service, &status)) {
            return GetLastError();
        }
        if (status.dwCurrentState == SERVICE_RUNNING) {
            return ERROR_SUCCESS;
        }
        if (status.dwCurrentState != SERVICE_START_PENDING) {
            return ERROR_SERVICE_NOT_ACTIVE;
        }
        if (GetTickCount64() >= deadline) {
            return ERROR_SERVICE_REQUEST_TIMEOUT;
        }
        Sleep(10);
    }
}

void Report(DWORD state, DWORD waitHint = 0) {
    SERVICE_STATUS status{};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
    status.dwWaitHint = waitHint;
    SetServiceStatus(statusHandle, &status);
}

DWORD WINAPI Control(DWORD control, DWORD, void*, void*) {
    if (control == SERVICE_CONTROL_STOP) {
        SetEvent(stopRequested);
    }
    return NO_ERROR;
}

void WINAPI ServiceMain(DWORD, wchar_t**) {
    stopRequested = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    statusHandle = RegisterServiceCtrlHandlerExW(kServiceName, Control, nullptr);
    Report(SERVICE_RUNNING);
    WaitForSingleObject(stopRequested, INFINITE);
    if (Behaviours({"stop-slowly"}).count("stop-slowly")) {
        Report(SERVICE_STOP_PENDING, 5000);
        Sleep(3000);
    }
    Report(SERVICE_STOPPED);
}

int Install(const std::wstring& configuration) {
    const std::set<std::string> behaviours = Behaviours({"exit1", "hang", "other-binary-path", "leave-running"});
    if (behaviours.count("hang")) {
        Sleep(INFINITE);
    }
    if (behaviours.count("exit1")) {
        return 1;
    }
    const std::wstring registered = behaviours.count("other-binary-path") ? configuration + L".other" : configuration;
    const std::wstring binaryPath = L"\"" + OwnPath() + L"\" /tunnelservice \"" + registered + L"\"";
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE);
    if (manager == nullptr) {
        return static_cast<int>(GetLastError());
    }
    SC_HANDLE service = CreateServiceW(manager, kServiceName, kServiceName, SERVICE_ALL_ACCESS,
                                       SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                       binaryPath.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
    DWORD result = service != nullptr ? ERROR_SUCCESS : GetLastError();
    if (service != nullptr && behaviours.count("leave-running")) {
        result = StartServiceW(service, 0, nullptr) ? AwaitRunning(service) : GetLastError();
    }
    if (service != nullptr) {
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
    return static_cast<int>(result);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring command = argc > 1 ? argv[1] : L"";
    if (command == L"/installtunnelservice" && argc == 4) {
        return Install(argv[2]);
    }
    if (command == L"/tunnelservice" && argc == 3) {
        SERVICE_TABLE_ENTRYW table[] = {{const_cast<wchar_t*>(kServiceName), ServiceMain}, {nullptr, nullptr}};
        return StartServiceCtrlDispatcherW(table) ? 0 : 1;
    }
    return 64;
}
