/*
 * Checks a backend that encrypts text into an envelope, hands it to a credential store under its
 * key and reads it back before the write counts as done. The in-memory driver is shared with the
 * test, which can inspect the stored envelope, plant values or change what gets stored. Writes of
 * one key take turns, and a second driver that answers late holds them open to show overlap and
 * the loss of the backend midway.
 */
#include "app/storage/backends/secure_backend.h"

#include "app/storage/backends/storage_errors.h"
#include "tests/app/storage/storage_fakes.h"
#include "tests/support/run_loop.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

using namespace lumvale;

namespace {

const QByteArray kBackendKey(32, '\x33');

class SecureBackendTest : public testing::Test {
protected:
    std::shared_ptr<storage_test::MemorySecureStorage> driver = std::make_shared<storage_test::MemorySecureStorage>();
    SecureBackend backend{driver, StorageCrypto{}, kBackendKey};
};

TEST_F(SecureBackendTest, StoresTheEnvelopeAndReadsTheText) {
    test::await(backend.write("token", std::string("abc")));
    ASSERT_TRUE(driver->items.count("token"));
    EXPECT_EQ(StorageCrypto().decryptString(driver->items["token"], kBackendKey), "abc");
    EXPECT_EQ(test::await(backend.read("token")), "abc");
}

TEST_F(SecureBackendTest, NothingOrAnEmptyTextReadsAsNone) {
    EXPECT_EQ(test::await(backend.read("absent")), std::nullopt);
    // Empty text is not an envelope and decrypting it would throw, so the backend has to treat it
    // as no value before it decrypts.
    driver->items["empty"] = "";
    EXPECT_EQ(test::await(backend.read("empty")), std::nullopt);
    test::await(backend.write("token", std::string("abc")));
    test::await(backend.write("token", std::string()));
    EXPECT_FALSE(driver->items.count("token"));
}

TEST_F(SecureBackendTest, AWriteThatDoesNotReadBackFails) {
    // The replacement is a proper envelope under the right key, so decryption succeeds and only
    // comparing the texts finds the difference; the garbage further down fails earlier, in
    // decryption, and gives another error type.
    driver->storedForm = [](const std::string&) { return StorageCrypto().encryptString("not mine", kBackendKey); };
    try {
        test::await(backend.write("lumvale.v1.device.client_id", std::string("mine")));
        ADD_FAILURE() << "the write did not fail";
    } catch (const StorageStateError& error) {
        EXPECT_STREQ(error.what(), "Secure write verification failed for lumvale.v1.device.client_id");
    }
    driver->storedForm = [](const std::string&) { return std::string("garbage"); };
    EXPECT_THROW(test::await(backend.write("k", std::string("mine"))), StorageDecryptionException);
}

// A credential store whose writes land at once but report their end only when
// released, as a store answering over a bus does.
class LateAnsweringSecureStorage : public storage_test::MemorySecureStorage {
public:
    base::Future<void> write(std::string key, std::string value) override {
        items[key] = value;
        base::Completer<void> answered;
        // The list holds a copy that shares its state with the local completer, so completing the
        // copy lets this write go on.
        _unanswered.push_back(answered);
        co_await answered.future();
    }
    void answerWrites() {
        // Emptying the list first means a write that begins while these are being completed joins
        // a new list instead of the one being looped over.
        for (auto& answered : std::exchange(_unanswered, {})) answered.complete();
    }

private:
    std::vector<base::Completer<void>> _unanswered;
};

TEST(SecureBackendOverlap, OverlappingWritesOfOneKeyBothSucceedAndTheLaterStays) {
    const auto driver = std::make_shared<LateAnsweringSecureStorage>();
    SecureBackend backend{driver, StorageCrypto{}, kBackendKey};
    const std::string key = "lumvale.v1.auth.release.guest_token";
    auto first = backend.write(key, std::string("first"));
    auto later = backend.write(key, std::string("later"));
    ASSERT_TRUE(test::runUntil([&] {
        // Answering has to be repeated, because the later write reaches the driver only once the
        // first is finished and would miss a single answer.
        driver->answerWrites();
        return first.isCompleted() && later.isCompleted();
    }));
    EXPECT_NO_THROW(first.result());
    EXPECT_NO_THROW(later.result());
    EXPECT_EQ(test::await(backend.read(key)), "later");
}

// The client quitting while the store has yet to answer: the write handed to the
// store still reads back and completes, the one queued behind it fails, and
// neither touches the freed backend (the sanitizers would stop the test).
TEST(SecureBackendOverlap, WritesThatOutliveTheBackendEndWithoutIt) {
    const auto driver = std::make_shared<LateAnsweringSecureStorage>();
    const std::string key = "lumvale.v1.auth.release.guest_token";
    auto backend = std::make_unique<SecureBackend>(driver, StorageCrypto{}, kBackendKey);
    auto begun = backend->write(key, std::string("begun"));
    auto queued = backend->write(key, std::string("queued"));
    backend.reset();
    ASSERT_TRUE(test::runUntil([&] {
        driver->answerWrites();
        return begun.isCompleted() && queued.isCompleted();
    }));
    EXPECT_NO_THROW(begun.result());
    try {
        queued.result();
        ADD_FAILURE() << "the queued write did not fail";
    } catch (const StorageStateError& error) {
        EXPECT_EQ(std::string(error.what()), "Secure storage closed before writing " + key);
    }
    // Read from the driver directly, as the backend is gone; finding the first text shows that the
    // queued write never got there.
    EXPECT_EQ(StorageCrypto().decryptString(driver->items[key], kBackendKey), "begun");
}

TEST_F(SecureBackendTest, AValueOfAnotherKeyIsADecryptionFailure) {
    driver->items["token"] = StorageCrypto().encryptString("abc", QByteArray(32, '\x34'));
    EXPECT_THROW(test::await(backend.read("token")), StorageDecryptionException);
}

}  // namespace
