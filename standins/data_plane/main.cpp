// The data plane as a program, for running the client locally over a real tunnel:
//   lumvale_data_plane_standin --check
//   lumvale_data_plane_standin --peer-out FILE [--made-record RECORD]
// and the data plane's rules, for the scripts, so that they never judge by rules of their own:
//   lumvale_data_plane_standin --judge-run TAG [--records FOLDER] [--marked MARK]
//   lumvale_data_plane_standin --end-marked MARK [--session SESSION] --signal NAME --allowance SECONDS
//   lumvale_data_plane_standin --left-of-run [--made-record RECORD] [--marked MARK [--session SESSION]]...
//   lumvale_data_plane_standin --tag-of [--] NAME...
//   lumvale_data_plane_standin --session-of PID
// --check prints why this machine cannot run the data plane and exits 1, or
// exits 0 when it can. Otherwise it makes a run's three namespaces (client,
// relay, device), the gateway device's real peer with its services on its
// tunnel address (the "/log" service with "/upload" on TCP 7890, the P2P
// agent on TCP 58080, offering its direct path) and the cloud relay in front
// of it (its forwarder and its address mapping on UDP 62000), writes the far
// end the control-plane stand-in's network needs to FILE (readable by its
// owner only), prints "client namespace: NAME" (where the client and the other
// stand-ins are started, with `ip netns exec`) and runs until SIGTERM or
// SIGINT. Then it ends the device's engines, whatever still runs in its
// namespaces (a client's engine left by a killed client; by pid, saying so,
// where no process can be held by a descriptor), and removes the
// namespaces and sockets; when it cannot end what runs in one, it keeps the
// run (namespaces and record, for a later run's clear), names the namespace
// and exits 1. With --made-record, RECORD lists, before any of it
// is made, every path the run makes on the machine (see DataPlaneRun), so
// that what a killed data plane left can be named.
// --judge-run prints what the owner record of the run of TAG says of its
// owner (see OwnerLook), in FOLDER instead of the machine's records folder
// when given: "none" (no record), "live PID" ("live" while it is being made)
// or "gone PID"; with --marked, a live owner whose environment holds MARK is
// "live PID marked". --end-marked ends the processes whose environment holds
// MARK ("NAME=VALUE") and, when given, that run in the process session
// SESSION, as a namespace's are ended (see endEveryProcess): the signal NAME
// ("INT", "TERM"), KILL for those still there SECONDS later. Where no process
// can be held by a descriptor it ends them by pid and prints a line that says
// so and why. It exits 1 naming what it could not end.
// --left-of-run prints what of a run is left (see RunRemains): "PID COMMAND"
// for each process of its marked sets (each --marked MARK, in the process
// session of the --session after it when one follows) and of the namespaces
// that RECORD lists, then each path of RECORD still there, then why the run's
// own end kept it, when it did, and exits 1 when it printed any. --tag-of
// prints, one line for each NAME in order, the tag of the run whose
// namespace, interface, engine or socket it names, "none" for a name of the
// data plane's form that names no run, or "other" for a name that is not the
// data plane's. --session-of prints the process session of PID (0 for one
// whose leader is outside this pid namespace), or exits 1 once PID has ended.
// None of these needs what the data plane needs.
#include "standins/data_plane/child_process.h"
#include "standins/data_plane/data_plane_device_side.h"
#include "standins/data_plane/data_plane_network.h"
#include "standins/data_plane/marked_processes.h"
#include "standins/data_plane/run_remains.h"
#include "standins/gateway_device/device_log_standin.h"
#include "standins/gateway_device/p2p_agent_standin.h"
#include "standins/gateway_device/relay_mapping_standin.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace lumvale::standin;

int judgeRun(const std::string& tag, const std::string& records, const std::optional<std::string>& mark) {
    if (mark && !MarkedProcesses::isMark(*mark)) {
        std::fprintf(stderr, "--judge-run takes --marked NAME=VALUE\n");
        return 2;
    }
    try {
        const OwnerLook look(DataPlaneRun::recordOf(tag, records.empty() ? DataPlaneRun::recordsFolder() : std::filesystem::path(records)));
        const char* owner = look.owner() == OwnerLook::Owner::none   ? "none"
                            : look.owner() == OwnerLook::Owner::live ? "live"
                                                                     : "gone";
        std::printf("%s", owner);
        if (look.pid() > 0) std::printf(" %d", look.pid());
        if (mark && look.owner() == OwnerLook::Owner::live && look.pid() > 0 &&
            MarkedProcesses(*mark, std::nullopt).holds(look.pid())) {
            std::printf(" marked");
        }
        std::printf("\n");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "data plane stand-in: %s\n", e.what());
        return 2;
    }
}

