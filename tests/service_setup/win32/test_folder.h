#pragma once
// Test support for the setup tool under Wine: a throw-away folder on drive C,
// directory symbolic links (made by the host's ln, since Wine's own call
// makes a plain folder), small files, the folder of the test program, a
// bounded wait for a condition, and the outcome of a call that may raise a
// Failure.
#include <windows.h>

#include <functional>
#include <string>

namespace lumvale::service_setup::testing {

class TestFolder {
public:
    // C:\lumvale_setup_tests\<name>, emptied first.
    explicit TestFolder(const std::wstring& name);
    ~TestFolder();
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::wstring& path() const { return _path; }
    std::wstring operator/(const std::wstring& name) const { return _path + L"\\" + name; }

private:
    std::wstring _path;
};

// Removes a tree without following its links.
void RemoveTree(const std::wstring& path);

// A directory symbolic link at `link` to `target`; Wine reports it as a reparse point.
void MakeDirectorySymlink(const std::wstring& link, const std::wstring& target);

void MakeFolders(const std::wstring& path);
void WriteBytes(const std::wstring& path, const std::string& bytes);
std::string ReadBytes(const std::wstring& path);
bool Exists(const std::wstring& path);
// Whether the file is there and holds nothing (as the stand-in service program
// leaves its behaviour file once it took the file's last "-once" word).
bool IsEmptyFile(const std::wstring& path);

// Whether the condition holds, polled until it does for at most 20 s.
bool Eventually(const std::function<bool()>& condition);

// The message of the Failure the call raised, or "" when it passed.
std::wstring Outcome(const std::function<void()>& call);

// The folder that holds the running test program.
std::wstring ProgramFolder();

}  // namespace lumvale::service_setup::testing
