// Stand-in for the tunnel service program (a Windows program outside the
// client). "/installtunnelservice <configuration> <sid>" registers the tunnel
// service for that configuration file, demand start and stopped, and exits 0;
// "/tunnelservice <configuration>" runs as that service until it is stopped.
//
// A file "tunnel_service_program.behaviour" beside the program changes that,
// one word per line: "exit1" (register nothing, exit 1), "hang" (never
// exit), "other-binary-path" (register another configuration file),
// "leave-running" (start the service after registering it), "stop-slowly"
// (report stop-pending for 3 s before stopping). A word with "-once" after it
// ("exit1-once", "hang-once") acts once and is then taken out of the file.
#include <windows.h>

#include <fstream>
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

std::set<std::string> Behaviours() {
    std::wstring path = OwnPath();
    path = path.substr(0, path.find_last_of(L'\\')) + L"\\tunnel_service_program.behaviour";
    std::set<std::string> words;
    std::string kept;
    bool usedOnce = false;
    {
        std::ifstream file(path.c_str());
        const std::string once = "-once";
        for (std::string word; file >> word;) {
            if (word.size() > once.size() && word.compare(word.size() - once.size(), once.size(), once) == 0) {
                words.insert(word.substr(0, word.size() - once.size()));
                usedOnce = true;
            } else {
                words.insert(word);
                kept += word + "\n";
            }
        }
    }
    if (usedOnce) {
        std::ofstream(path.c_str(), std::ios::trunc) << kept;
    }
    return words;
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
    if (Behaviours().count("stop-slowly")) {
        Report(SERVICE_STOP_PENDING, 5000);
        Sleep(3000);
    }
    Report(SERVICE_STOPPED);
}

int Install(const std::wstring& configuration) {
    const std::set<std::string> behaviours = Behaviours();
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
        return 2;
    }
    SC_HANDLE service = CreateServiceW(manager, kServiceName, kServiceName, SERVICE_ALL_ACCESS,
                                       SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                       binaryPath.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
    int result = service != nullptr ? 0 : 3;
    if (service != nullptr && behaviours.count("leave-running") && !StartServiceW(service, 0, nullptr)) {
        result = 4;
    }
    if (service != nullptr) {
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
    return result;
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
