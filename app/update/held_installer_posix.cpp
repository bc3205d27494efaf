/*
 * Opens an installer once on POSIX, checks it through the descriptor and serves reads and the
 * SHA-256 from that same descriptor. The constructor records the device and inode numbers, which
 * removeName later compares with whatever the name leads to by then. Native owns the descriptor
 * and closes it, also when the constructor throws after the open.
 */
#include "app/update/held_installer.h"

#include "app/utils/text_util.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumvale {

namespace {

std::string osError(const std::string& what, const std::filesystem::path& path) {
    return what + " " + path.string() + ": " + std::strerror(errno);
}

}  // namespace

struct HeldInstaller::Native {
    // -1 means not opened; 0 is a valid descriptor, hence the >= 0 test in the destructor.
    int descriptor = -1;
    dev_t device = 0;
    ino_t inode = 0;
    ~Native() {
        if (descriptor >= 0) ::close(descriptor);
    }
};

// The checks follow the open and ask the descriptor, not the name, so the file examined is the one
// later read. O_NONBLOCK lets the open return for a FIFO without a writer, which the regular-file
// check then refuses.
HeldInstaller::HeldInstaller(std::filesystem::path path) : _path(std::move(path)), _native(std::make_unique<Native>()) {
    // O_NOFOLLOW: a link at the name fails here (ELOOP) instead of being opened.
    _native->descriptor = ::open(_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (_native->descriptor < 0) {
        if (errno == ELOOP) throw HeldInstallerError("The installer " + _path.string() + " is a link");
        throw HeldInstallerError(osError("Cannot open the installer", _path));
    }
    struct stat info {};
    if (::fstat(_native->descriptor, &info) != 0) throw HeldInstallerError(osError("Cannot inspect the installer", _path));
    if (!S_ISREG(info.st_mode)) throw HeldInstallerError("The installer " + _path.string() + " is not a regular file");
    // A count of 0, left when the name is removed after the open, is refused here too.
    if (info.st_nlink != 1) throw HeldInstallerError("The installer " + _path.string() + " has more than one name");
    if (info.st_uid != ::geteuid()) {
        throw HeldInstallerError("The installer " + _path.string() + " belongs to another user");
    }
    _native->device = info.st_dev;
    _native->inode = info.st_ino;
    _size = static_cast<std::int64_t>(info.st_size);
}

HeldInstaller::~HeldInstaller() = default;

std::string HeldInstaller::read(std::int64_t offset, std::size_t length) const {
    std::string bytes(length, '\0');
    std::size_t got = 0;
    while (got < length) {
        // pread takes its own offset and leaves the descriptor's position alone, so reads do not
        // depend on each other. It may return less than asked, hence the loop.
        const ssize_t n = ::pread(_native->descriptor, bytes.data() + got, length - got,
                                  static_cast<off_t>(offset + static_cast<std::int64_t>(got)));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw HeldInstallerError(osError("Cannot read the installer", _path));
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    // Cuts off the unused zero bytes: 100 bytes asked at offset 950 of a 1000-byte file give 50.
    bytes.resize(got);
    return bytes;
}

std::string HeldInstaller::sha256Hex() const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        throw HeldInstallerError("Cannot hash the installer " + _path.string());
    }
    readAll([&](std::string_view bytes) { EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()); });
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    return text_util::lowerHex(std::string_view(reinterpret_cast<const char*>(digest), length));
}

void HeldInstaller::removeName() const {
    struct stat info {};
    // lstat looks at the name itself, so a link put there later is compared as a link and not as
    // its target.
    if (::lstat(_path.c_str(), &info) != 0) return;
    if (info.st_dev != _native->device || info.st_ino != _native->inode) return;
    // ENOENT means the name vanished since the lstat, which is the result wanted anyway.
    if (::unlink(_path.c_str()) != 0 && errno != ENOENT) {
        throw HeldInstallerError(osError("Cannot delete the installer", _path));
    }
}

std::intptr_t HeldInstaller::nativeHandle() const { return _native->descriptor; }

}  // namespace lumvale
