#include "app/controller/device_image_repository.h"

#include "app/controller/device_image_entry.h"

#include "base/async/fake_clock.h"
#include "tests/app/network/servers/network/service_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {


constexpr const char* kScope = "https://api.example.test";
// Requests made as a guest arrive at this path and signed-in ones at kUserPath, so counting per
// path shows which identity was used.
constexpr const char* kGuestPath = "/inc/m-lumvale/p/device/v1/product/image";
constexpr const char* kUserPath = "/inc/m-lumvale/device/v1/product/image";

// The repository over the device service and the control-plane stand-in over TLS;
// its clock is the fake one, the requests' the real one.
class DeviceImages : public service_test::ServiceFixture {
protected:
    DeviceImages() { holdGuestToken(); }

    std::optional<std::string> resolve(std::optional<std::string> model, bool loggedIn = false) {
        return test::await(repository.resolve(std::move(model), kScope, loggedIn));
    }
    // Sums both paths, so a lookup made under the wrong identity is still noticed.
    int lookups() const { return requestCount(kGuestPath) + requestCount(kUserPath); }
    // The stand-in names its pictures at the origin the request reached.
    std::string pictureOf(const std::string& model) const {
        return "https://localhost:" + std::to_string(port) + "/products/" + model + "/front.png";
    }
    // Writes an entry as if an earlier run had left it, in the guest's key only (the false
    // argument). The signed-in key for the same model stays empty.
    void store(const std::string& model, const std::string& url, base::Clock::WallTime expires) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(expires.time_since_epoch()).count();
        preferences.values[DeviceImageRepository::cacheKey(kScope, false, model)] =
            base::Json{{"url", url}, {"expires", ms}}.dump();
    }

    base::FakeClock clock;
    storage_test::MemoryBackend preferences;
    // Declared after the clock and the preferences because it is built from them; members are
    // initialised in declaration order.
    DeviceImageRepository repository{app.device, preferences, clock};
};

// A missing, an empty and a whitespace-only model are all treated alike: no picture and no request
// under either path.
TEST_F(DeviceImages, ABlankModelGivesNoneWithoutALookup) {
    for (const std::optional<std::string>& model : {std::optional<std::string>(), std::optional<std::string>(""),
                                                   std::optional<std::string>(" \t ")}) {
        EXPECT_EQ(resolve(model), std::nullopt);
    }
    EXPECT_EQ(lookups(), 0);
}

TEST_F(DeviceImages, TwoIconsOfOneModelShareOneLookupAndTheAnswerIsKept) {
    // Both calls are made before either is awaited, so the second finds the first still under way
    // and must join it. The blanks around the second model must not make it a different key.
    const auto first = repository.resolve("VX1", kScope, false);
    const auto second = repository.resolve(" VX1 ", kScope, false);
    EXPECT_EQ(test::await(first), pictureOf("VX1"));
    EXPECT_EQ(test::await(second), pictureOf("VX1"));
    EXPECT_EQ(resolve("VX1"), pictureOf("VX1"));
    EXPECT_EQ(lookups(), 1);

    // Stored for a day under the pinned key.
    const std::string key = DeviceImageRepository::cacheKey(kScope, false, "VX1");
    // Pins the key's exact text: a change to how it is derived would orphan entries already stored
    // on devices. It also shows that " VX1 " and "VX1" share one key.
    EXPECT_EQ(DeviceImageRepository::cacheKey(kScope, false, " VX1 "),
              "device-image-v1-7d6f864cf36995396a094a4198d5930ce24b873ee3e18386a920246d20de4e10");
    // The clock has not moved yet, so the expiry is its starting time plus one day in
    // milliseconds. Comparing parsed JSON leaves the order of the fields free.
    EXPECT_EQ(base::Json::parse(preferences.values.at(key)),
              (base::Json{{"url", pictureOf("VX1")}, {"expires", 1767225600000 + 86400000}}));
    // Advancing by exactly the lifetime is enough to expire the answer. Clearing the preferences
    // removes the stored copy, so the address can only come from a second lookup.
    clock.advance(DeviceImageRepository::kFoundLifetime);
    preferences.values.clear();
    EXPECT_EQ(resolve("VX1"), pictureOf("VX1"));
    EXPECT_EQ(lookups(), 2) << "a day later the cloud is asked again";
}

