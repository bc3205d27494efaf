/*
 * Holds the fixed table that pairs request paths with endpoint labels, and checks whether a text
 * is an acceptable label. isEndpointLabel() tries the fixed forms first and scans the labels of
 * catalogue() last. A label added to or removed from the table is therefore accepted or refused
 * without a change to the check, while a label that has no row needs its own test there.
 */
#include "app/utils/logan/logan_http_persistence_policy.h"

#include <algorithm>

namespace lumvale {

const std::vector<LoganHttpEndpoint>& LoganHttpPersistencePolicy::catalogue() {
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid. The rows are string views that own no text, which works because they point at
    // literals; a row made from a temporary string would dangle. Some paths begin others:
    // "/cloud-basic/cloud/v2/user" stands before "/cloud-basic/cloud/v2/user/check", so a lookup
    // by prefix in row order would meet "cloud-user-info" first.
    static const std::vector<LoganHttpEndpoint> rows = {
        {"/cloud-basic/cloud/v2/user/auth/send", "cloud-send-email-code"},
        {"/cloud-api/cloud/send/email", "cloud-send-2fa-email-code"},
        {"/cloud-basic/cloud/v2/auth/send/phone", "cloud-send-phone-code"},
        {"/cloud-basic/cloud/v3/auth/checkPassword", "cloud-check-password"},
        {"/cloud-basic/cloud/v2/user", "cloud-user-info"},
        {"/cloud-basic/cloud/v3/auth/user", "cloud-modify-user-info"},
        {"/cloud-api/cloud/user/delete/send-email", "cloud-delete-account-send-email"},
        {"/cloud-basic/cloud/v2/system/version", "cloud-version"},
        {"/cloud-basic/cloud/v2/user/isAuthorize", "cloud-is-authorize"},
        {"/cloud-api/cloud/user/send", "cloud-user-send-new-email"},
        {"/cloud-api/cloud/user/email", "cloud-user-check-new-email"},
        {"/cloud-api/cloud/user/original/send", "cloud-user-send-original-email"},
        {"/cloud-api/cloud/user/original/email", "cloud-user-check-original-email"},
        {"/inc/m-lumvale/device/v1/list", "device-list"},
        {"/inc/m-lumvale/device/v1/count", "device-total"},
        {"/inc/m-lumvale/device/v1/rename", "device-rename"},
        {"/inc/m-lumvale/device/v1/simpleInfo", "device-simple-info"},
        {"/inc/m-lumvale/device/v1/network/planInfo", "device-plan-info"},
        {"/inc/m-lumvale/device/v1/secondary/list", "device-client-list"},
        {"/inc/m-lumvale/device/v1/access/dynamic-code/list", "device-access-code-list"},
        {"/inc/m-lumvale/device/v1/access/dynamic-code/generate", "device-access-code-generate"},
        {"/inc/m-lumvale/v1/user/device/pay/url", "device-pay-url"},
        {"/inc/m-lumvale/p/network/v1/simpleInfo", "device-network-info"},
        {"/inc/m-lumvale/p/v1/share/networkInfo", "sdwan-new-simple-info"},
        {"/inc/m-lumvale/p/network/v1/list", "sdwan-get-join-list"},
        {"/cloud-basic/cloud/v2/auth/login", "cloud-login"},
        {"/cloud-basic/cloud/v2/oauth/login", "cloud-oauth-login"},
        {"/cloud-basic/cloud/v2/oauth/bind", "cloud-oauth-bind"},
        {"/cloud-basic/cloud/v2/user/check", "cloud-auth-check-2fa"},
        {"/cloud-basic/cloud/v2/user/register", "cloud-register"},
        {"/cloud-basic/cloud/v3/auth/password/reset", "cloud-reset-password-by-email"},
        {"/cloud-basic/cloud/v2/user/password/reset-byphone", "cloud-reset-password-by-phone"},
        {"/cloud-basic/cloud/v2/user/resetPassword", "cloud-reset-password-by-password"},
        {"/inc/m-lumvale/device/v1/bind-code/bind", "device-bind-code"},
        {"/inc/m-lumvale/device/v1/unbind", "device-unbind"},
        {"/inc/m-lumvale/device/v1/client/remove", "device-delete"},
        {"/inc/m-lumvale/p/client/v1/create", "sdwan-get-client-id"},
        {"/inc/m-lumvale/p/client/v1/token", "sdwan-new-token"},
        {"/inc/m-lumvale/p/dynamic-code/v1/access", "sdwan-visit-by-code"},
        {"/inc/m-lumvale/p/v1/network/join", "sdwan-join"},
        {"/inc/m-lumvale/p/network/v1/connect", "device-connect"},
        {"/inc/m-lumvale/p/network/v1/disconnect", "sdwan-disconnect"},
        {"/inc/m-lumvale/p/network/v1/config", "network-info"},
        {"/inc/m-lumvale/p/v1/network/netConfig", "sdwan-net-config"},
        {"/inc/m-lumvale/p/network/v1/remove", "sdwan-change-network"},
        {"/inc/m-lumvale/p/network/v1/preserve", "sdwan-save-only-net"},
        {"/inc/m-lumvale/p/v1/network/proxy/mode", "sdwan-network-proxy-mode"},
    };
    return rows;
}

bool LoganHttpPersistencePolicy::isEndpointLabel(std::string_view label) {
    // These three have no row in the catalogue, so the scan below would refuse them.
    if (label == "publicIpProbe" || label == "deviceExitIp" || label == "appVersion") return true;
    constexpr std::string_view otherPrefix = "other-";
    // The prefix settles the answer: a text beginning "other-" never reaches the scan, so a
    // catalogue label must not start that way.
    if (label.starts_with(otherPrefix)) {
        const std::string_view digest = label.substr(otherPrefix.size());
        // The length test also covers "other-" alone, since all_of is true for an empty range.
        // "other-0123456789ab" passes; "other-0123456789AB" fails on its capitals.
        return digest.size() == 12 && std::all_of(digest.begin(), digest.end(), [](char c) {
                   return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
               });
    }
    const auto& rows = catalogue();
    // Compares whole labels, case included: "device-list" is accepted, its path
    // "/inc/m-lumvale/device/v1/list" is refused.
    return std::any_of(rows.begin(), rows.end(), [label](const LoganHttpEndpoint& row) { return row.label == label; });
}

}  // namespace lumvale
