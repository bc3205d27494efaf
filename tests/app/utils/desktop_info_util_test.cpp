/*
 * Drives a cached loader of desktop information through a fake platform whose answer the test
 * releases by hand. That leaves room between question and answer to overlap calls, raise errors or
 * destroy the loader. A good answer is kept for later calls, while a failed one lets the next call
 * ask again. The last tests cover the Linux side: parsing a kernel release and reading the real
 * machine.
 */
#include "app/utils/desktop_info_util.h"
#include "app/utils/desktop_info_platform_linux.h"

#include "tests/support/run_loop.h"

#include <QSysInfo>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace lumvale;

namespace {

// A platform that answers when the test says so, and counts the questions.
class FakePlatform {
public:
    int calls = 0;
    base::Completer<DesktopPlatformInfo> pending;

    DesktopInfoUtil::PlatformReader reader() {
        // The reader keeps a pointer to this object, which therefore has to outlive each loader
        // built from it.
        return [this] {
            ++calls;
            // Each question gets a new completer, since the one from a failed load is already
            // completed and could not serve the retry.
            pending = {};
            return pending.future();
        };
    }
};

class DesktopInfoUtilTest : public ::testing::Test {
protected:
    // Declared before util because util's reader points into it; members are destroyed in reverse
    // order.
    FakePlatform platform;
    DesktopInfoUtil util{platform.reader()};
};

const DesktopPlatformInfo kWindows11{"DESK-7", 10, 0, 22631};

TEST_F(DesktopInfoUtilTest, LoadsOnceForCallersThatOverlap) {
    const base::Future<void> first = util.loadInfo();
    const base::Future<void> second = util.loadInfo();
    // The second call joined the load under way instead of asking again.
    EXPECT_EQ(platform.calls, 1);
    EXPECT_EQ(util.systemVersion(), std::nullopt);
    EXPECT_EQ(util.clientName(), std::nullopt);

    platform.pending.complete(kWindows11);
    test::await(first);
    test::await(second);
    EXPECT_EQ(util.systemVersion(), "10.0.22631");
    EXPECT_EQ(util.clientName(), "DESK-7");

    test::await(util.loadInfo());
    EXPECT_EQ(platform.calls, 1);
}

TEST_F(DesktopInfoUtilTest, PlatformErrorLeavesItUnloadedAndTheNextCallTriesAgain) {
    const base::Future<void> failed = util.loadInfo();
    // An error of the platform's own type is swallowed by the loader; other types go through to
    // the caller, as the next test shows.
    platform.pending.completeError(DesktopInfoPlatformException("no device information"));
    test::await(failed);  // completes without an error
    EXPECT_EQ(util.systemVersion(), std::nullopt);

    const base::Future<void> retry = util.loadInfo();
    EXPECT_EQ(platform.calls, 2);
    platform.pending.complete(kWindows11);
    test::await(retry);
    EXPECT_EQ(util.systemVersion(), "10.0.22631");
}

TEST_F(DesktopInfoUtilTest, OtherErrorsReachTheCaller) {
    const base::Future<void> failed = util.loadInfo();
    platform.pending.completeError(std::runtime_error("unexpected"));
    EXPECT_THROW(test::await(failed), std::runtime_error);
    EXPECT_EQ(util.clientName(), std::nullopt);
}

TEST_F(DesktopInfoUtilTest, ALoadStillRunningWhenTheObjectGoesEndsWithoutIt) {
    base::Future<void> load;
    {
        // The inner scope destroys the loader while its question is open. The answer then has to
        // complete the caller's future without touching the dead object.
        DesktopInfoUtil gone{platform.reader()};
        load = gone.loadInfo();
    }
    platform.pending.complete(kWindows11);
    test::await(load);
}

TEST_F(DesktopInfoUtilTest, SystemVersionNeedsAllThreeNumbers) {
    const base::Future<void> load = util.loadInfo();
    // Without a build number there is no version at all, not a shortened "10.0", but the name is
    // still given.
    platform.pending.complete(DesktopPlatformInfo{"DESK-7", 10, 0, std::nullopt});
    test::await(load);
    EXPECT_EQ(util.clientName(), "DESK-7");
    EXPECT_EQ(util.systemVersion(), std::nullopt);
}

// Each part gives its leading digits, so "0-18-amd64" is 0. The first part without any ends the
// parse: "4.x.1" yields 4 and no build.
TEST(DesktopInfoPlatform, ParsesTheLeadingNumbersOfAKernelRelease) {
    const struct {
        const char* release;
        std::optional<std::int64_t> major, minor, build;
    } cases[] = {
        {"6.1.0-18-amd64", 6, 1, 0},
        {"5.15.153.1-microsoft-standard-WSL2", 5, 15, 153},
        {"6.8.0+", 6, 8, 0},
        {"4.19", 4, 19, std::nullopt},
        {"4.x.1", 4, std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const DesktopPlatformInfo info = parseKernelRelease(c.release);
        EXPECT_EQ(info.majorVersion, c.major) << c.release;
        EXPECT_EQ(info.minorVersion, c.minor) << c.release;
        EXPECT_EQ(info.buildNumber, c.build) << c.release;
    }
}

TEST(DesktopInfoPlatform, ReadsThisMachine) {
    const DesktopPlatformInfo info = readDesktopPlatformInfo();
    EXPECT_EQ(info.computerName, QSysInfo::machineHostName().toStdString());
    ASSERT_TRUE(info.majorVersion && info.minorVersion && info.buildNumber);
    // The third part is not compared, as it can carry a suffix in the release text.
    EXPECT_EQ(std::to_string(*info.majorVersion) + "." + std::to_string(*info.minorVersion),
              QSysInfo::kernelVersion().section(QLatin1Char('.'), 0, 1).toStdString());
}

}  // namespace
