/*
 * Runs a WireGuard interface inside a network namespace and remembers what it changed there: the
 * routes it added and the former text of the resolver file. start() first stops a running tunnel,
 * then creates and sets up a new interface; apply() and route() change it while it runs, and
 * stop() takes the changes back.
 */
#include "standins/data_plane/client_tunnel.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace lumvale::standin {
namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Truncates the existing file instead of replacing it, so a bind mount of that file shows the new
// text too.
void rewriteInPlace(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::out | std::ios::trunc) << text;
}

}  // namespace

std::unique_ptr<ClientTunnel> ClientTunnel::fromEnvironment() {
    const char* name = std::getenv(kNamespaceVariable);
    if (name == nullptr) return nullptr;
    return std::make_unique<ClientTunnel>(DataPlaneRun::clientSideOf(name));
}

void ClientTunnel::start(std::string_view setText, const TunnelInterfaceSettings& settings) {
    stop();
    // Each start takes the next number, so a restart gets a new interface name and its own log
    // file: with prefix "c" and a count of 3, c3 and then c4.
    const std::string name = _side.interfacePrefix + std::to_string(_started++);
    _interface = std::make_unique<WireGuardGoInterface>(_side.namespaceName, name, _side.logFolder + "/" + name + ".log");
    try {
        if (const int error = _interface->set(setText); error != 0) {
            throw std::runtime_error("the engine refused the start text: errno=" + std::to_string(error));
        }
        for (const std::string& address : settings.addresses) ipIn(_side.namespaceName, {"addr", "add", address, "dev", name});
        if (settings.mtu > 0) ipIn(_side.namespaceName, {"link", "set", name, "mtu", std::to_string(settings.mtu)});
        ipIn(_side.namespaceName, {"link", "set", name, "up"});
        if (!settings.dnsServers.empty()) {
            const std::string path = resolverFileOf(_side.namespaceName);
            // Saved before the file is rewritten, so stop() can restore the text even when a later
            // step fails.
            _savedResolver = readFile(path);
            std::string text;
            for (const std::string& server : settings.dnsServers) text += "nameserver " + server + "\n";
            rewriteInPlace(path, text);
        }
    } catch (...) {
        stop();
        throw;
    }
}

int ClientTunnel::apply(std::string_view setText) {
    if (!_interface) throw std::runtime_error("the client tunnel is not running");
    return _interface->set(setText);
}

std::string ClientTunnel::getText() const {
    if (!_interface) throw std::runtime_error("the client tunnel is not running");
    return _interface->get();
}

void ClientTunnel::route(const std::vector<std::string>& allowedIps) {
    if (!_interface) throw std::runtime_error("the client tunnel is not running");
    const std::set<std::string> wanted(allowedIps.begin(), allowedIps.end());
    // Only the differences are applied: going from {A, B} to {B, C} deletes A, adds C and leaves
    // traffic through B undisturbed. Duplicates in the list collapse in the set.
    for (const std::string& prefix : _routes) {
        if (!wanted.contains(prefix)) ipIn(_side.namespaceName, {"route", "del", prefix, "dev", _interface->name()});
    }
    for (const std::string& prefix : wanted) {
        if (!_routes.contains(prefix)) ipIn(_side.namespaceName, {"route", "replace", prefix, "dev", _interface->name()});
    }
    _routes = wanted;
}

void ClientTunnel::stop() {
    if (!_interface) return;
    if (_savedResolver) rewriteInPlace(resolverFileOf(_side.namespaceName), *_savedResolver);
    _savedResolver.reset();
    _routes.clear();
    // The result is not checked, so stop() carries on when the interface is already gone, as it
    // may be after a failed start. Deleting an interface also removes its routes, which is why the
    // set was simply cleared.
    runCommand({"ip", "-n", _side.namespaceName, "link", "del", _interface->name()});
    _interface.reset();
}

}  // namespace lumvale::standin
