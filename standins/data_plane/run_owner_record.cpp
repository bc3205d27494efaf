#include "standins/data_plane/run_owner_record.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "standins/data_plane/child_process.h"

#include <cerrno>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>

namespace lumvale::standin {
namespace {

// The line that tells a record its owner holds locked from one of an older build.
constexpr const char* kLockedLine = "locked";

}  // namespace

OwnerRecord::OwnerRecord(const std::filesystem::path& path)
    : _fd(open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600)) {
    if (_fd < 0) throw std::runtime_error("cannot make " + path.string() + ": " + std::strerror(errno));
    // A look may hold the lock for a moment before the pid is written; it lets go at once.
    const std::string pid = std::to_string(getpid()) + "\n" + kLockedLine + "\n";
    if (flock(_fd, LOCK_EX) != 0 || write(_fd, pid.data(), pid.size()) != static_cast<ssize_t>(pid.size())) {
        const std::string error = std::strerror(errno);
        close(_fd);
        throw std::runtime_error("cannot write " + path.string() + ": " + error);
    }
}

OwnerRecord::~OwnerRecord() { close(_fd); }

OwnerLook::OwnerLook(const std::filesystem::path& path) : _fd(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (_fd < 0) return;
    if (flock(_fd, LOCK_EX | LOCK_NB) != 0) {
        _owner = Owner::live;
    } else {
        char text[64] = {};
        const ssize_t size = read(_fd, text, sizeof text - 1);
        std::istringstream lines(std::string(text, size > 0 ? static_cast<std::size_t>(size) : 0));
        pid_t pid = 0;
        std::string locked;
        if (!(lines >> pid)) {
            // Made, not yet locked by its maker.
            _owner = Owner::live;
        } else if (!(lines >> locked) || locked != kLockedLine) {
            _owner = processRunning(pid) ? Owner::live : Owner::gone;
        } else {
            _owner = Owner::gone;
        }
        if (_owner == Owner::gone) return;
    }
    close(_fd);
    _fd = -1;
}

OwnerLook::~OwnerLook() {
    if (_fd >= 0) close(_fd);
}

}  // namespace lumvale::standin
