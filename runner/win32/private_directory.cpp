/*
 * Finds the local application data folder and restricts a directory to SYSTEM, the Administrators
 * group and the process's user. EnsurePrivateDirectory creates the path, builds a DACL around the
 * user's SID, applies it and reads it back; only an exact match counts as success. Failures travel
 * as system error numbers, while small owner types release the token and the descriptors on early
 * returns too. The StoragePlatform at the end adapts these functions to the storage channel's
 * types.
 */
#include "runner/win32/private_directory.h"

#include "runner/storage_lifecycle_channel.h"
#include "runner/win32/utf8.h"

#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include <cstring>
#include <memory>
#include <vector>

namespace runner::win32 {
namespace {

struct LocalFreeDeleter {
    void operator()(void* memory) const { LocalFree(memory); }
};
using LocalDescriptor = std::unique_ptr<void, LocalFreeDeleter>;

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

bool CreatedOrPresent(int result) {
    // Access denied is let through: applying and reading back the DACL decides.
    return result == ERROR_SUCCESS || result == ERROR_ALREADY_EXISTS || result == ERROR_FILE_EXISTS ||
           result == ERROR_ACCESS_DENIED;
}

}  // namespace

std::wstring GetLocalAppDataPath() {
    wchar_t* path = nullptr;
    std::wstring result;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path)) && path != nullptr) result = path;
    // The shell call asks for this free whether it succeeded or not; a null pointer is ignored.
    CoTaskMemFree(path);
    return result;
}

// Sets `error` on failure only and leaves it alone on success, so the caller must clear it
// beforehand to tell the two apart.
std::wstring GetCurrentUserSidString(DWORD& error) {
    HANDLE rawToken = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &rawToken)) {
        error = GetLastError();
        return {};
    }
    const Handle token(rawToken);
    DWORD size = 0;
    // The first query passes no buffer and is meant to fail with ERROR_INSUFFICIENT_BUFFER, which
    // delivers the size needed.
    if (GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size) || GetLastError() != ERROR_INSUFFICIENT_BUFFER ||
        size == 0) {
        error = GetLastError();
        return {};
    }
    // Larger than TOKEN_USER itself, because the SID it points to lies in the same buffer. The
    // buffer must therefore live until the SID has been converted to text.
    std::vector<unsigned char> buffer(size);
    if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) {
        error = GetLastError();
        return {};
    }
    wchar_t* sid = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid, &sid)) {
        error = GetLastError();
        return {};
    }
    std::wstring text = sid;
    LocalFree(sid);
    return text;
}

// "D:P" starts a DACL that takes no entries from the parent folder. Each entry allows (A) full
// file access (FA) and passes on to files and subfolders (OICI): for SYSTEM (SY), the
// Administrators group (BA) and the given SID. Whoever matches none of them gets no access through
// this list.
std::wstring BuildPrivateSddl(const std::wstring& sid) {
    return L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + sid + L")";
}

// The protected flag sits in the descriptor's control bits, not in the ACL, so comparing the bytes
// alone would not show whether inheritance is blocked. Sizes are compared first, which keeps
// memcmp within both lists.
bool DaclMatches(SECURITY_DESCRIPTOR_CONTROL control, const ACL* readBack, const ACL* applied) {
    if ((control & SE_DACL_PROTECTED) == 0 || readBack == nullptr || applied == nullptr) return false;
    return readBack->AclSize == applied->AclSize && std::memcmp(readBack, applied, applied->AclSize) == 0;
}

// `path` must be absolute, as SHCreateDirectoryExW requires. If a later step fails, the directory
// stays in place.
bool EnsurePrivateDirectory(const std::wstring& path, DWORD& error) {
    error = 0;
    // The result is itself the error number; GetLastError is not involved.
    const int created = SHCreateDirectoryExW(nullptr, path.c_str(), nullptr);
    if (!CreatedOrPresent(created)) {
        error = static_cast<DWORD>(created);
        return false;
    }

    error = 0;
    const std::wstring sid = GetCurrentUserSidString(error);
    if (error != 0) return false;

    PSECURITY_DESCRIPTOR rawApplied = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(BuildPrivateSddl(sid).c_str(), SDDL_REVISION_1,
                                                              &rawApplied, nullptr)) {
        error = GetLastError();
        return false;
    }
    // `dacl` will point into this descriptor, so it has to live until the comparison at the end.
    const LocalDescriptor applied(rawApplied);
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    ACL* dacl = nullptr;
    // A missing or null DACL would grant everyone full access, so it is refused here.
    if (!GetSecurityDescriptorDacl(applied.get(), &present, &dacl, &defaulted) || !present || dacl == nullptr) {
        error = ERROR_INVALID_SECURITY_DESCR;
        return false;
    }

    // The PROTECTED flag cuts off inheritance from the parent. Owner, group and audit list are
    // passed as null and stay as they are.
    DWORD result = SetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT,
                                         DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                         nullptr, dacl, nullptr);
    if (result != ERROR_SUCCESS) {
        error = result;
        return false;
    }

    ACL* readBack = nullptr;
    PSECURITY_DESCRIPTOR rawReadBack = nullptr;
    result = GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                   &readBack, nullptr, &rawReadBack);
    if (result != ERROR_SUCCESS) {
        error = result;
        return false;
    }
    // `readBack` points into this block, so only the descriptor is freed.
    const LocalDescriptor readBackDescriptor(rawReadBack);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    // Without readable control bits the value 0 makes DaclMatches fail, so an unknown state is not
    // reported as private.
    if (!GetSecurityDescriptorControl(readBackDescriptor.get(), &control, &revision)) control = 0;
    if (!DaclMatches(control, readBack, dacl)) {
        error = ERROR_INVALID_ACL;
        return false;
    }
    return true;
}

}  // namespace runner::win32

namespace runner {

StoragePlatform NativeStoragePlatform() {
    return StoragePlatform{
        .userDataFolder = [] { return std::filesystem::path(win32::GetLocalAppDataPath()); },
        .ensurePrivateDirectory =
            [](const std::filesystem::path& directory, int& error) {
                DWORD code = 0;
                const bool made = win32::EnsurePrivateDirectory(directory.wstring(), code);
                error = static_cast<int>(code);
                return made;
            },
        .folderNotFoundError = ERROR_PATH_NOT_FOUND,
        .toUtf8 = [](const std::filesystem::path& path) { return win32::WideToUtf8(path.wstring()); },
    };
}

}  // namespace runner
