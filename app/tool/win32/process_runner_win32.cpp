/*
 * Starts a child from a quoted command line with its output on two pipes, and collects that output
 * by polling. start() passes the read ends to a WindowsProcess; its own write ends close as it
 * returns, so the pipes break once the child's side is gone. wait() alternates between draining
 * the pipes and a short wait on the process and on an event that terminate() sets. The mutex
 * orders terminate() against the end of wait(), so whichever comes first decides the exit code.
 */
#include "app/tool/process_runner.h"

#include <windows.h>

#include <mutex>

namespace lumvale {
namespace {

// The polling step of the reader while the process runs.
constexpr DWORD kReadStepMs = 10;

std::wstring widen(const std::string& text) {
    // MultiByteToWideChar fails on a zero length, so empty text is answered here.
    if (text.empty()) return {};
    // This call only measures; as the length is given, no terminator is counted or written.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

// One argument as the C runtime's command-line parser reads it back.
void appendQuoted(std::wstring& line, const std::wstring& argument) {
    // An empty argument has to be quoted or it would vanish from the line. Backslashes alone need
    // no quotes.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    for (auto it = argument.begin();; ++it) {
        std::size_t backslashes = 0;
        while (it != argument.end() && *it == L'\\') {
            ++it;
            ++backslashes;
        }
        if (it == argument.end()) {
            // The closing quote follows, so trailing backslashes are doubled: two become four, and
            // the quote still ends the argument.
            line.append(backslashes * 2, L'\\');
            break;
        }
        if (*it == L'"') {
            // Backslashes before a quote are doubled and one more escapes the quote: one backslash
            // and a quote become three and the quote.
            line.append(backslashes * 2 + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        line += *it;
    }
    line += L'"';
}

struct Handle {
    HANDLE value = nullptr;
    Handle() = default;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }
    void reset() {
        // CreateFileW reports failure as INVALID_HANDLE_VALUE, so null is not the only value that
        // must not be closed.
        if (value != nullptr && value != INVALID_HANDLE_VALUE) CloseHandle(value);
        value = nullptr;
    }
};

bool inheritablePipe(Handle& read, Handle& write) {
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (!CreatePipe(&read.value, &write.value, &attributes, 0)) return false;
    // Only the write end is for the child; the read end is taken out of inheritance again.
    return SetHandleInformation(read.value, HANDLE_FLAG_INHERIT, 0) != 0;
}

// Moves what the pipe holds now into `into`; false once the pipe is closed.
bool drain(HANDLE pipe, std::string& into) {
    char buffer[4096];
    while (true) {
        DWORD available = 0;
        // Peeking first keeps ReadFile from blocking on an empty pipe, during which wait() could
        // not notice terminate().
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) return false;
        if (available == 0) return true;
        DWORD read = 0;
        if (!ReadFile(pipe, buffer, sizeof buffer, &read, nullptr) || read == 0) return false;
        into.append(buffer, read);
    }
}

class WindowsProcess final : public RunningProcess {
public:
    WindowsProcess(PROCESS_INFORMATION info, Handle& out, Handle& err) {
        _process.value = info.hProcess;
        CloseHandle(info.hThread);
        std::swap(_out.value, out.value);
        std::swap(_err.value, err.value);
        // A manual-reset event stays set, so a terminate() that comes before wait() is still
        // noticed.
        _terminateEvent.value = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    ~WindowsProcess() override {
        if (!_waited) TerminateProcess(_process.value, 1);
    }

    ProcessOutput wait() override {
        ProcessOutput output;
        bool outOpen = true;
        bool errOpen = true;
        const HANDLE events[2] = {_process.value, _terminateEvent.value};
        while (true) {
            if (outOpen) outOpen = drain(_out.value, output.standardOutput);
            if (errOpen) errOpen = drain(_err.value, output.standardError);
            const DWORD signalled = WaitForMultipleObjects(2, events, FALSE, kReadStepMs);
            if (signalled == WAIT_OBJECT_0 + 1) break;
            if (signalled == WAIT_OBJECT_0) {
                // A child of the process may keep the pipes open: take what is there and stop.
                if (outOpen) drain(_out.value, output.standardOutput);
                if (errOpen) drain(_err.value, output.standardError);
                break;
            }
        }
        // TerminateProcess only requests the end, so after terminate() this wait makes sure the
        // process is gone.
        WaitForSingleObject(_process.value, INFINITE);
        std::lock_guard lock(_mutex);
        _waited = true;
        DWORD code = 0;
        // The unsigned code is kept bit for bit: 0xC0000005 becomes -1073741819.
        if (!_terminated && GetExitCodeProcess(_process.value, &code)) output.exitCode = static_cast<int>(code);
        return output;
    }

    void terminate() override {
        std::lock_guard lock(_mutex);
        if (_waited || _terminated) return;
        _terminated = true;
        TerminateProcess(_process.value, 1);
        SetEvent(_terminateEvent.value);
    }

private:
    Handle _process;
    Handle _out;
    Handle _err;
    Handle _terminateEvent;
    std::mutex _mutex;
    bool _terminated = false;
    bool _waited = false;
};

}  // namespace

std::unique_ptr<RunningProcess> RunningProcess::start(const std::string& program,
                                                      const std::vector<std::string>& arguments) {
    Handle outRead, outWrite, errRead, errWrite;
    if (!inheritablePipe(outRead, outWrite) || !inheritablePipe(errRead, errWrite)) {
        throw processStartFailure(program, static_cast<int>(GetLastError()));
    }
    Handle input;
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    input.value = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);

    // CreateProcessW may write into the command line, so it needs a modifiable buffer.
    std::wstring commandLine;
    appendQuoted(commandLine, widen(program));
    for (const std::string& argument : arguments) {
        commandLine += L' ';
        appendQuoted(commandLine, widen(argument));
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.value;
    startup.hStdOutput = outWrite.value;
    startup.hStdError = errWrite.value;
    PROCESS_INFORMATION info{};
    // No application name: the system searches PATH for the program.
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &info)) {
        throw processStartFailure(program, static_cast<int>(GetLastError()));
    }
    return std::make_unique<WindowsProcess>(info, outRead, errRead);
}

}  // namespace lumvale
