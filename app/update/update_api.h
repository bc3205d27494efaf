#pragma once
// Fetches the update manifest from the update host with the one update HTTP
// client, made at its first use and kept until the owner goes.
//
// Thread rule: UI thread only. The bypass resolver, the known API addresses and
// the HTTP log's recorder belong to the owner and must outlive this object. A
// fetch still running when this object goes completes on its own as cancelled,
// touching nothing of it nor of them. Not guaranteed: there is no cache, so every
// call fetches again.
#include "app/network/_dio/base/http_client.h"
#include "base/async/future.h"
#include "base/async/lifetime.h"
#include "base/json.h"

#include <optional>

namespace lumvale {

class AppGlobalData;
class BypassResolver;
class LoganHttpRecorder;

class UpdateApi {
public:
    // The update host answers within these limits or the fetch fails.
    static constexpr base::Duration kConnectTimeout{30000};
    static constexpr base::Duration kReceiveTimeout{30000};

    UpdateApi(BypassResolver& bypass, AppGlobalData& apiAddresses, LoganHttpRecorder& httpLog);
    UpdateApi(const UpdateApi&) = delete;
    UpdateApi& operator=(const UpdateApi&) = delete;

    // The manifest as a JSON object, or none when it could not be fetched or is
    // not a JSON object (each failure is logged). Never fails.
    base::Future<std::optional<base::Json>> fetchVersionJson();

    // The update client: no send limit, the owner's guard and the log's interceptor first, the
    // control-plane connection adapter (the update host is one of its
    // maintenance hosts: always direct, TLS checked against its name) and no
    // token, signature or request-id header. Its requests end as cancelled once `owner` has ended.
    static HttpClient createDio(BypassResolver& bypass, AppGlobalData& apiAddresses, LoganHttpRecorder& httpLog,
                                base::LifetimeWatch owner);

private:
    HttpClient& dio();

    BypassResolver& _bypass;
    AppGlobalData& _apiAddresses;
    LoganHttpRecorder& _httpLog;
    std::optional<HttpClient> _dio;
    base::Lifetime _lifetime;
};

}  // namespace lumvale
