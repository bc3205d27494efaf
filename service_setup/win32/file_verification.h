#pragma once
// Identifying the files the tool installs or runs: SHA-256 sums and the
// Authenticode signer of "wintun.dll". A `VerifiedFile` opens its file once,
// without following reparse points, and lets others only read it while it is
// held, so what was hashed or checked is what a later step uses.
//
// Thread rule: one thread per object. Not guaranteed: the path of a held file
// can still be renamed by someone allowed to; the handle keeps the content.
#include "service_setup/win32/owners.h"

#include <string>

namespace lumvale::service_setup {

class VerifiedFile {
public:
    // RequireRegularFile, then the one opening ("Unable to open " and the
    // path when it fails, also while another handle may write the file).
    explicit VerifiedFile(std::wstring path);

    const std::wstring& path() const { return _path; }
    HANDLE handle() const { return _file.get(); }

    // The content's SHA-256 as 64 upper-case hexadecimal digits.
    std::wstring ComputeSha256() const;
    // Raises "SHA256 mismatch for " ... when the content has another sum.
    void RequireSha256Match(const std::wstring& expected) const;
    // A valid Authenticode signature whose signer's common name is WireGuard LLC.
    void VerifyWintunSignature() const;

private:
    std::wstring _path;
    FileHandle _file;
};

std::wstring ComputeFileSha256(const std::wstring& path);
void RequireSha256Match(const std::wstring& path, const std::wstring& expected);
void VerifyWintunSignature(const std::wstring& path);

}  // namespace lumvale::service_setup
