/*
 * Builds a PowerShell command around a list of bypass addresses, runs it and passes the exit code
 * and any non-blank output to the log callback. buildCommand filters and quotes the addresses and
 * fills them into the script; logWfpState then awaits _run and hands its result to _logResult.
 */
#include "app/tool/windows_vpn_diagnostics.h"

#include "app/tool/power_shell_script.h"
#include "app/utils/ip_address.h"
#include "app/utils/text_util.h"

#include <algorithm>
#include <exception>

namespace lumvale {
namespace {

constexpr char kTermsPlaceholder[] = "__BYPASS_TERMS__";

// The UTF-8 forms of the characters PowerShell reads as a single quote.
bool singleQuoteAt(std::string_view text, std::size_t at, std::size_t& length) {
    if (text[at] == '\'') {
        length = 1;
        return true;
    }
    // U+2018 to U+201B: E2 80 98..9B.
    if (at + 2 < text.size() && static_cast<unsigned char>(text[at]) == 0xE2 &&
        static_cast<unsigned char>(text[at + 1]) == 0x80 && static_cast<unsigned char>(text[at + 2]) >= 0x98 &&
        static_cast<unsigned char>(text[at + 2]) <= 0x9B) {
        // The caller has to copy and skip all three bytes together; a step of one would cut the
        // character apart.
        length = 3;
        return true;
    }
    return false;
}

}  // namespace

WindowsVpnDiagnostics::WindowsVpnDiagnostics(base::Clock& clock, std::function<void(const std::string&)> logCode)
    : _logCode(std::move(logCode)), _processes(clock) {}

std::string WindowsVpnDiagnostics::_quotePowerShellString(std::string_view text) {
    std::string quoted = "'";
    for (std::size_t at = 0; at < text.size();) {
        std::size_t length = 1;
        if (singleQuoteAt(text, at, length)) {
            // Inside a single-quoted literal PowerShell reads two quotes in a row as one, so the
            // quote is written twice: a'b becomes 'a''b'. The same bytes are repeated, so a
            // typographic quote keeps its form.
            quoted.append(text.substr(at, length));
            quoted.append(text.substr(at, length));
        } else {
            quoted += text[at];
        }
        at += length;
    }
    return quoted + "'";
}

std::string WindowsVpnDiagnostics::buildCommand(const std::vector<std::string>& bypassIps) {
    // Only address literals reach the command: nothing a caller passes can change what it does.
    std::vector<std::string> terms;
    // Duplicates are compared as text, so two spellings of the same IPv6 address count as two
    // terms.
    for (const std::string& ip : bypassIps) {
        if (!IpAddress::parse(ip) || std::find(terms.begin(), terms.end(), ip) != terms.end()) continue;
        terms.push_back(ip);
    }
    std::vector<std::string> literals;
    for (const std::string& term : terms) literals.push_back(_quotePowerShellString(term));
    // Two terms a and b are handed over as 'a', 'b'; with no valid address the replacement is
    // empty text.
    return filledToolScript("windows_vpn_diagnostics.ps1", kTermsPlaceholder, text_util::join(literals, ", "));
}

base::Future<void> WindowsVpnDiagnostics::logWfpState(std::vector<std::string> bypassIps) {
    // _run takes the command by reference, so it is a local here: it lives in this coroutine's
    // frame until the await below is over.
    const std::string command = buildCommand(bypassIps);
    _logCode("[WindowsVpnDiagnostics] === after vpn start failed wfp state ===");
    const LoggerResult result = co_await _run(command);
    _logResult(result);
}

base::Future<LoggerResult> WindowsVpnDiagnostics::_run(const std::string& command) {
    const FinishedProcess finished = co_await runPowerShellScript(_processes, command, kDumpLimit);
    co_return LoggerResult{finished.output.exitCode, finished.output.standardOutput, finished.output.standardError};
}

void WindowsVpnDiagnostics::_logResult(const LoggerResult& result) {
    // Written for each result, so a run with two blank streams still leaves a record; a non-zero
    // exit code is only reported, not turned into an error.
    _logCode("[WindowsVpnDiagnostics] wfp state exit=" + std::to_string(result.exitCode));
    if (!text_util::isBlank(result.stdout_)) _logCode("[WindowsVpnDiagnostics] wfp state stdout:\n" + result.stdout_);
    if (!text_util::isBlank(result.stderr_)) _logCode("[WindowsVpnDiagnostics] wfp state stderr:\n" + result.stderr_);
}

}  // namespace lumvale
