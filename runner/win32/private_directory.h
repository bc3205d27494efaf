#pragma once
// The private storage folders on Windows: a protected DACL that grants full
// access, inherited by files and folders, to the local system, the built-in
// Administrators and the user that runs the host, and nothing else. It is
// applied, then read back and compared byte for byte.
#include <windows.h>

#include <string>

namespace runner::win32 {

// LocalAppData of the current user, or "" when it cannot be looked up.
std::wstring GetLocalAppDataPath();

// The string SID of the user of the process token; "" with `error` set on failure.
std::wstring GetCurrentUserSidString(DWORD& error);

// "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;<sid>)"
std::wstring BuildPrivateSddl(const std::wstring& sid);

// Whether a read-back DACL is the applied one: the descriptor is marked
// protected, the DACL is present, and both ACLs have the same size and bytes.
bool DaclMatches(SECURITY_DESCRIPTOR_CONTROL control, const ACL* readBack, const ACL* applied);

// Creates `path` with its missing parents and gives it the private DACL; true
// only when the read-back matches. On false `error` holds a Windows error number.
bool EnsurePrivateDirectory(const std::wstring& path, DWORD& error);

}  // namespace runner::win32
