#include "service_setup/win32/privileged_paths.h"

#include "service_setup/win32/failure.h"
#include "service_setup/win32/owners.h"
#include "service_setup/win32/paths.h"
#include "service_setup/win32/security_descriptor.h"
#include "service_setup/win32/text.h"

#include <winternl.h>

namespace lumvale::service_setup {
namespace {

constexpr wchar_t kStandardRootTail[] = L":\\program files\\lumvale";
constexpr size_t kStandardRootLength = 24;
constexpr ACCESS_MASK kGenericAll = 0x10000000;

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool IsAllowEntry(BYTE type) {
    return type == ACCESS_ALLOWED_ACE_TYPE || type == ACCESS_ALLOWED_CALLBACK_ACE_TYPE ||
           type == ACCESS_ALLOWED_OBJECT_ACE_TYPE || type == ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE ||
           type == ACCESS_ALLOWED_COMPOUND_ACE_TYPE;
}

BY_HANDLE_FILE_INFORMATION InformationOf(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION information{};
    GetFileInformationByHandle(handle, &information);
    return information;
}

void RefuseReparsePoint(HANDLE handle, const std::wstring& path) {
    if (InformationOf(handle).dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        Fail(L"Refusing reparse point in privileged path: " + path);
    }
}

// Opens a file or folder itself, never what a reparse point names, and
// refuses the handle when it is a reparse point. `failureMessage` gets the
// path and the error when it cannot be opened.
FileHandle OpenWithoutFollowing(const std::wstring& path, ACCESS_MASK access, const std::wstring& failureMessage) {
    FileHandle handle(CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                  nullptr));
    if (!handle.valid()) {
        FailWithWin32Error(failureMessage + path, GetLastError());
    }
    RefuseReparsePoint(handle.get(), path);
    return handle;
}

// Opens the folder `name` inside the open folder `parent`, creating it when
// it is missing, without following a reparse point. Null with `status` set
// when it cannot be opened or created.
KernelHandle OpenOrCreateChildFolder(HANDLE parent, const std::wstring& name, NTSTATUS& status) {
    UNICODE_STRING unicodeName;
    unicodeName.Buffer = const_cast<wchar_t*>(name.c_str());
    unicodeName.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    unicodeName.MaximumLength = unicodeName.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &unicodeName, OBJ_CASE_INSENSITIVE, parent, nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE child = nullptr;
    status = NtCreateFile(&child, FILE_TRAVERSE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                          &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN_IF,
                          FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT, nullptr, 0);
    return KernelHandle(NT_SUCCESS(status) ? child : nullptr);
}

bool IsStandardInstallRoot(const std::wstring& path) {
    const std::wstring lowered = ToLowerCase(GetFullPath(path));
    return lowered.size() == kStandardRootLength && lowered[0] >= L'a' && lowered[0] <= L'z' &&
           lowered.compare(1, std::wstring::npos, kStandardRootTail) == 0;
}

[[noreturn]] void RefuseServiceProgram(const std::wstring& program) {
    Fail(L"Refusing service executable outside the install root: " + GetFullPath(program));
}

}  // namespace

void RequireStandardInstallRoot(const std::wstring& path) {
    if (!IsStandardInstallRoot(path)) {
        Fail(L"Refusing non-standard privileged install root: " + path);
    }
}

std::wstring RequireProgramInStandardInstallRoot(const std::wstring& program) {
    const std::wstring folder = ParentPath(GetFullPath(program));
    if (!IsStandardInstallRoot(folder)) {
        RefuseServiceProgram(program);
    }
    RequirePrivilegedPath(folder);
    return folder;
}

void RequireProgramInInstallRoot(const std::wstring& program, const std::wstring& installRoot) {
    if (!EqualsIgnoringCase(ParentPath(GetFullPath(program)), GetFullPath(installRoot))) {
        RefuseServiceProgram(program);
    }
    RequireProgramInStandardInstallRoot(program);
}

void RequirePrivilegedPath(const std::wstring& path) {
    const std::wstring full = GetFullPath(path);
    if (full.size() < 3 || full[1] != L':') {
        Fail(L"Refusing non-drive path: " + full);
    }
    for (size_t i = 3; i <= full.size(); ++i) {
        if (i != full.size() && !IsSeparator(full[i])) {
            continue;
        }
        const std::wstring prefix = full.substr(0, i);
        const DWORD attributes = GetFileAttributesW(prefix.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
                return;  // Nothing below a missing folder can be a reparse point yet.
            }
            FailWithWin32Error(L"GetFileAttributesW failed for " + prefix, error);
        }
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            Fail(L"Refusing reparse point in privileged path: " + prefix);
        }
    }
}

void RequireRegularFile(const std::wstring& path) {
    RequirePrivilegedPath(path);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
        Fail(L"Expected a regular file: " + path);
    }
}

std::wstring ApplicationTreeSddl(bool isFolder) {
    const std::wstring flags = isFolder ? L"OICI" : L"";
    return L"O:BAG:SYD:P(A;" + flags + L";FA;;;SY)(A;" + flags + L";FA;;;BA)(A;" + flags + L";0x1200A9;;;BU)";
}

std::wstring ProgramDataSddl(bool isFolder) {
    const std::wstring flags = isFolder ? L"OICI" : L"";
    return L"O:BAG:SYD:P(A;" + flags + L";FA;;;SY)(A;" + flags + L";FA;;;BA)";
}

std::vector<BYTE> PathSecurity::GetPathSecurity(const std::wstring& path) {
    const FileHandle handle = OpenWithoutFollowing(path, READ_CONTROL, L"GetNamedSecurityInfoW failed for ");
    return _security.ReadOwnerAndDacl(handle.get(), path);
}

