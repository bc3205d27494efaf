#pragma once
// The guest session of this installation: the client id the control plane gave
// it and the guest token, each made at most once at a time. Callers that find
// no id (or no token) while a creation runs share that creation's outcome. It is
// the control-plane client's source of new guest tokens; its own calls go
// through a client that never renews a token.
//
// Thread rule: UI thread only. The client, storage, shell and device information
// it is built with must outlive it. Work still running when it goes ends at its
// next step as cancelled, storing and showing nothing and reaching nothing of it.
#include "app/network/_dio/lumvale/app_shell_ports.h"
#include "app/network/_dio/lumvale/base_response.h"
#include "app/network/_dio/lumvale/guest_api.h"
#include "app/network/_dio/lumvale/guest_token_source.h"
#include "app/network/servers/network/sdwan/sdwan_service.h"
#include "app/utils/single_flight.h"
#include "base/async/future.h"
#include "base/async/lifetime.h"
#include "base/json.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace lumvale {

class AppStorage;
class DesktopInfoUtil;

// The control plane does not know the client id.
inline constexpr std::int64_t kUnknownClientCode = 50003230;

class SdwanGuestSession final : public GuestTokenSource {
public:
    using Response = BaseResponse<base::Json>;
    // The client id, or "" with the response that failed to give one.
    using ClientIdResult = std::pair<std::string, std::optional<Response>>;
    // The response that failed to give a token (none on success), and the token.
    using GuestTokenResult = std::pair<std::optional<Response>, std::string>;
    using Request = std::function<base::Future<Response>()>;
    using Save = std::function<base::Future<void>(std::string)>;

    // `client` sends the registration and guest-token calls.
    // `deviceInfo` describes this computer in the registration.
    SdwanGuestSession(const OxTolvar& client, AppStorage& storage, ShellPorts shell, DesktopInfoUtil& deviceInfo);

    // Registers this installation; the client id is the "clientKey" of the info.
    base::Future<Response> getClientId(SdwanBootstrapArgs args = {});
    // A guest token for the client id (registering first when there is none);
    // the token is the "token" of the info. Storing it is the caller's business.
    base::Future<Response> getNewToken(SdwanBootstrapArgs args = {});

    // The client id in memory: "" when there is none.
    const std::string& clientId() const { return _clientId; }
    void setClientId(std::string id) { _clientId = std::move(id); }
    // Keeps the client id in memory and in the device store (none or "" forgets it).
    base::Future<void> storeClientId(std::optional<std::string> id);
    // Keeps the guest token in the account store (none clears it).
    base::Future<void> storeGuestToken(std::optional<std::string> token) override;

    base::Future<ClientIdResult> ensureClientIdForNewToken(std::string cachedClientId, Request create, Save save);
    // A reply that succeeds without a token becomes the failure -999 "Guest token is missing".
    base::Future<GuestTokenResult> ensureGuestTokenForRequest(std::optional<std::string> storedToken, Request fetch,
                                                              Save save);

    base::Future<BaseResponse<base::Json>> renewGuestToken(bool showTimestampError) override;
    // A diagnostic, and a new registration when the control plane no longer knows this client.
    base::Future<void> handleRenewalFailure(ResponseEnvelope response) override;
    // Forgets the client id (stored and in memory) and registers once more; a
    // failure is recorded and not retried: the next token request registers again.
    base::Future<void> clearGuestClientIdAndReRegister();

    // -1002 or 10000002, not retried yet, and not a guest bootstrap path.
    static bool shouldRefreshGuestToken(bool alreadyRetried, std::string_view path, std::int64_t code);
    // The registration and guest-token paths, which never renew a token of their own.
    static bool isGuestBootstrapPath(std::string_view path);

private:
    // Keeps a new client id in storage and memory, with the version it was made by.
    base::Future<void> saveNewClientId(std::string id);
    // The clock toast for a rejected request timestamp.
    void showClockToast(const ResponseEnvelope& response) const;

    const OxTolvar& _client;
    AppStorage& _storage;
    ShellPorts _shell;
    DesktopInfoUtil& _deviceInfo;
    std::string _clientId;
    SingleFlight<ClientIdResult> _clientIdCreation;
    SingleFlight<GuestTokenResult> _guestTokenCreation;
    base::Lifetime _lifetime;
};

}  // namespace lumvale
