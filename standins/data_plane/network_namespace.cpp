#include "standins/data_plane/network_namespace.h"

#include "standins/data_plane/child_process.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace lumvale::standin {
namespace {

int openNamespace(const std::string& name) {
    const std::string path = namespacePathOf(name);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    return fd;
}

void enter(int fd, const std::string& what) {
    if (setns(fd, CLONE_NEWNET) != 0) throw std::runtime_error("cannot enter " + what + ": " + std::strerror(errno));
}

int openOwn(const char* what) {
    const int fd = open(what, O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error(std::string("cannot open ") + what + ": " + std::strerror(errno));
    return fd;
}

// Gives the calling thread a mount namespace of its own in which the files of
// /etc/netns/NAME lie over those of /etc, as `ip netns exec` shows them: the
// namespace's resolver configuration in /etc/resolv.conf. Its mounts never
// reach the rest of the machine and end with the last thread inside.
void showFilesOf(const std::string& name) {
    if (unshare(CLONE_NEWNS) != 0) {
        throw std::runtime_error(std::string("cannot unshare mounts: ") + std::strerror(errno));
    }
    if (mount(nullptr, "/", nullptr, MS_SLAVE | MS_REC, nullptr) != 0) {
        throw std::runtime_error(std::string("cannot keep mounts to this thread: ") + std::strerror(errno));
    }
    for (const auto& file : std::filesystem::directory_iterator(filesFolderOf(name))) {
        const std::string over = "/etc/" + file.path().filename().string();
        if (mount(file.path().c_str(), over.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            throw std::runtime_error("cannot show " + file.path().string() + " as " + over + ": " +
                                     std::strerror(errno));
        }
    }
}

}  // namespace

NetworkNamespace::NetworkNamespace(std::string name) : _name(std::move(name)) {
    runChecked({"ip", "netns", "add", _name});
    try {
        ip({"link", "set", "lo", "up"});
        std::filesystem::create_directories(filesFolderOf(_name));
        std::ofstream(resolverFile()) << "nameserver 127.0.0.1\n";
    } catch (...) {
        runCommand({"ip", "netns", "del", _name});
        throw;
    }
}

NetworkNamespace::~NetworkNamespace() {
    if (_kept) return;
    runCommand({"ip", "netns", "del", _name});
    std::error_code ignored;
    std::filesystem::remove_all(filesFolderOf(_name), ignored);
}

std::optional<NamespaceIdentity> identityOf(const std::string& namespaceName) {
    struct stat status {};
    if (stat(namespacePathOf(namespaceName).c_str(), &status) != 0) return std::nullopt;
    return NamespaceIdentity{status.st_dev, status.st_ino};
}

bool runsIn(pid_t pid, const NamespaceIdentity& space) {
    struct stat status {};
    const std::string path = "/proc/" + std::to_string(pid) + "/ns/net";
    return stat(path.c_str(), &status) == 0 && status.st_dev == space.device && status.st_ino == space.inode;
}

std::vector<pid_t> processesIn(const NamespaceIdentity& space) {
    return processesWhere([&space](pid_t pid) { return runsIn(pid, space); });
}

std::optional<std::vector<pid_t>> processesIn(const std::string& namespaceName) {
    const std::optional<NamespaceIdentity> space = identityOf(namespaceName);
    if (!space) return std::nullopt;
    return processesIn(*space);
}

std::string ipIn(const std::string& namespaceName, std::initializer_list<std::string> arguments) {
    std::vector<std::string> command = {"ip", "-n", namespaceName};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return runChecked(command);
}

ScopedNamespaceEntry::ScopedNamespaceEntry(const std::string& name) {
    _previous = openOwn("/proc/thread-self/ns/net");
    try {
        _previousMounts = openOwn("/proc/thread-self/ns/mnt");
        _workingFolder = std::filesystem::current_path();
        enterNamespace(name);
        showFilesOf(name);
    } catch (...) {
        leave();
        throw;
    }
}

ScopedNamespaceEntry::~ScopedNamespaceEntry() { leave(); }

void ScopedNamespaceEntry::leave() {
    if (_previousMounts >= 0) {
        // Threads started inside share this thread's root and working folder,
        // which bars it from another mount namespace: it takes a copy of its own.
        unshare(CLONE_FS);
        setns(_previousMounts, CLONE_NEWNS);
        close(_previousMounts);
    }
    // Joining a mount namespace moves the thread to its root.
    std::error_code ignored;
    if (!_workingFolder.empty()) std::filesystem::current_path(_workingFolder, ignored);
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
