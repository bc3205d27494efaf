/*
 * Runs one engine process per object and reaches it over a socket whose path comes from the
 * interface name alone, so two live interfaces need different names even in different namespaces.
 * The constructor returns only once that socket accepts a connection, so set and get can follow at
 * once.
 */
#include "standins/data_plane/wireguard_go_interface.h"

#include "standins/data_plane/uapi_client.h"

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace lumvale::standin {

WireGuardGoInterface::WireGuardGoInterface(std::string namespaceName, std::string name, const std::string& logPath)
    : _namespace(std::move(namespaceName)), _name(std::move(name)) {
    _process = std::make_unique<ChildProcess>(
        std::vector<std::string>{"ip", "netns", "exec", _namespace, "wireguard-go", "-f", _name}, logPath);
    // The engine opens its socket moments after it starts; one that has not
    // after this long never will.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!uapiListening(socketPath())) {
        // A child that has already ended fails the wait at once instead of using up the ten
        // seconds.
        if (!_process->running() || std::chrono::steady_clock::now() > limit) {
            _process.reset();
            throw std::runtime_error("wireguard-go did not open " + socketPath() + " (log: " + logPath + ")");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

WireGuardGoInterface::~WireGuardGoInterface() {
    // The process goes first, so the socket file is not taken from a running engine. The
    // error_code form keeps a failed removal from throwing out of the destructor.
    _process.reset();
    std::error_code ignored;
    std::filesystem::remove(socketPath(), ignored);
}

std::string WireGuardGoInterface::socketPath() const { return std::string(kSocketFolder) + "/" + _name + ".sock"; }

int WireGuardGoInterface::set(std::string_view setText) const { return uapiSet(socketPath(), setText); }

std::string WireGuardGoInterface::get() const { return uapiGet(socketPath()); }

}  // namespace lumvale::standin
