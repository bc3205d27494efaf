// The engine stream across processes: the engine stand-in as its own program,
// and a program holding a running server that receives Ctrl+C.
#include "app/awg/p2p/grpc/awg_peer_message_decoder.h"
#include "app/awg/p2p/grpc/interrupt_signal.h"
#include "app/awg/p2p/grpc/linux/linux_stream_owner_lookup.h"
#include "app/awg/p2p/grpc/local_grpc_server.h"
#include "base/async/fake_clock.h"
#include "standins/tunnel_engine/engine_standin.h"
#include "tests/support/manual_interrupt.h"
#include "tests/support/run_loop.h"
#include "tests/support/built_programs.h"

#include <QProcess>

#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace lumvale {
namespace {

bool finished(const QProcess& process) { return process.state() == QProcess::NotRunning; }

TEST(EngineProcesses, TheStandInProgramOfThisUserIsAcceptedAsTheEngine) {
    base::FakeClock clock;
    std::vector<std::string> logLines;
    const LinuxStreamOwnerLookup owners;
    test::ManualInterrupt interrupt;
    LocalGrpcServer server(clock, [&](const std::string& line) { logLines.push_back(line); }, owners, interrupt);
    std::vector<ChatMessage> handled;
    const int port = test::await(server.startGrpcServer([&](const ChatMessage& m) { handled.push_back(m); }));

    QProcess engine;
    engine.start(test::tunnelEngineStandin(), {"--grpc-port", QString::number(port), "--protocol", "1"});
    ASSERT_TRUE(test::runUntil([&] { return !handled.empty() || finished(engine); }));
    ASSERT_FALSE(handled.empty()) << engine.readAllStandardError().toStdString();
    const AwgPeerMessageDecoder decoder;
    ASSERT_TRUE(decoder.isCapabilities(handled[0]));
    const AwgPeerEventCapabilities capabilities = decoder.parseCapabilities(handled[0]);
    EXPECT_EQ(capabilities.protocolVersion(), 1);
    EXPECT_FALSE(capabilities.supportsP2PV2());
    EXPECT_TRUE(std::none_of(logLines.begin(), logLines.end(),
                             [](const std::string& l) { return l.rfind("chat stream refused", 0) == 0; }));

    engine.closeWriteChannel();
    ASSERT_TRUE(test::runUntil([&] { return finished(engine); }));
    EXPECT_EQ(engine.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(engine.exitCode(), 0);
}

TEST(EngineProcesses, CtrlCStopsTheServerAndThenEndsTheProgramAsCtrlCDoes) {
    QProcess child;
    QByteArray output;
    QObject::connect(&child, &QProcess::readyReadStandardOutput, [&] { output += child.readAllStandardOutput(); });
    child.start(test::interruptStopChild(), {});
    ASSERT_TRUE(test::runUntil([&] { return output.contains('\n') || finished(child); }));
    ASSERT_TRUE(output.startsWith("port=")) << output.toStdString() << child.readAllStandardError().toStdString();
    const int port = output.mid(5, output.indexOf('\n') - 5).toInt();

    standin::EngineStandin engine;
    engine.engineStart("", port);
    ASSERT_TRUE(test::runUntil([&] { return output.contains("received capabilities\n") || finished(child); }));
    ASSERT_TRUE(engine.isStreamOpen());

    ASSERT_EQ(kill(static_cast<pid_t>(child.processId()), SIGINT), 0);
    ASSERT_TRUE(test::runUntil([&] { return finished(child); }));
    output += child.readAllStandardOutput();
    // The server closed its streams and its socket before the program ended.
    EXPECT_TRUE(output.contains("stopped listening=0\n")) << output.toStdString();
    EXPECT_TRUE(test::runUntil([&] { return !engine.isStreamOpen(); }));
    // Ended by SIGINT, as an unhandled Ctrl+C ends a program.
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(child.exitCode(), SIGINT);
    engine.engineStop();
}

}  // namespace
}  // namespace lumvale
