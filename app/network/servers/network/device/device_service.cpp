/*
 * Builds each device request in layers and sends it through the shared client. userCall supplies
 * the settings of a silent signed-in call, a method adjusts the fields that differ, and
 * sendWithBody or sendWithQuery adds the payload before send passes the call on by move. Replies
 * go back to the caller unread. The name of the field that carries the device's mac varies from
 * path to path, so it can't be unified here without a change on the server.
 */
#include "app/network/servers/network/device/device_service.h"

namespace lumvale {

namespace {

using Response = DeviceService::Response;

// The `timeout` default in RenameClientArgs is a separate 3000, so changing this value leaves
// renameClient as it was.
constexpr int kDeviceTimeoutMs = 3000;

// A silent call made as the signed-in user.
TolvarCall userCall(Method method, const char* path, int timeoutMs = kDeviceTimeoutMs) {
    // The payload, the cancel token and isJson stay at TolvarCall's own defaults; the methods
    // below set the first two where they need them.
    return TolvarCall{.method = method,
                      .path = path,
                      .isUserLogin = true,
                      .showError = false,
                      .showLoading = false,
                      .timeoutMs = timeoutMs};
}

base::Future<Response> send(TolvarCall call) { return OxTolvar::shared().send<base::Json>(std::move(call)); }

base::Future<Response> sendWithBody(TolvarCall call, base::Json body) {
    // Touches the body alone, so a query or cancel token put on the call beforehand survives.
    // deleteDevice and getExpiredDynamicAccessCodeList rely on this.
    call.data = std::move(body);
    return send(std::move(call));
}

base::Future<Response> sendWithQuery(TolvarCall call, base::Json query,
                                     std::optional<HttpCancelToken> cancelToken = std::nullopt) {
    call.queryParameters = std::move(query);
    // Overwrites the call's token even when the argument is left out, so a token set on the call
    // beforehand would be lost. Pass it as the argument instead.
    call.cancelToken = std::move(cancelToken);
    return send(std::move(call));
}

}  // namespace

base::Future<Response> DeviceService::getBingdDevieceList(std::optional<HttpCancelToken> cancelToken) {
    TolvarCall call = userCall(Method::GET, "/inc/m-lumvale/device/v1/list");
    // With no payload there is no helper to take the token, so it is set on the call directly.
    call.cancelToken = std::move(cancelToken);
    return send(std::move(call));
}

base::Future<Response> DeviceService::getBingdDevieceCount() {
    return send(userCall(Method::GET, "/inc/m-lumvale/device/v1/count"));
}

base::Future<Response> DeviceService::devieceInfo(std::optional<HttpCancelToken> cancelToken, std::string mac) {
    return sendWithQuery(userCall(Method::GET, "/inc/m-lumvale/device/v1/simpleInfo"), {{"deviceMac", mac}},
                         std::move(cancelToken));
}

base::Future<Response> DeviceService::clientList(std::optional<HttpCancelToken> cancelToken, std::string mac) {
    return sendWithQuery(userCall(Method::GET, "/inc/m-lumvale/device/v1/secondary/list"),
                         {{"primaryDeviceMac", mac}}, std::move(cancelToken));
}

base::Future<Response> DeviceService::getDynamicAccessCodeList(std::optional<HttpCancelToken> cancelToken,
                                                               std::string mac) {
    return sendWithQuery(userCall(Method::GET, "/inc/m-lumvale/device/v1/access/dynamic-code/list"),
                         {{"deviceMac", mac}}, std::move(cancelToken));
}

base::Future<Response> DeviceService::getExpiredDynamicAccessCodeList(std::optional<HttpCancelToken> cancelToken,
                                                                      std::string mac) {
    TolvarCall call = userCall(Method::POST, "/inc/m-lumvale/device/v1/dynamic-code/expired/list");
    // sendWithBody has no token parameter, so the token has to be on the call before the body is
    // added.
    call.cancelToken = std::move(cancelToken);
    return sendWithBody(std::move(call), {{"primaryDeviceMac", mac}});
}

base::Future<Response> DeviceService::generateDynamicAccessCode(std::string mac) {
    return sendWithBody(userCall(Method::POST, "/inc/m-lumvale/device/v1/access/dynamic-code/generate"),
                        {{"primaryDeviceMac", mac}});
}

// All three arguments are strings, so swapped ones compile: the mac comes last here, though it is
// the first field of the body.
base::Future<Response> DeviceService::updateDynamicAccessCodeClientAlias(std::string accessCode,
                                                                         std::string clientAlias, std::string mac) {
    return sendWithBody(userCall(Method::POST, "/inc/m-lumvale/device/v1/access/dynamic-code/clientAlias"),
                        {{"mac", mac}, {"accessCode", accessCode}, {"clientAlias", clientAlias}});
}

// The code travels as "code" here but as "accessCode" in updateDynamicAccessCodeClientAlias.
base::Future<Response> DeviceService::deleteDynamicAccessCode(std::string code, std::string mac) {
    return sendWithBody(userCall(Method::DELETE, "/inc/m-lumvale/device/v1/access/dynamic-code"),
                        {{"mac", mac}, {"code", code}});
}

// Waits for the client's general time-out instead of the 3,000 ms used by most calls here.
base::Future<Response> DeviceService::clearExpiredDynamicAccessCodes(std::string mac) {
    return sendWithBody(
        userCall(Method::DELETE, "/inc/m-lumvale/device/v1/dynamic-code/expired", TolvarRequestArgs::kDefaultTimeoutMs),
        {{"deviceMac", mac}});
}

base::Future<Response> DeviceService::edditDevieceName(base::Json body) {
    return sendWithBody(userCall(Method::PUT, "/inc/m-lumvale/device/v1/rename"), std::move(body));
}

base::Future<Response> DeviceService::unbindDeviece(base::Json body) {
    return sendWithBody(userCall(Method::DELETE, "/inc/m-lumvale/device/v1/unbind"), std::move(body));
}

base::Future<Response> DeviceService::deleteDevice(base::Json body, std::string mac) {
    TolvarCall call = userCall(Method::DELETE, "/inc/m-lumvale/device/v1/client/remove");
    // The request carries both a query and a body: the mac goes into the query first, and
    // sendWithBody then adds the body without disturbing it.
    call.queryParameters = base::Json{{"primaryDeviceMac", mac}};
    return sendWithBody(std::move(call), std::move(body));
}

// With the defaults of RenameClientArgs this is the same silent 3,000 ms call that userCall
// builds; the caller can turn on the overlay or the error toast for a rename the user is waiting
// for.
base::Future<Response> DeviceService::renameClient(RenameClientArgs args) {
    TolvarCall call = userCall(Method::PUT, "/inc/m-lumvale/device/v1/client/rename", args.timeout);
    call.showLoading = args.showLoading;
    call.showError = args.showError;
    call.cancelToken = std::move(args.cancelToken);
    return sendWithBody(std::move(call), {{"secondaryId", args.secondaryId},
                                          {"aliasName", args.aliasName},
                                          {"primaryDeviceMac", args.primaryDeviceMac}});
}

base::Future<Response> DeviceService::bindDeviceByCode(base::Json body) {
    return sendWithBody(userCall(Method::POST, "/inc/m-lumvale/device/v1/bind-code/bind"), std::move(body));
}

base::Future<Response> DeviceService::getDeviceProductImage(bool signedIn, std::string model) {
    TolvarCall call = userCall(Method::GET,
                               signedIn ? "/inc/m-lumvale/device/v1/product/image"
                                        : "/inc/m-lumvale/p/device/v1/product/image",
                               TolvarRequestArgs::kDefaultTimeoutMs);
    // userCall has already set this to true, so a guest request must reset it. The path and the
    // flag come from the same `signedIn`: false gives the "/p/" path and no user login, and the
    // two must stay in step.
    call.isUserLogin = signedIn;
    return sendWithQuery(std::move(call), {{"model", model}});
}

}  // namespace lumvale