std::optional<int> signalNamed(const QString& name) {
    for (int number = 1; number < NSIG; ++number) {
        const char* abbreviation = sigabbrev_np(number);
        if (abbreviation != nullptr && name == QLatin1String(abbreviation)) return number;
    }
    return std::nullopt;
}

// A number an option gives, `lowest` or above.
std::optional<pid_t> numberNamed(const QString& text, int lowest) {
    bool read = false;
    const int number = text.toInt(&read);
    if (!read || number < lowest) return std::nullopt;
    return number;
}

// A process id as an option gives it: a positive number.
std::optional<pid_t> pidNamed(const QString& text) { return numberNamed(text, 1); }

// A process session as an option gives it, as --session-of and the kernel tell it: its leader's
// pid, or 0 for a session whose leader is outside this pid namespace (a container's, where the
// run's terminal session began outside it).
std::optional<pid_t> sessionNamed(const QString& text) { return numberNamed(text, 0); }

int endMarked(const std::string& mark, const QString& session, const QString& signal, const QString& allowance) {
    bool allowanceRead = false;
    const std::optional<pid_t> sessionId = session.isEmpty() ? std::nullopt : sessionNamed(session);
    const int seconds = allowance.toInt(&allowanceRead);
    const std::optional<int> number = signalNamed(signal);
    if (!MarkedProcesses::isMark(mark) || (!session.isEmpty() && !sessionId) || !allowanceRead || seconds < 0 ||
        !number) {
        std::fprintf(stderr, "--end-marked takes NAME=VALUE, --signal a signal's name, --allowance seconds "
                             "and --session a process session\n");
        return 2;
    }
    try {
        if (const auto byPid = endEveryProcess(MarkedProcesses(mark, sessionId), *number, std::chrono::seconds(seconds),
                                               ByPid::allowed)) {
            std::printf("%s\n", byPid->c_str());
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "data plane stand-in: %s\n", e.what());
        return 1;
    }
}

// The marked sets of --left-of-run, in their order: each --marked MARK, in the
// process session of the --session right after it when one follows. None when
// the options do not make such sets.
std::optional<std::vector<MarkedProcesses>> markedSets(const QCommandLineParser& parser) {
    const QStringList marks = parser.values(QStringLiteral("marked"));
    const QStringList sessions = parser.values(QStringLiteral("session"));
    std::vector<std::pair<std::string, std::optional<pid_t>>> sets;
    qsizetype mark = 0, session = 0;
    for (const QString& name : parser.optionNames()) {
        if (name == QLatin1String("marked")) {
            sets.emplace_back(marks[mark++].toStdString(), std::nullopt);
            if (!MarkedProcesses::isMark(sets.back().first)) return std::nullopt;
        } else if (name == QLatin1String("session")) {
            const std::optional<pid_t> number = sessionNamed(sessions[session++]);
            if (sets.empty() || sets.back().second || !number) return std::nullopt;
            sets.back().second = number;
        }
    }
    std::vector<MarkedProcesses> marked;
    for (const auto& [entry, in] : sets) marked.emplace_back(entry, in);
    return marked;
}

int leftOfRun(const QCommandLineParser& parser, const std::string& madeRecord) {
    const std::optional<std::vector<MarkedProcesses>> marked = markedSets(parser);
    if (!marked) {
        std::fprintf(stderr, "--left-of-run takes --marked NAME=VALUE, each followed by at most one --session, "
                             "a process session\n");
        return 2;
    }
    std::vector<const ProcessSet*> sets;
    for (const MarkedProcesses& set : *marked) sets.push_back(&set);
    try {
        const RunRemains remains = remainsOf(sets, madeRecord);
        for (const RunRemains::Process& process : remains.processes) {
            std::printf("%d %s\n", process.pid, process.command.c_str());
        }
        for (const std::string& path : remains.paths) std::printf("%s\n", path.c_str());
        for (const std::string& why : remains.whyKept) std::printf("%s\n", why.c_str());
        return remains.empty() ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "data plane stand-in: %s\n", e.what());
        return 2;
    }
}

int tagsOf(const QStringList& names) {
    for (const QString& name : names) {
        const std::string text = name.toStdString();
        const std::optional<std::string> tag = DataPlaneRun::tagOf(text);
        std::printf("%s\n", tag ? tag->c_str() : DataPlaneRun::isDataPlaneName(text) ? "none" : "other");
    }
    return 0;
}

