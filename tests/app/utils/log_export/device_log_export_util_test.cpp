/*
 * Takes the device log export from the network information to the saved file. Candidate addresses
 * are worked out from that information and tried in turn over HTTP; the first usable body goes to
 * a temporary folder, gets its name from the response header or the clock, and is copied to the
 * folder the user picks. The first two groups check the address list and the file name alone. The
 * rest run the whole export against servers on loopback addresses, with a fake clock, picker and
 * toasts, and judge it by toasts, requests and files left behind.
 */
#include "app/utils/log_export/device_log_export_util.h"

#include "base/async/fake_clock.h"
#include "standins/gateway_device/device_log_standin.h"
#include "tests/app/utils/log_export/log_export_test_support.h"
#include "tests/app/utils/logan/logan_capture.h"
#include "tests/app/utils/logan/logan_test_files.h"
#include "tests/support/run_loop.h"
#include "tests/support/scoped_environment.h"

#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lumvale;
using log_export_test::EnglishTexts;
using log_export_test::FakePicker;
using log_export_test::RecordingToasts;
using standins::DeviceLogStandin;

namespace {

using namespace std::chrono_literals;

// Plain strings make a failed comparison readable.
std::vector<std::string> texts(const std::vector<QUrl>& uris) {
    std::vector<std::string> out;
    for (const auto& uri : uris) out.push_back(uri.toString().toStdString());
    return out;
}

// Fills each source the candidates are drawn from. The UDP interface is created even when its
// address is absent, so such a case reaches the check of the address itself.
NetworkConnectInfoM network(std::vector<std::optional<std::string>> targets, std::vector<Devices> devices,
                            std::vector<std::optional<std::string>> hosts, std::optional<std::string> interfaceAddress) {
    NetworkConnectInfoM info;
    ConnectionInfo connections;
    for (auto& target : targets) {
        Connection connection;
        connection.target = std::move(target);
        connections.connection.push_back(std::move(connection));
    }
    info.connectionInfo = std::move(connections);
    info.devices = std::move(devices);
    std::vector<Hosts> entries;
    for (auto& ip : hosts) entries.push_back(Hosts{std::move(ip), std::nullopt});
    info.hosts = std::move(entries);
    NetConfig config;
    config.updInterface = UdpInterface{};
    config.updInterface->address = std::move(interfaceAddress);
    info.netConfig = std::move(config);
    return info;
}

Devices device(std::optional<std::string> virtualIp, std::optional<std::string> channelIp) {
    Devices d;
    d.virtualIp = std::move(virtualIp);
    d.channelIp = std::move(channelIp);
    return d;
}

// An info of nullopt means there is no network at all, which has to give an empty list.
struct CandidateCase {
    const char* name;
    std::optional<NetworkConnectInfoM> info;
    std::vector<std::string> expected;
};

class DeviceLogCandidatesTest : public ::testing::TestWithParam<CandidateCase> {};

TEST_P(DeviceLogCandidatesTest, AreTriedInOrderOncePerAddressAtPort7890) {
    EXPECT_EQ(texts(DeviceLogExportUtil::_deviceLogUris(GetParam().info)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Networks, DeviceLogCandidatesTest,
    ::testing::Values(
        CandidateCase{"noNetwork", std::nullopt, {}},
        CandidateCase{"interfaceAddressOnly",
                      network({std::nullopt, " ", "http://"}, {device(std::nullopt, "")}, {"  "}, "10.8.0.77/24"),
                      {"http://10.8.0.2:7890/log", "http://10.8.0.1:7890/log", "http://10.8.0.77:7890/log"}},
        CandidateCase{"interfaceEndingInTwo", network({}, {}, {}, "10.8.0.2/24"),
                      {"http://10.8.0.1:7890/log", "http://10.8.0.2:7890/log"}},
        CandidateCase{"everySourceInOrderDuplicatesOnce",
                      network({"10.0.0.5", " 10.0.0.5/ignored "}, {device("10.0.0.5", "192.168.9.9")},
                              {"10.0.0.7", "192.168.9.9"}, "10.0.0.5/24"),
                      {"http://10.0.0.5:7890/log", "http://192.168.9.9:7890/log", "http://10.0.0.7:7890/log",
                       "http://10.0.0.2:7890/log", "http://10.0.0.1:7890/log"}},
        CandidateCase{"httpsKeptAndPortReplaced",
                      network({"https://gw.example.test:8443/status", "http://gw2.example.test"}, {}, {}, std::nullopt),
                      {"https://gw.example.test:7890/log", "http://gw2.example.test:7890/log"}},
        CandidateCase{"nonIpv4InterfaceAddress", network({}, {}, {}, "fd00::2/64"), {}},
        CandidateCase{"outOfRangeInterfaceAddressGivesNoNeighbours", network({}, {}, {}, "10.0.0.300"),
                      {"http://10.0.0.300:7890/log"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The generated name depends on the time, so a case can only mark it with the word "generated" and
// the test builds it.
struct DeviceFileNameCase {
    const char* name;
    const char* disposition;  // "" for no header
    const char* expected;     // "generated" for the generated name
};

// 256 and 255 bytes of file name.
const std::string tooLongName = "attachment; filename=\"" + std::string(253, 'x') + ".gz\"";
// The cases hold pointers into both strings, so these have to live as long as the program. The
// text before the name is 21 characters long, which is why the expected value starts at offset 21.
const std::string longestName = "attachment; filename=" + std::string(252, 'x') + ".gz";

class DeviceLogFileNameTest : public ::testing::TestWithParam<DeviceFileNameCase> {};

TEST_P(DeviceLogFileNameTest, IsAPlainFileNameOrTheGeneratedOne) {
    HttpHeaders headers;
    // An empty text adds no header, which is different from a header with an empty value.
    if (*GetParam().disposition) headers.add("Content-Disposition", GetParam().disposition);
    // One fixed time goes to both the expected name and the call, so the two stamps cannot differ
    // by a second.
    const auto now = base::Clock::WallTime(std::chrono::hours(24 * 365 * 56));
    const std::string generated = "device-log-" + LogExportFile::timeStamp(now) + ".tar.gz";
    const std::string expected = std::string(GetParam().expected) == "generated" ? generated : GetParam().expected;
    EXPECT_EQ(DeviceLogExportUtil::_resolveFileName(headers, QUrl("http://10.0.0.1:7890/log"), now), expected);
}

// The extended form is percent-decoded before folders are cut off, so "..%2F..%2Fdev.gz" ends as
// "dev.gz". What remains is then checked as a whole: "logs/" leaves nothing, and reserved device
// names, wildcards, control characters and a trailing dot or blank lead to the generated name
// instead of a repaired one.
INSTANTIATE_TEST_SUITE_P(
    Headers, DeviceLogFileNameTest,
    ::testing::Values(
        DeviceFileNameCase{"noHeader", "", "generated"},
        DeviceFileNameCase{"quoted", "attachment; filename=\"dev.tar.gz\"", "dev.tar.gz"},
        DeviceFileNameCase{"unquotedCaseInsensitive", "attachment; FILENAME=dev.log; size=3", "dev.log"},
        DeviceFileNameCase{"extendedWins", "attachment; filename=\"plain.gz\"; filename*=UTF-8''d%C3%A9v%20log.gz",
                 "dév log.gz"},
        DeviceFileNameCase{"directoryPartDropped", "attachment; filename=\"../x/dev.tar.gz\"", "dev.tar.gz"},
        DeviceFileNameCase{"backslashDirectoryDropped", "attachment; filename=\"..\\\\x\\\\dev.tar.gz\"", "dev.tar.gz"},
        DeviceFileNameCase{"encodedTraversalDropped", "attachment; filename*=UTF-8''..%2F..%2Fdev.gz", "dev.gz"},
        DeviceFileNameCase{"onlyADirectory", "attachment; filename=\"logs/\"", "generated"},
        DeviceFileNameCase{"dotDot", "attachment; filename=\"..\"", "generated"},
        DeviceFileNameCase{"reservedDevice", "attachment; filename=\"CON\"", "generated"},
        DeviceFileNameCase{"reservedDeviceWithExtension", "attachment; filename=\"lpt1.txt\"", "generated"},
        DeviceFileNameCase{"colon", "attachment; filename=\"a:b\"", "generated"},
        DeviceFileNameCase{"wildcard", "attachment; filename=\"a*b\"", "generated"},
        DeviceFileNameCase{"controlCharacter", "attachment; filename*=UTF-8''a%0Ab", "generated"},
        DeviceFileNameCase{"trailingDot", "attachment; filename=\"dev.\"", "generated"},
        DeviceFileNameCase{"trailingBlank", "attachment; filename*=UTF-8''dev%20", "generated"},
        DeviceFileNameCase{"tooLong", tooLongName.c_str(), "generated"},
        DeviceFileNameCase{"longestAllowed", longestName.c_str(), longestName.c_str() + 21}),
    [](const auto& info) { return std::string(info.param.name); });

// Tunnel state and network information are set separately, so a test can take away either one
// alone.
struct FakeNetwork final : DeviceConnectInfoSource {
    bool up = true;
    std::optional<NetworkConnectInfoM> info;
    bool canTest() const override { return up; }
    std::optional<NetworkConnectInfoM> connectInfoM() const override { return info; }
};

// A device on a loopback subnet of the test's own: its tunnel address is .77,
// so the candidates are .2, .1 and .77.
class DeviceLogExportTest : public ::testing::Test {
protected:
    DeviceLogExportTest() {
        const auto r = QRandomGenerator::global()->generate();
        subnet = "127." + std::to_string(1 + r % 250) + "." + std::to_string((r >> 8) % 256) + ".";
        net.info = network({}, {}, {}, subnet + "77/24");
        // The picker agrees to the target folder unless a test changes the answer.
        picker.answer = target.path().toStdString();
    }

    QHostAddress at(int last) const { return QHostAddress(QString::fromStdString(subnet + std::to_string(last))); }
    // A candidate that is not served has no listener, so connecting to it is refused.
    void serve(int last, DeviceLogStandin::Script script) { standin.listen(at(last), std::move(script)); }

    // Returns while the export is still running, for tests that have to move the clock in the
    // middle; exportNow waits for the end.
    base::Future<void> start() { return util.exportDeviceLogs(); }
    void exportNow() { ASSERT_TRUE(test::runUntilComplete(start())); }

    // The files left in the download folders.
    QStringList downloads() const {
        QStringList files;
        // Hidden files and subfolders are included so that a partial download under another name
        // or in its own folder would show up too.
        QDirIterator it(temporary.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) files << QFileInfo(it.next()).fileName();
        return files;
    }

    // Builds the bytes the server sends for a body of this size, so comparing them finds lost,
    // repeated or shifted blocks as well as a wrong length.
    static QByteArray pattern(std::int64_t size) {
        QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
        for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = DeviceLogStandin::bodyByte(i);
        return bytes;
    }
    std::string saved(const std::string& name) const { return target.filePath(QString::fromStdString(name)).toStdString(); }
    std::string successFor(const std::string& name) const { return "success:Device logs saved to: " + saved(name); }
    // Reads the fake clock at the time of the call, so it matches the export only if the clock has
    // not moved since the name was made.
    std::string generatedName() { return "device-log-" + LogExportFile::timeStamp(clock->now()) + ".tar.gz"; }

    base::ScopedFakeClock clock;
    std::string subnet;
    DeviceLogStandin standin;
    QTemporaryDir target;
    QTemporaryDir temporary;
    FakeNetwork net;
    FakePicker picker;
    RecordingToasts toasts;
    EnglishTexts texts;
    LogExportFile files;
    // Built from the members above and therefore declared last: it is constructed after them and
    // destroyed before them.
    DeviceLogExportUtil util{net, picker, toasts, texts.port, files, temporary.path()};
};

TEST_F(DeviceLogExportTest, ARefusedCandidateIsPassedAndTheHeaderNameKeptWithoutItsFolders) {
    // The download goes direct whatever proxy the environment names.
    test::ScopedEnvironment environment;
    // If the download used one of these proxies, the request would go to port 9 and the test
    // server would record nothing.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) {
        environment.set(name, "http://127.0.0.1:9");
    }
    // Nothing listens at .2, so the first candidate is refused and .1 is reached as the second.
    serve(1, {200, {{"Content-Disposition", "attachment; filename=\"../x/dev.tar.gz\""}}, 300000});
    exportNow();

    EXPECT_EQ(toasts.shown, std::vector<std::string>{successFor("dev.tar.gz")});
    EXPECT_EQ(picker.titles, std::vector<std::string>{"Select a folder to save device logs"});
    EXPECT_EQ(logan_test::readAll(QString::fromStdString(saved("dev.tar.gz"))), pattern(300000));
    EXPECT_EQ(standin.requests(at(1)), std::vector<QByteArray>{"GET /log HTTP/1.1"});
    EXPECT_TRUE(standin.lastRequestHead(at(1)).contains("\r\nHost: " + at(1).toString().toLatin1() + ":7890"));
    EXPECT_EQ(downloads(), QStringList{"dev.tar.gz"});  // the download stays in the temporary folder
    EXPECT_TRUE(QFileInfo(temporary.path()).isDir());
    // Connections close through the event loop, so the count has to be awaited.
    EXPECT_TRUE(test::runUntil([&] { return standin.openConnections() == 0; }));
}

TEST_F(DeviceLogExportTest, AnErrorStatusPassesToTheNextCandidateAndNoHeaderGivesTheGeneratedName) {
    // The 404 carries a body of 1000 bytes, so it is the status that rejects it and not an empty
    // download.
    serve(2, {404, {}, 1000});
    serve(1, {200, {}, 5000});
    exportNow();

    EXPECT_EQ(toasts.shown, std::vector<std::string>{successFor(generatedName())});
    EXPECT_EQ(logan_test::readAll(QString::fromStdString(saved(generatedName()))), pattern(5000));
    EXPECT_EQ(standin.requests(at(2)).size(), 1u);
    EXPECT_EQ(picker.titles.size(), 1u);  // the 404's body never reached the picker
    EXPECT_EQ(downloads(), QStringList{QString::fromStdString(generatedName())});
}

TEST_F(DeviceLogExportTest, AnEmptyBodyAndARedirectFailTheirCandidatesAndAllFailingSaysSo) {
    // The redirect's target would deliver a good log. It is served so that following the redirect
    // would be noticed, both in its requests and in the toast.
    serve(99, {200, {}, 100});
    serve(2, {200, {}, 0});
    serve(1, {302, {{"Location", "http://" + at(99).toString().toLatin1() + ":7890/log"}}, 0});
    serve(77, {500, {}, 10});
    logan_test::LoganCapture capture;
    exportNow();

    EXPECT_EQ(toasts.shown, std::vector<std::string>{"failure:Failed to export device logs"});
    // Each candidate is asked exactly once, with no retry.
    for (const int last : {2, 1, 77}) EXPECT_EQ(standin.requests(at(last)).size(), 1u) << last;
    EXPECT_TRUE(standin.requests(at(99)).empty());
    // The folder is asked for only once a download has succeeded.
    EXPECT_TRUE(picker.titles.empty());
    EXPECT_TRUE(capture.records.empty());
    EXPECT_TRUE(downloads().isEmpty());
}

TEST_F(DeviceLogExportTest, ACandidateSilentFor20SecondsFailsAndIsClosed) {
    serve(2, {200, {}, 10000, true});
    serve(1, {200, {}, 10});
    const auto exported = start();
    // The request has to arrive before the clock moves; otherwise the 20 seconds could pass before
    // the wait for data had begun.
    ASSERT_TRUE(test::runUntil([&] { return standin.requests(at(2)).size() == 1; }));
    clock->advance(20s);
    ASSERT_TRUE(test::runUntilComplete(exported));

    EXPECT_EQ(toasts.shown, std::vector<std::string>{successFor(generatedName())});
    EXPECT_EQ(standin.requests(at(1)).size(), 1u);
    EXPECT_TRUE(test::runUntil([&] { return standin.openConnections() == 0; }));
    EXPECT_EQ(downloads(), QStringList{QString::fromStdString(generatedName())});
}

TEST_F(DeviceLogExportTest, CancellingThePickerAfterADownloadEndsSilently) {
    serve(2, {200, {}, 10});
    // Served but never asked: a cancelled picker ends the whole export and is not treated as a
    // failed candidate.
    serve(1, {200, {}, 10});
    picker.answer = std::nullopt;
    exportNow();

    EXPECT_TRUE(toasts.shown.empty());
    EXPECT_EQ(picker.titles.size(), 1u);
    EXPECT_TRUE(standin.requests(at(1)).empty());
}

// Three states lead to the same message: the tunnel is down, there is no network information, and
// there is no network controller. The server at .2 is there to show that no request was sent.
TEST_F(DeviceLogExportTest, WithoutATunnelOrACandidateAsksToConnectFirst) {
    serve(2, {200, {}, 10});
    net.up = false;
    exportNow();
    net.up = true;
    net.info = std::nullopt;
    exportNow();
    NoNetworkController none;
    DeviceLogExportUtil withoutController(none, picker, toasts, texts.port, files, temporary.path());
    ASSERT_TRUE(test::runUntilComplete(withoutController.exportDeviceLogs()));

    const std::string connectFirst = "failure:Export failed, please connect to the device first.";
    EXPECT_EQ(toasts.shown, (std::vector<std::string>{connectFirst, connectFirst, connectFirst}));
    EXPECT_TRUE(standin.requests(at(2)).empty());
}

TEST_F(DeviceLogExportTest, ABodyOverTheCapFailsAndLeavesNoPartialFile) {
    // One byte more than allowed fails this candidate, and the export goes on to .1. The only file
    // found afterwards is the one from .1, so the oversized download was removed.
    serve(2, {200, {}, DeviceLogExportUtil::kMaxLogBytes + 1});
    serve(1, {200, {{"Content-Disposition", "attachment; filename=\"CON\""}}, 10});
    exportNow();

    EXPECT_EQ(toasts.shown, std::vector<std::string>{successFor(generatedName())});
    EXPECT_EQ(downloads(), QStringList{QString::fromStdString(generatedName())});
}

TEST_F(DeviceLogExportTest, AColonInTheHeaderNameGivesTheGeneratedName) {
    // The same name rule as in the header cases, this time through a real response and down to the
    // saved path.
    serve(2, {200, {{"Content-Disposition", "attachment; filename=\"a:b\""}}, 10});
    exportNow();
    EXPECT_EQ(toasts.shown, std::vector<std::string>{successFor(generatedName())});
}

}  // namespace