TEST_F(DeviceImages, WithoutAPictureTheLastKnownAddressIsShownForAMinute) {
    // The reply names the model but carries no frontViewUrl. The script belongs to the path, so
    // VX2 gets the same reply as VX1.
    standin.script(kGuestPath, ScriptedReply{.info = {{"model", "VX1"}}});
    // Expired one second ago: too old to spare a lookup, yet still good as a fallback when the
    // lookup finds nothing.
    store("VX1", "https://cdn.example.test/old.png", clock.now() - std::chrono::seconds(1));

    EXPECT_EQ(resolve("VX1"), "https://cdn.example.test/old.png");
    EXPECT_EQ(resolve("VX2"), std::nullopt);
    EXPECT_EQ(lookups(), 2);
    // One tick before the limit both outcomes are still remembered, the old address for VX1 and
    // the absence for VX2, so the count stays at 2.
    clock.advance(DeviceImageRepository::kMissingLifetime - base::Duration(1));
    EXPECT_EQ(resolve("VX1"), "https://cdn.example.test/old.png");
    EXPECT_EQ(resolve("VX2"), std::nullopt);
    EXPECT_EQ(lookups(), 2);

    clock.advance(base::Duration(1));
    standin.unscript(kGuestPath);
    EXPECT_EQ(resolve("VX1"), pictureOf("VX1"));
    EXPECT_EQ(lookups(), 3);
}

TEST_F(DeviceImages, AnAddressThatIsNotHttpWithAHostCountsAsNone) {
    const std::pair<const char*, base::Json> cases[] = {
        {"ftp", "ftp://cdn.example.test/a.png"},
        {"no host", "https:///a.png"},
        {"not an address", "front view"},
        {"not text", 42},
    };
    // The case's name doubles as the model, giving every case its own key. With one shared model,
    // the miss remembered from the first case would answer the others.
    for (const auto& [name, url] : cases) {
        standin.script(kGuestPath, ScriptedReply{.info = {{"model", name}, {"frontViewUrl", url}}});
        EXPECT_EQ(resolve(name), std::nullopt) << name;
    }
    // A miss is not written to the preferences; only found addresses are stored.
    EXPECT_TRUE(preferences.values.empty());
}

// Blanks at the ends go, the scheme and host become lower case, and the blank inside the path
// becomes %20. The case of the path is kept, as in "VX%201".
TEST_F(DeviceImages, AnAddressIsKeptInOneNormalisedForm) {
    EXPECT_EQ(DeviceImageEntry::pictureAddress("  HTTPS://Cdn.Example.TEST/products/VX 1/front.png "),
              "https://cdn.example.test/products/VX%201/front.png");
}

TEST_F(DeviceImages, TheHundredAndFirstKeyEvictsTheFirst) {
    // The stored entries fill the memory without a lookup.
    for (int i = 0; i <= 100; ++i) {
        // Runs from M0 to M100, which makes 101 keys, one more than the memory holds. The hour
        // left on each entry keeps it valid without a request.
        store("M" + std::to_string(i), pictureOf("M" + std::to_string(i)), clock.now() + std::chrono::hours(1));
        EXPECT_EQ(resolve("M" + std::to_string(i)), pictureOf("M" + std::to_string(i)));
    }
    preferences.values.clear();
    // With the preferences empty, only memory can answer. M1 is asked before M0 because fetching
    // M0 again adds a key and could push M1 out.
    EXPECT_EQ(resolve("M1"), pictureOf("M1"));
    EXPECT_EQ(lookups(), 0);
    EXPECT_EQ(resolve("M0"), pictureOf("M0"));
    EXPECT_EQ(lookups(), 1);
}

// The same model is looked up once per identity and stored twice, so a guest's answer is never
// handed to a signed-in user or the reverse.
TEST_F(DeviceImages, SignedInAndGuestUseTwoKeys) {
    signInUser();
    EXPECT_EQ(resolve("VX1", false), pictureOf("VX1"));
    EXPECT_EQ(resolve("VX1", true), pictureOf("VX1"));
    EXPECT_EQ(requestCount(kGuestPath), 1);
    EXPECT_EQ(requestCount(kUserPath), 1);
    EXPECT_EQ(preferences.values.size(), 2u);
}

// Broken stored text must neither fail the resolve nor count as a miss; the lookup goes ahead as
// if nothing were stored.
TEST_F(DeviceImages, AnUnreadableStoredEntryIsPassedOver) {
    preferences.values[DeviceImageRepository::cacheKey(kScope, false, "VX1")] = "{not json";
    EXPECT_EQ(resolve("VX1"), pictureOf("VX1"));
    EXPECT_EQ(lookups(), 1);
}

}  // namespace