void PathSecurity::RequireTrustedExistingPath(const std::wstring& path) {
    const SidBytes system = CreateWellKnownSidBytes(WinLocalSystemSid);
    const SidBytes administrators = CreateWellKnownSidBytes(WinBuiltinAdministratorsSid);
    std::vector<BYTE> descriptor = GetPathSecurity(path);

    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    GetSecurityDescriptorOwner(descriptor.data(), &owner, &defaulted);
    if (!SidEquals(owner, system) && !SidEquals(owner, administrators)) {
        Fail(L"Unsafe owner on existing Lumvale path: " + path);
    }
    BOOL present = FALSE;
    PACL dacl = nullptr;
    if (!GetSecurityDescriptorDacl(descriptor.data(), &present, &dacl, &defaulted) || !present || dacl == nullptr) {
        Fail(L"Missing DACL on existing Lumvale path: " + path);
    }

    bool systemHasFullControl = false;
    bool administratorsHaveFullControl = false;
    ForEachAce(dacl, [&](const ACE_HEADER* header) {
        if (!IsAllowEntry(header->AceType)) {
            return;
        }
        // Conditional and object allow entries grant rights too: they may
        // not hand out an unsafe right, but only a plain one counts as the
        // full control that SY and BA need.
        const ACCESS_MASK mask = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(header)->Mask;
        const PSID sid = AceSid(header);
        const bool plain = header->AceType == ACCESS_ALLOWED_ACE_TYPE;
        const bool fullControl = (mask & kFullFileAccess) == kFullFileAccess || (mask & kGenericAll) != 0;
        if (SidEquals(sid, system)) {
            if (plain) {
                systemHasFullControl = fullControl;
            }
        } else if (SidEquals(sid, administrators)) {
            if (plain) {
                administratorsHaveFullControl = fullControl;
            }
        } else if (mask & kUnsafeFileRights) {
            Fail(L"Unsafe writable ACE on existing Lumvale path: " + path);
        }
    });
    if (!systemHasFullControl || !administratorsHaveFullControl) {
        Fail(L"Existing Lumvale path lacks trusted administrator ACLs: " + path);
    }
}

void PathSecurity::ApplySecurityDescriptor(const std::wstring& path, const std::wstring& sddl, bool singleLink) {
    const SddlDescriptor descriptor(sddl, L"ConvertStringSecurityDescriptorToSecurityDescriptorW failed");
    const FileHandle handle =
        OpenWithoutFollowing(path, READ_CONTROL | WRITE_DAC | WRITE_OWNER, L"SetFileSecurityW failed for ");
    if (singleLink && InformationOf(handle.get()).nNumberOfLinks > 1) {
        Fail(L"Refusing hard-linked file in privileged path: " + path);
    }
    _security.ApplyOwnerAndDacl(handle.get(), path, descriptor.get());
}

void PathSecurity::ApplyApplicationTreeAcl(const std::wstring& path, bool isFolder) {
    RequirePrivilegedPath(path);
    ApplySecurityDescriptor(path, ApplicationTreeSddl(isFolder));
}

void PathSecurity::ApplyProgramDataAcl(const std::wstring& path, bool isFolder) {
    ApplySecurityDescriptor(path, ProgramDataSddl(isFolder), !isFolder);
}

void PathSecurity::SecureApplicationTree(const std::wstring& path) {
    RequirePrivilegedPath(path);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        FailWithWin32Error(L"GetFileAttributesW failed for " + path, GetLastError());
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        Fail(L"Refusing reparse point in privileged application tree: " + path);
    }
    const bool isFolder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    ApplyApplicationTreeAcl(path, isFolder);
    if (!isFolder) {
        return;
    }

    WIN32_FIND_DATAW entry{};
    const FindHandle listing(FindFirstFileW(JoinPath(path, L"*").c_str(), &entry));
    if (!listing.valid()) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) {
            return;
        }
        FailWithWin32Error(L"FindFirstFileW failed for " + path, error);
    }
    do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") {
            continue;
        }
        const std::wstring child = JoinPath(path, name);
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            Fail(L"Refusing reparse point in privileged application tree: " + child);
        }
        SecureApplicationTree(child);
    } while (FindNextFileW(listing.get(), &entry));
    const DWORD error = GetLastError();
    if (error != ERROR_NO_MORE_FILES) {
        FailWithWin32Error(L"FindNextFileW failed for " + path, error);
    }
}

void PathSecurity::CreatePrivilegedDirectory(const std::wstring& path) {
    const std::wstring full = GetFullPath(path);
    RequirePrivilegedPath(full);

    // From the drive root down, each level is opened (or made) inside the
    // handle of the level above, so no level can be redirected once checked.
    const std::wstring root = full.substr(0, 3);
    const FileHandle rootHandle(CreateFileW(root.c_str(), FILE_TRAVERSE | SYNCHRONIZE,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!rootHandle.valid()) {
        Fail(L"Unable to create directory " + path + L": " + std::to_wstring(GetLastError()));
    }
    KernelHandle level;
    size_t start = 3;
    while (start < full.size()) {
        size_t end = start;
        while (end < full.size() && !IsSeparator(full[end])) {
            ++end;
        }
        if (end > start) {
            NTSTATUS status = 0;
            const HANDLE parent = level.valid() ? level.get() : rootHandle.get();
            KernelHandle child = OpenOrCreateChildFolder(parent, full.substr(start, end - start), status);
            if (!child.valid()) {
                Fail(L"Unable to create directory " + path + L": " + std::to_wstring(RtlNtStatusToDosError(status)));
            }
            RefuseReparsePoint(child.get(), full.substr(0, end));
            level = std::move(child);
        }
        start = end + 1;
    }
    RequirePrivilegedPath(full);
}

}  // namespace lumvale::service_setup
