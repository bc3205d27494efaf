#include "standins/data_plane/run_owner_record.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>

namespace lumvale::standin {
namespace {

// The line by which a record says that its owner holds it locked.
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
    const bool held = flock(_fd, LOCK_EX | LOCK_NB) != 0;
    char text[64] = {};
    const ssize_t size = read(_fd, text, sizeof text - 1);
    std::istringstream lines(std::string(text, size > 0 ? static_cast<std::size_t>(size) : 0));
    std::string locked;
    if (!(lines >> _pid)) _pid = 0;
    // Free, and made by this build's owner: the owner is gone. Not yet written (being made), or of another form: live.
    _owner = !held && _pid > 0 && lines >> locked && locked == kLockedLine ? Owner::gone : Owner::live;
    if (_owner == Owner::gone) return;
    close(_fd);
    _fd = -1;
}

OwnerLook::~OwnerLook() {
    if (_fd >= 0) close(_fd);
}

}  // namespace lumvale::standin
