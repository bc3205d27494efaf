#pragma once
// Account requests that make the control plane send an e-mail present themselves as
// coming from the environment's web origin and name the desktop client. Every other
// request passes unchanged.
#include "app/configs/channel_type.h"
#include "base/json.h"

#include <optional>
#include <string_view>

namespace lumvale {

inline constexpr const char* kCloudEmailClientIdKey = "clientId";
inline constexpr const char* kCloudEmailClientId = "oxVexDesktop";

// The path of the request (a URI, or a path with a query) is one of the account e-mail paths.
bool isCloudEmailRequestPath(std::string_view path);

// {"Referer": origin, "Origin": origin} with the web origin of `channel`.
base::Json lumvaleEmailRequestHeadersForChannel(ChannelType channel);

// For an account e-mail path: `headers` (a JSON object of the request's headers) with the
// two headers of the current environment put over any of the same name, in any letter case.
base::Json applyCloudEmailRequestHeaders(std::string_view path, base::Json headers);

// For an account e-mail path with query parameters: a copy with the client id added.
// Absent parameters stay absent.
std::optional<base::Json> applyCloudEmailClientIdToQuery(std::string_view path, std::optional<base::Json> query);

// For an account e-mail path whose data is an object: a copy with the client id added.
base::Json applyCloudEmailClientIdToData(std::string_view path, base::Json data);

}  // namespace lumvale
