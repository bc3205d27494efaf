#pragma once
// The narrow layer through which the tool reads and sets the security of a
// file or folder it holds open. Everything that decides (which owner and
// entries are trusted, which descriptor a path gets) works on the
// descriptors that pass through here, so it can be observed and fed with
// descriptors made from SDDL. Thread rule: one thread; implementations hold
// no state the tool relies on between calls.
#include <windows.h>

#include <string>
#include <vector>

namespace lumvale::service_setup {

class FileSecurity {
public:
    virtual ~FileSecurity() = default;

    // Owner and DACL of the open object as a self-relative descriptor.
    // Raises "GetNamedSecurityInfoW failed for " and the path.
    virtual std::vector<BYTE> ReadOwnerAndDacl(HANDLE object, const std::wstring& path) = 0;

    // Sets the descriptor's owner and its DACL, marked protected so nothing is
    // inherited, on the open object; the group is left alone.
    // Raises "SetFileSecurityW failed for " and the path.
    virtual void ApplyOwnerAndDacl(HANDLE object, const std::wstring& path, PSECURITY_DESCRIPTOR descriptor) = 0;
};

// The system's own security calls on the handle.
class SystemFileSecurity final : public FileSecurity {
public:
    std::vector<BYTE> ReadOwnerAndDacl(HANDLE object, const std::wstring& path) override;
    void ApplyOwnerAndDacl(HANDLE object, const std::wstring& path, PSECURITY_DESCRIPTOR descriptor) override;
};

}  // namespace lumvale::service_setup
