#pragma once
// A FileSecurity that records what the tool applies (as SDDL, in order) and
// answers reads with descriptors a test gave for a path, else with what was
// applied there, else with the system's answer. Wine applies no file DACL,
// so this is where the tool's decisions and applied texts are observed.
//
// Thread rule: one thread.
#include "service_setup/win32/file_security.h"

#include <map>
#include <string>
#include <vector>

namespace lumvale::service_setup::testing {

// The system's own SDDL rendering of a text (owner, group and DACL), so
// texts compare the same whichever way an equivalent entry was written.
std::wstring NormalizedSddl(const std::wstring& sddl);
std::wstring SddlOf(PSECURITY_DESCRIPTOR descriptor);

class RecordingFileSecurity final : public FileSecurity {
public:
    RecordingFileSecurity() = default;
    // Also appends "file", the path and the SDDL, tab-separated, as a UTF-8
    // line to the journal, for a test that runs the tool as a process.
    explicit RecordingFileSecurity(std::wstring journalPath) : _journalPath(std::move(journalPath)) {}

    struct Applied {
        std::wstring path;
        std::wstring sddl;
    };

    // Reads of `path` answer with this descriptor from now on.
    void Give(const std::wstring& path, const std::wstring& sddl);
    void Give(const std::wstring& path, std::vector<BYTE> descriptor);

    const std::vector<Applied>& applied() const { return _applied; }
    std::vector<std::wstring> appliedPaths() const;

    std::vector<BYTE> ReadOwnerAndDacl(HANDLE object, const std::wstring& path) override;
    void ApplyOwnerAndDacl(HANDLE object, const std::wstring& path, PSECURITY_DESCRIPTOR descriptor) override;

private:
    SystemFileSecurity _system;
    std::map<std::wstring, std::vector<BYTE>> _answers;  // by lower-cased path
    std::vector<Applied> _applied;
    std::wstring _journalPath;
};

// Appends the fields, tab-separated, as one UTF-8 line; nothing when the path is empty.
void AppendJournalLine(const std::wstring& journalPath, const std::vector<std::wstring>& fields);
// The journal's lines, split into their fields.
std::vector<std::vector<std::wstring>> ReadJournal(const std::wstring& journalPath);

}  // namespace lumvale::service_setup::testing
