#pragma once
// Owns a file descriptor and closes it when it goes; -1 owns nothing.
// Thread rule: one owner; a failing close is not reported.
#include <unistd.h>

namespace runner {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : _fd(fd) {}
    ~FileDescriptor() {
        if (_fd >= 0) ::close(_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return _fd; }

private:
    int _fd;
};

}  // namespace runner
