/*
 * Checks how a stored access mode becomes a proxy mode code, including the fallbacks for unknown
 * modes, missing networks and missing storage. AccessModeUtil is given no storage, so the fixture
 * registers one in memory before each test and puts the previous one back afterwards.
 */
#include "app/pages/connection/access_mode/access_mode_util.h"

#include "app/storage/lifecycle/app_storage.h"
#include "tests/app/storage/storage_fakes.h"
#include "tests/app/utils/logan/logan_capture.h"
#include "tests/support/run_loop.h"

#include <gtest/gtest.h>

using namespace lumvale;

namespace {

class AccessModeUtilTest : public testing::Test {
protected:
    AccessModeUtilTest() : storage(storage_test::memoryAppStorage()) {
        // Registering returns the instance it replaces, which the destructor needs to restore.
        _previous = AppStorage::registerInstance(storage);
    }
    ~AccessModeUtilTest() override { AppStorage::registerInstance(std::move(_previous)); }

    logan_test::LoganCapture log;
    std::shared_ptr<AppStorage> storage;

private:
    std::shared_ptr<AppStorage> _previous;
};

TEST_F(AccessModeUtilTest, ProxyModeOfTheStoredAccessMode) {
    test::await(storage->network().saveAccessMode("internetOnly", "net-1"));
    test::await(storage->network().saveAccessMode("somethingElse", "net-2"));
    struct Case {
        std::optional<std::string> networkId;
        const char* code;
    };
    // Spaces around an id are dropped, so "  net-1 " finds 002; an unknown mode, an unsaved
    // network and a blank or absent id give 001.
    const Case cases[] = {
        {"net-1", "002"}, {"  net-1 ", "002"}, {"net-2", "001"}, {"net-3", "001"}, {"  ", "001"}, {std::nullopt, "001"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AccessModeUtil::currentProxyModeFor(c.networkId), c.code) << c.networkId.value_or("(none)");
    }

    // Without a network of its own, the lookup reads the active network's mode.
    test::await(storage->network().saveNetworkId("net-1"));
    EXPECT_EQ(AccessModeUtil::currentProxyModeFor("  "), "002");
    EXPECT_EQ(AccessModeUtil::currentFor(), AccessMode::internetOnly);

    // The fixture's `storage` keeps the object alive while nothing is registered.
    AppStorage::registerInstance(nullptr);
    EXPECT_EQ(AccessModeUtil::currentProxyModeFor("net-1"), "001") << "no storage: full access";
    AppStorage::registerInstance(storage);
}

}  // namespace
