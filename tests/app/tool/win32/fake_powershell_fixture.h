/*
 * Passes instructions to the fake program and gets its records back through environment variables
 * and two files. SetUp names the files in the temporary folder, a child started by the test
 * inherits those names and writes to them, and the test reads them once the child has ended. The
 * file names are fixed, so tests on this fixture must not run at the same time in one temporary
 * folder.
 */
#pragma once
// A test fixture that puts the fake "powershell.exe" (built beside the test
// program) first on PATH and reads back what it received.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace lumvale::test {

class FakePowerShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        // 32767 characters is the most a Windows environment variable can hold.
        wchar_t saved[32767];
        const DWORD length = GetEnvironmentVariableW(L"PATH", saved, 32767);
        _savedPath.assign(saved, length);
        SetEnvironmentVariableW(L"PATH", (directoryOfThisProgram() + L";" + _savedPath).c_str());
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        _argsFile = std::wstring(temp) + L"lumvale_fake_ps_args.txt";
        _scriptFile = std::wstring(temp) + L"lumvale_fake_ps_script.txt";
        // A file left by a run that broke off must not pass for this test's result.
        DeleteFileW(_argsFile.c_str());
        DeleteFileW(_scriptFile.c_str());
        SetEnvironmentVariableW(L"FAKE_PS_ARGS", _argsFile.c_str());
        SetEnvironmentVariableW(L"FAKE_PS_SCRIPT", _scriptFile.c_str());
    }
    void TearDown() override {
        SetEnvironmentVariableW(L"PATH", _savedPath.c_str());
        for (const wchar_t* name : {L"FAKE_PS_ARGS", L"FAKE_PS_SCRIPT", L"FAKE_PS_STDOUT", L"FAKE_PS_STDOUT_HEX",
                                    L"FAKE_PS_STDERR", L"FAKE_PS_EXIT", L"FAKE_PS_HANG"}) {
            // A null value removes the variable, so the next test doesn't inherit an answer, exit
            // code or hang.
            SetEnvironmentVariableW(name, nullptr);
        }
        DeleteFileW(_argsFile.c_str());
        DeleteFileW(_scriptFile.c_str());
    }

    // Each argument as "<bytes>:<argument>\n".
    std::string receivedArguments() const { return read(_argsFile); }
    // The script of "-EncodedCommand" as the fake decoded it, in UTF-8.
    std::string receivedScript() const { return read(_scriptFile); }

private:
    static std::wstring directoryOfThisProgram() {
        wchar_t path[MAX_PATH];
        const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
        std::wstring full(path, length);
        return full.substr(0, full.find_last_of(L"\\/"));
    }
    // A file that was not written reads as an empty text. Binary mode keeps the line ends as the
    // fake wrote them.
    static std::string read(const std::wstring& path) {
        std::ifstream file(std::filesystem::path(path), std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    std::wstring _savedPath;
    std::wstring _argsFile;
    std::wstring _scriptFile;
};

}  // namespace lumvale::test
