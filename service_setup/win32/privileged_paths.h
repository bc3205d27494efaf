#pragma once
// Checks and security of the paths the elevated tool trusts or changes: the
// install root, the payload, its own ProgramData folders and the user's
// configuration folder. Security is read and set through a handle opened
// without following reparse points, so a folder swapped for a junction
// between a check and a change is refused instead of redirected.
//
// Thread rule: one thread. Not guaranteed: a path checked by name may change
// after the check; only what is held open (see VerifiedFile) stays checked.
#include "service_setup/win32/file_security.h"

#include <string>
#include <vector>

namespace lumvale::service_setup {

// Rights nobody but SY and BA may hold on a trusted path.
inline constexpr ACCESS_MASK kUnsafeFileRights = 0x500D0156;
inline constexpr ACCESS_MASK kFullFileAccess = 0x1F01FF;

// Lower-cased full path "<letter>:\program files\lumvale", else
// "Refusing non-standard privileged install root: " and the path as given.
void RequireStandardInstallRoot(const std::wstring& path);

// Where a tunnel service program may lie, for a new registration and a prior
// one alike: directly in a standard install root (RequireStandardInstallRoot)
// of which no part is a reparse point (RequirePrivilegedPath). The program's
// folder; else "Refusing service executable outside the install root: " and
// the program's full path.
std::wstring RequireProgramInStandardInstallRoot(const std::wstring& program);

// RequireProgramInStandardInstallRoot, and the program's folder is
// `installRoot` itself (compared without regard to the case of A to Z), with
// the same refusal.
void RequireProgramInInstallRoot(const std::wstring& program, const std::wstring& installRoot);

// A drive path of which no existing prefix is a reparse point.
void RequirePrivilegedPath(const std::wstring& path);

// RequirePrivilegedPath, then an existing path that is neither a folder nor a
// reparse point, else "Expected a regular file: " and the path.
void RequireRegularFile(const std::wstring& path);

// The descriptor texts of the install tree and of the ProgramData folders
// and setup log; folders pass their entries on to what is created in them.
std::wstring ApplicationTreeSddl(bool isFolder);
std::wstring ProgramDataSddl(bool isFolder);

class PathSecurity {
public:
    explicit PathSecurity(FileSecurity& security) : _security(security) {}

    // Owner and DACL of the path, as a self-relative descriptor.
    std::vector<BYTE> GetPathSecurity(const std::wstring& path);

    // Owned by SY or BA, full control for both, nothing unsafe for anyone else.
    void RequireTrustedExistingPath(const std::wstring& path);

    // Converts the text and sets its owner and protected DACL on the path.
    // `singleLink` refuses a file that has other names (hard links).
    void ApplySecurityDescriptor(const std::wstring& path, const std::wstring& sddl, bool singleLink = false);
    void ApplyApplicationTreeAcl(const std::wstring& path, bool isFolder);
    void ApplyProgramDataAcl(const std::wstring& path, bool isFolder);

    // The application tree's descriptor on the path and everything below it,
    // parents first; a reparse point anywhere refuses.
    void SecureApplicationTree(const std::wstring& path);

    // Creates the missing folders of the path, each inside a handle of its
    // checked parent, then checks the whole path.
    void CreatePrivilegedDirectory(const std::wstring& path);

private:
    FileSecurity& _security;
};

}  // namespace lumvale::service_setup
