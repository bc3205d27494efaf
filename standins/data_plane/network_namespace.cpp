#include "standins/data_plane/network_namespace.h"

#include "standins/data_plane/child_process.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace lumvale::standin {
namespace {

int openNamespace(const std::string& name) {
    const std::string path = "/run/netns/" + name;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    return fd;
}

void enter(int fd, const std::string& what) {
    if (setns(fd, CLONE_NEWNET) != 0) throw std::runtime_error("cannot enter " + what + ": " + std::strerror(errno));
}

}  // namespace

NetworkNamespace::NetworkNamespace(std::string name) : _name(std::move(name)) {
    runChecked({"ip", "netns", "add", _name});
    try {
        ip({"link", "set", "lo", "up"});
        std::filesystem::create_directories("/etc/netns/" + _name);
        std::ofstream(resolverFile()) << "nameserver 127.0.0.1\n";
    } catch (...) {
        runCommand({"ip", "netns", "del", _name});
        throw;
    }
}

NetworkNamespace::~NetworkNamespace() {
    runCommand({"ip", "netns", "del", _name});
    std::error_code ignored;
    std::filesystem::remove_all("/etc/netns/" + _name, ignored);
}

std::optional<std::vector<pid_t>> processesIn(const std::string& namespaceName) {
    const CommandResult listed = runCommand({"ip", "netns", "pids", namespaceName});
    if (listed.exitCode != 0) return std::nullopt;
    std::istringstream text(listed.output);
    std::vector<pid_t> pids;
    for (pid_t pid = 0; text >> pid;) pids.push_back(pid);
    return pids;
}

std::string ipIn(const std::string& namespaceName, std::initializer_list<std::string> arguments) {
    std::vector<std::string> command = {"ip", "-n", namespaceName};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return runChecked(command);
}

ScopedNamespaceEntry::ScopedNamespaceEntry(const std::string& name) {
    _previous = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (_previous < 0) throw std::runtime_error("cannot open this thread's namespace");
    const int fd = openNamespace(name);
    try {
        enter(fd, name);
    } catch (...) {
        close(fd);
        close(_previous);
        throw;
    }
    close(fd);
}

ScopedNamespaceEntry::~ScopedNamespaceEntry() {
    setns(_previous, CLONE_NEWNET);
    close(_previous);
}

void enterNamespace(const std::string& name) {
    const int fd = openNamespace(name);
    try {
        enter(fd, name);
    } catch (...) {
        close(fd);
        throw;
    }
    close(fd);
}

}  // namespace lumvale::standin
