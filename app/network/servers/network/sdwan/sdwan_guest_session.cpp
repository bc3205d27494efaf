#include "app/network/servers/network/sdwan/sdwan_guest_session.h"

#include "app/network/_dio/lumvale/tolvar_interceptor.h"
#include "app/storage/lifecycle/app_storage.h"
#include "app/utils/text_util.h"

#include <memory>

namespace lumvale {

namespace {

std::string& memoryClientId() {
    static std::string id;
    return id;
}

// The info's `key` as trimmed text, or "" without one.
std::string infoText(const SdwanGuestSession::Response& response, const char* key) {
    return text_util::trimmed(infoValueText(response.data, key).value_or(""));
}

// At most one creation of a kind at a time; it is forgotten when it ends.
template <class Result>
class SingleFlight {
public:
    template <class Start>
    base::Future<Result> run(Start start) {
        if (_pending) return *_pending;
        const std::uint64_t generation = ++_generation;
        base::Future<Result> creation = start();
        _pending = creation;
        creation.onComplete([this, generation](const base::Future<Result>&) {
            if (_generation == generation) _pending.reset();
        });
        return creation;
    }

private:
    std::optional<base::Future<Result>> _pending;
    std::uint64_t _generation = 0;
};

SingleFlight<SdwanGuestSession::ClientIdResult>& clientIdCreation() {
    static SingleFlight<SdwanGuestSession::ClientIdResult> flight;
    return flight;
}

SingleFlight<SdwanGuestSession::GuestTokenResult>& guestTokenCreation() {
    static SingleFlight<SdwanGuestSession::GuestTokenResult> flight;
    return flight;
}

base::Future<SdwanGuestSession::ClientIdResult> createClientId(SdwanGuestSession::Request create,
                                                               SdwanGuestSession::Save save) {
    const base::Future<SdwanGuestSession::Response> created = create();
    SdwanGuestSession::Response response = co_await created;
    const std::string id = response.successed() ? infoText(response, "clientKey") : "";
    if (id.empty()) co_return SdwanGuestSession::ClientIdResult{"", std::move(response)};
    const base::Future<void> saved = save(id);
    co_await saved;
    co_return SdwanGuestSession::ClientIdResult{id, std::nullopt};
}

base::Future<SdwanGuestSession::GuestTokenResult> createGuestToken(SdwanGuestSession::Request fetch,
                                                                   SdwanGuestSession::Save save) {
    const base::Future<SdwanGuestSession::Response> fetched = fetch();
    SdwanGuestSession::Response response = co_await fetched;
    if (!response.successed()) co_return SdwanGuestSession::GuestTokenResult{std::move(response), ""};
    const std::string token = infoText(response, "token");
    if (token.empty()) {
        response.code = kUnreadableEnvelopeCode;
        response.msg = "Guest token is missing";
        co_return SdwanGuestSession::GuestTokenResult{std::move(response), ""};
    }
    const base::Future<void> saved = save(token);
    co_await saved;
    co_return SdwanGuestSession::GuestTokenResult{std::nullopt, token};
}

}  // namespace

std::optional<std::string> infoValueText(const std::optional<base::Json>& info, const char* key) {
    if (!info || !info->is_object() || !info->contains(key)) return std::nullopt;
    const base::Json& value = (*info)[key];
    if (value.is_null()) return std::nullopt;
    return value.is_string() ? value.get<std::string>() : value.dump();
}

const std::string& SdwanGuestSession::clientId() { return memoryClientId(); }

void SdwanGuestSession::setClientId(std::string id) { memoryClientId() = std::move(id); }

base::Future<void> SdwanGuestSession::storeClientId(std::optional<std::string> id) {
    setClientId(id.value_or(""));
    AppStorage* storage = AppStorage::registered();
    if (!storage) co_return;
    const base::Future<void> saved = storage->device().saveClientId(std::move(id));
    co_await saved;
}

base::Future<void> SdwanGuestSession::storeGuestToken(std::optional<std::string> token) {
    AppStorage* storage = AppStorage::registered();
    if (!storage) co_return;
    const base::Future<void> saved = storage->auth().saveGuestToken(std::move(token));
    co_await saved;
}

base::Future<SdwanGuestSession::ClientIdResult> SdwanGuestSession::ensureClientIdForNewToken(
    std::string cachedClientId, Request create, Save save) {
    std::string cached = text_util::trimmed(cachedClientId);
    if (!cached.empty()) return base::Future<ClientIdResult>::value({std::move(cached), std::nullopt});
    return clientIdCreation().run([&] { return createClientId(std::move(create), std::move(save)); });
}

base::Future<SdwanGuestSession::GuestTokenResult> SdwanGuestSession::ensureGuestTokenForRequest(
    std::optional<std::string> storedToken, Request fetch, Save save) {
    std::string stored = text_util::trimmed(storedToken.value_or(""));
    if (!stored.empty()) return base::Future<GuestTokenResult>::value({std::nullopt, std::move(stored)});
    return guestTokenCreation().run([&] { return createGuestToken(std::move(fetch), std::move(save)); });
}

bool SdwanGuestSession::isGuestBootstrapPath(std::string_view path) {
    const std::string normalized = TolvarInterceptor::_pathOf(path);
    // The two full paths end the same way, so the endings decide.
    return normalized.ends_with("/p/client/v1/create") || normalized.ends_with("/p/client/v1/token");
}

bool SdwanGuestSession::shouldRefreshGuestToken(bool alreadyRetried, std::string_view path, std::int64_t code) {
    return (code == -1002 || code == 10000002) && !alreadyRetried && !isGuestBootstrapPath(path);
}

}  // namespace lumvale
