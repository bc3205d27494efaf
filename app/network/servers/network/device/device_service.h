#pragma once
// The device API of a signed-in user: bound gateway devices, their clients and
// dynamic access codes, binding by code, renaming and unbinding, and the product
// picture of a device model. The operation names are the ones other parts call.
#include "app/network/ox_tolvar.h"

#include <optional>
#include <string>

namespace lumvale {

// Named arguments of `renameClient`.
struct RenameClientArgs {
    std::string primaryDeviceMac;
    std::string secondaryId;
    std::string aliasName;
    bool showLoading = false;
    bool showError = false;
    int timeout = 3000;  // in ms
    std::optional<HttpCancelToken> cancelToken;
};

class DeviceService {
public:
    using Response = BaseResponse<base::Json>;

    static base::Future<Response> getBingdDevieceList(std::optional<HttpCancelToken> cancelToken);
    static base::Future<Response> getBingdDevieceCount();
    static base::Future<Response> devieceInfo(std::optional<HttpCancelToken> cancelToken, std::string mac);
    static base::Future<Response> clientList(std::optional<HttpCancelToken> cancelToken, std::string mac);
    static base::Future<Response> getDynamicAccessCodeList(std::optional<HttpCancelToken> cancelToken, std::string mac);
    static base::Future<Response> getExpiredDynamicAccessCodeList(std::optional<HttpCancelToken> cancelToken,
                                                                  std::string mac);
    static base::Future<Response> generateDynamicAccessCode(std::string mac);
    static base::Future<Response> updateDynamicAccessCodeClientAlias(std::string accessCode, std::string clientAlias,
                                                                     std::string mac);
    static base::Future<Response> deleteDynamicAccessCode(std::string code, std::string mac);
    static base::Future<Response> clearExpiredDynamicAccessCodes(std::string mac);
    // The caller's body: {"newName", "mac"}.
    static base::Future<Response> edditDevieceName(base::Json body);
    // The caller's body: {"mac"}.
    static base::Future<Response> unbindDeviece(base::Json body);
    // Removes a client of the device: the caller's {"secondaryId", "secondaryType"}
    // in the body, the device's mac in the query.
    static base::Future<Response> deleteDevice(base::Json body, std::string mac);
    static base::Future<Response> renameClient(RenameClientArgs args);
    // The caller's body: {"bindCode"}.
    static base::Future<Response> bindDeviceByCode(base::Json body);
    // The guest path when nobody is signed in; the info's "frontViewUrl" is the picture.
    static base::Future<Response> getDeviceProductImage(bool signedIn, std::string model);
};

}  // namespace lumvale