int sessionOfProcess(const QString& pid) {
    const std::optional<pid_t> process = pidNamed(pid);
    if (!process) {
        std::fprintf(stderr, "--session-of takes a process id\n");
        return 2;
    }
    const std::optional<pid_t> session = sessionOf(*process);
    if (!session) return 1;
    std::printf("%d\n", *session);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The ending signals are taken by sigwait below, in every thread blocked
    // from here on; a starter that ignored them (a script's background job)
    // does not keep them from this program.
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGINT);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);

    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption check("check", "Print why this machine cannot run the data plane (exit 1), if it cannot.");
    const QCommandLineOption peerOut("peer-out", "Where to write the far end of the control plane's network.", "file");
    const QCommandLineOption madeRecord("made-record", "Where to list what the run makes, before it makes it.", "file");
    const QCommandLineOption judge("judge-run", "Print whether the owner of the run of TAG lives.", "tag");
    const QCommandLineOption records("records", "The folder of the runs' records to judge in.", "folder");
    const QCommandLineOption endMarkedOption("end-marked", "End the processes that carry MARK.", "mark");
    const QCommandLineOption session("session", "Only those of this process session.", "session");
    const QCommandLineOption endSignal("signal", "The signal that asks them to end.", "name");
    const QCommandLineOption allowance("allowance", "Seconds before those still there are killed.", "seconds");
    const QCommandLineOption leftOfRunOption("left-of-run", "Print what of a run is left.");
    const QCommandLineOption marked("marked", "A part of the run: the processes that carry MARK.", "mark");
    const QCommandLineOption tagOf("tag-of", "Print the run's tag in each NAME.");
    const QCommandLineOption sessionOfOption("session-of", "Print the process session of PID.", "pid");
    parser.addOptions({check, peerOut, madeRecord, judge, records, endMarkedOption, session, endSignal, allowance,
                       leftOfRunOption, marked, tagOf, sessionOfOption});
    parser.addPositionalArgument("names", "The names --tag-of reads.", "[--] NAME...");
    parser.process(application);

    if (parser.isSet(judge)) {
        return judgeRun(parser.value(judge).toStdString(), parser.value(records).toStdString(),
                        parser.isSet(marked) ? std::optional(parser.value(marked).toStdString()) : std::nullopt);
    }
    if (parser.isSet(endMarkedOption)) {
        return endMarked(parser.value(endMarkedOption).toStdString(), parser.value(session), parser.value(endSignal),
                         parser.value(allowance));
    }
    if (parser.isSet(leftOfRunOption)) return leftOfRun(parser, parser.value(madeRecord).toStdString());
    if (parser.isSet(tagOf)) return tagsOf(parser.positionalArguments());
    if (parser.isSet(sessionOfOption)) return sessionOfProcess(parser.value(sessionOfOption));
    if (const auto missing = dataPlaneUnavailable()) {
        std::printf("%s\n", missing->c_str());
        return 1;
    }
    if (parser.isSet(check)) return 0;
    if (!parser.isSet(peerOut)) {
        std::fprintf(stderr, "--peer-out is required\n");
        return 2;
    }

    DataPlaneDeviceSide side;
    int status = 0;
    try {
        side.setUp(parser.value(madeRecord).toStdString());
        writeDataPlanePeer(parser.value(peerOut).toStdString(), side.peer());
        std::printf("data plane stand-in: device namespace %s, its tunnel address %s (log TCP %u, P2P agent TCP %u), "
                    "its direct path %s; relay namespace %s, the cloud path %s, relay mapping UDP %u\n",
                    side.run->device().name().c_str(), DevicePeer::kTunnelAddress,
                    lumvale::standins::DeviceLogStandin::kPort, lumvale::standins::P2PAgentStandin::kPort,
                    side.device->directEndpoint().c_str(), side.run->relay().name().c_str(),
                    side.relay->endpoint().c_str(), lumvale::standins::RelayMappingStandin::kPort);
        std::printf("client namespace: %s\n", side.run->client().name().c_str());
        std::fflush(stdout);
        int signal = 0;
        sigwait(&ending, &signal);
        side.relay.reset();
        side.device.reset();
        for (const std::string& byPid : side.run->endLeftovers()) std::printf("data plane stand-in: %s\n", byPid.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "data plane stand-in: %s\n", e.what());
        status = 1;
    }
    side.tearDown();
    return status;
}
