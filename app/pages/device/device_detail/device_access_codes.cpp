// The device detail page's dynamic access codes: creating one with its client name,
// renaming, deleting, expiring and clearing codes, the limit of pending codes, and
// handing a code on (clipboard, invitation).
#include "app/common/clipboard_text_writer.h"
#include "app/network/_models/model_json.h"
#include "app/pages/device/device_failure_log.h"
#include "app/pages/device/device_detail/device_detail_logic.h"
#include "app/pages/device/device_model_json.h"
#include "app/utils/logan/crash_reporter.h"
#include "app/utils/logan/logan.h"
#include "app/utils/lumvale_code.h"
#include "app/utils/text_util.h"
#include "engine/plugins/share_plugin.h"

#include <QString>

#include <algorithm>
#include <set>

namespace lumvale {

namespace {

using base::Json;
using device_failure::describe;

constexpr device_failure::Logger logFailure{"DeviceDetailLogic"};
using Reply = BaseResponse<Json>;

// The text of the reply body's "msg"; none when the body has none.
std::optional<std::string> bodyMessage(const Reply& reply) {
    // Without a response there is no body to look into, and the caller chooses another message.
    if (!reply.response) return std::nullopt;
    const Json& msg = device_json::memberOrNull(reply.response->data, "msg");
    if (msg.is_null()) return std::nullopt;
    return model_json::textOf(msg);
}

}  // namespace

// Sends a request and turns a thrown failure into a value, so callers can check that the page
// object still exists before they log or show anything. When `error` is empty, `reply` is set;
// callers dereference it on that ground. The call to `send` is inside the `try`, so a failure to
// start the request is caught too.
base::Future<DeviceDetailLogic::RequestOutcome> DeviceDetailLogic::_outcomeOf(std::function<base::Future<Reply>()> send) {
    RequestOutcome outcome;
    try {
        const base::Future<Reply> request = send();
        outcome.reply = co_await request;
    } catch (...) {
        outcome.error = describe(std::current_exception());
    }
    co_return outcome;
}

// Counts only codes with time left, so an expired code that is still in the list does not take up
// a place.
bool DeviceDetailLogic::hasReachedAccessCodeLimit() const {
    const base::Clock::WallTime now = _clock.now();
    const auto withTimeLeft = std::count_if(_pendingAccessCodes.begin(), _pendingAccessCodes.end(),
                                            [&](const DeviceAccessCodeModel& code) { return code.remainingSeconds(now) > 0; });
    return static_cast<std::size_t>(withTimeLeft) >= accessCodeLimit;
}

void DeviceDetailLogic::_showAccessCodeFailure(const std::optional<std::string>& message) {
    // A message of spaces alone counts as none and gives way to the general text.
    const std::string text = text_util::trimmed(message.value_or(""));
    _toasts.showFailure(text.empty() ? _texts.translate("device_accessCodeUnavailable") : text);
}

// Finds the lowest free number, comparing names trimmed and in lower case: with "client1 " and
// "CLIENT2" taken, the result is "Client3". Names of joined clients and of pending codes both
// count.
std::string DeviceDetailLogic::nextClientName() const {
    std::set<QString> taken;
    for (const ClientModel& client : _clientList) taken.insert(QString::fromStdString(client.name).trimmed().toLower());
    for (const DeviceAccessCodeModel& code : _pendingAccessCodes) {
        taken.insert(QString::fromStdString(code.clientName).trimmed().toLower());
    }
    // At most one name per entry is taken, so a free one comes within size + 1 tries.
    for (std::size_t n = 1;; ++n) {
        if (!taken.contains(QStringLiteral("client") + QString::number(n))) return "Client" + std::to_string(n);
    }
}

// Takes the cleaned name if there is one, then the fallback, then the next free "Client" number.
std::string DeviceDetailLogic::normalizeClientName(const std::string& name,
                                                   const std::optional<std::string>& fallback) const {
    if (std::optional<std::string> cleaned = cleanedName(name)) return *std::move(cleaned);
    return fallback ? *fallback : nextClientName();
}

// Asks for a new code, adds it to the pending list and then saves its name. The name is a separate
// request whose failure does not undo the code.
base::Future<bool> DeviceDetailLogic::generateAccessCode(std::string typedName, LimitReached onLimitReached) {
    if (!canAddClient()) co_return false;
    if (hasReachedAccessCodeLimit()) {
        const base::Future<void> shown = onLimitReached();
        co_await shown;
        co_return false;
    }
    // The object can be destroyed while a request is awaited. `alive` lives in the coroutine and
    // can be tested without touching a member, so it is tested before `_closed` and everything
    // else.
    const base::LifetimeWatch alive = _lifetime.watch();
    setIsGeneratingAccessCode(true);
    // A load that overlaps the creation leaves the pending list alone.
    ++_accessCodeMutationVersion;
    // Settled before the request, so a blank entry becomes the next free number as the list stands
    // now.
    const std::string name = normalizeClientName(typedName);
    bool added = false;
    std::optional<std::string> error;
    try {
        const base::Future<Reply> request = requests.generateAccessCode(_devieceModel.mac);
        const Reply reply = co_await request;
        if (!alive || _closed) {
            // The page is gone: nothing to show.
        } else if (!reply.successed()) {
            // The body's own message comes first. The reply's general message is used only with
            // status 200; otherwise the general failure text is shown.
            std::optional<std::string> message = bodyMessage(reply);
            if (!message && reply.response && reply.response->statusCode == 200) message = reply.msg;
            _showAccessCodeFailure(message);
        } else {
            const Json info = reply.data.value_or(Json());
            const Json& errorCode = device_json::memberOrNull(info, "errorCode");
            const std::optional<std::string> code =
                _normalizeAccessCode(device_json::memberOrNull(info, "dynamicCode"));
            const std::optional<std::int64_t> expiresAtMs =
                _resolveAccessCodeExpiryMs(device_json::memberOrNull(info, "expirationRemainder"));
            // Codes serve as keys in this class and lookups stop at the first match, so a second
            // entry with the same code could not be reached.
            const bool alreadyPending =
                code && std::any_of(_pendingAccessCodes.begin(), _pendingAccessCodes.end(),
                                    [&](const DeviceAccessCodeModel& shown) { return shown.code == *code; });
            // Tested before the code itself, since a refusal over the limit may carry no code and
            // would otherwise be shown as a general failure.
            if (!errorCode.is_null() && model_json::textOf(errorCode) == accessCodeLimitErrorCode) {
                const base::Future<void> shown = onLimitReached();
                co_await shown;
            } else if (!code || !expiresAtMs || alreadyPending) {
                _showAccessCodeFailure();
            } else {
                const std::string serverName = _serverClientName(info);
                DeviceAccessCodeModel model;
                model.code = *code;
                // A name in the reply is shown first; the alias request below then puts `name` in
                // its place if it succeeds.
                model.clientName = serverName.empty() ? name : serverName;
                model.expiresAtMs = *expiresAtMs;
                model.defaultExpirationMinutes = DeviceAccessCodeModel::parseDefaultExpirationMinutes(
                    device_json::memberOrNull(info, "defaultExpirationMinutes"));
                model.hasServerName = !serverName.empty();
                // Kept apart from the pending list so that `_parseAccessCodeList` can fill in the
                // default minutes when a later reply lacks them.
                generatedAccessCodes[*code] = model;
                std::vector<DeviceAccessCodeModel> pending = _pendingAccessCodes;
                pending.push_back(std::move(model));
                setPendingAccessCodes(std::move(pending));
                // Awaited before the name is sent, so the cache write does not depend on the alias
                // request.
                const base::Future<void> written = _writeCurrentCacheSafely();
                co_await written;
                // The code exists whatever happens to its name.
                added = true;
                if (alive) {
                    const base::Future<bool> named = _savePendingAccessCodeName(*code, name, true);
                    co_await named;
                }
            }
        }
    } catch (...) {
        // Only the text is kept here; whether it can be logged and shown depends on the `alive`
        // check that follows.
        error = describe(std::current_exception());
    }
    if (!alive) co_return false;
    if (error) {
        logFailure("access-code generation failed: ", *error);
        // The failure is logged even for a closed page, but the message is shown only on an open
        // one.
        if (!_closed) _showAccessCodeFailure();
    }
    // The second step covers a load that began during the creation: it started from the already
    // raised number and would otherwise find it unchanged.
    ++_accessCodeMutationVersion;
    setIsGeneratingAccessCode(false);
    co_return added;
}

// Saves a code's name on the control plane and changes the list only after that succeeded.
// `initialCreation` chooses the messages: a new code reports that its name was not synchronised, a
// rename shows the reply's own text.
base::Future<bool> DeviceDetailLogic::_savePendingAccessCodeName(std::string code, std::string name,
                                                                 bool initialCreation) {
    // Searches anew on each call, because an iterator kept across a suspension may point into a
    // list that has since been replaced.
    const auto pendingWith = [this](const std::string& wanted) {
        return std::find_if(_pendingAccessCodes.begin(), _pendingAccessCodes.end(),
                            [&](const DeviceAccessCodeModel& shown) { return shown.code == wanted; });
    };
    if (_closed || pendingWith(code) == _pendingAccessCodes.end()) co_return false;
    const base::LifetimeWatch alive = _lifetime.watch();
    // A blank name falls back to the current one, so it does not turn into a new "Client" number.
    const std::string alias = normalizeClientName(name, pendingWith(code)->clientName);
    // The lambda refers to `code` and `alias`, which stay in this coroutine's frame until the
    // await is over.
    const base::Future<RequestOutcome> sent =
        _outcomeOf([&] { return requests.updateAccessCodeAlias(code, alias, _devieceModel.mac); });
    const auto [reply, error] = co_await sent;
    if (!alive) co_return false;
    if (error) {
        logFailure("access-code alias update failed: ", *error);
        if (!_closed) {
            _toasts.showFailure(
                _texts.translate(initialCreation ? "device_accessCodeNameSyncFailed" : "device_accessCodeUnavailable"));
        }
        co_return false;
    }
    if (_closed) co_return false;
    if (!reply->successed()) {
        if (initialCreation) {
            _showAccessCodeFailure(_texts.translate("device_accessCodeNameSyncFailed"));
        } else {
            _toasts.showFailure(reply->msg);
        }
        co_return false;
    }
    // The code may have expired or been deleted during the request; then there is nothing left to
    // rename.
    const auto renamed = pendingWith(code);
    if (renamed == _pendingAccessCodes.end()) co_return false;
    std::vector<DeviceAccessCodeModel> pending = _pendingAccessCodes;
    // The position is taken from the member list and used on its copy, which holds the same
    // elements in the same order.
    pending[static_cast<std::size_t>(renamed - _pendingAccessCodes.begin())] = renamed->copyWith(alias);
    setPendingAccessCodes(std::move(pending));
    const base::Future<void> written = _writeCurrentCacheSafely();
    co_await written;
    // The rename has taken effect by now, so the result is true even when the page is gone; only
    // the message is left out.
    if (!alive || _closed) co_return true;
    const std::string message = text_util::trimmed(reply->msg);
    // Silent on creation, where the name was saved as part of making the code.
    if (!initialCreation && !message.empty()) _toasts.showSuccess(message);
    co_return true;
}

// Deletes a code on the control plane first and drops it from the list only after a successful
// reply, so a failed request leaves it on screen.
base::Future<bool> DeviceDetailLogic::removePendingAccessCode(std::string code) {
    const auto isThis = [&code](const DeviceAccessCodeModel& shown) { return shown.code == code; };
    if (std::none_of(_pendingAccessCodes.begin(), _pendingAccessCodes.end(), isThis)) co_return false;
    const base::LifetimeWatch alive = _lifetime.watch();
    const base::Future<RequestOutcome> sent = _outcomeOf([&] { return requests.deleteAccessCode(code, _devieceModel.mac); });
    const auto [reply, error] = co_await sent;
    if (!alive) co_return false;
    if (error) {
        logFailure("access-code deletion failed: ", *error);
        if (!_closed) _showAccessCodeFailure();
        co_return false;
    }
    if (_closed) co_return false;
    if (!reply->successed()) {
        _showAccessCodeFailure(reply->msg);
        co_return false;
    }
    // Copied after the reply, so codes added or removed during the wait are not undone.
    std::vector<DeviceAccessCodeModel> pending = _pendingAccessCodes;
    std::erase_if(pending, isThis);
    setPendingAccessCodes(std::move(pending));
    const base::Future<void> written = _writeCurrentCacheSafely();
    co_await written;
    co_return true;
}

// Moves a code from the pending list to the expired notices without a request. A second call for
// the same code finds it gone and does nothing.
base::Future<void> DeviceDetailLogic::expireAccessCode(std::string code) {
    const auto expiring = std::find_if(_pendingAccessCodes.begin(), _pendingAccessCodes.end(),
                                       [&](const DeviceAccessCodeModel& shown) { return shown.code == code; });
    if (_closed || expiring == _pendingAccessCodes.end()) co_return;
    // Built before the pending list is replaced, because `expiring` points into it. The name goes
    // along only if it is an alias, so a generated "Client" name is not passed off as the user's.
    const DeviceAccessCodeExpiryNotice notice{code, expiring->wasRenamed ? expiring->clientName : "", _nowMs()};
    std::vector<DeviceAccessCodeModel> pending = _pendingAccessCodes;
    std::erase_if(pending, [&](const DeviceAccessCodeModel& shown) { return shown.code == code; });
    setPendingAccessCodes(std::move(pending));

    // The new notice goes first, an older one for the same code is left out, and the end of the
    // list falls away at the limit. With a limit of 3 and notices B, C, D, expiring A would leave
    // A, B, C.
    std::vector<DeviceAccessCodeExpiryNotice> notices{notice};
    for (const DeviceAccessCodeExpiryNotice& shown : _expiredAccessCodeNotices) {
        if (notices.size() == expiredNoticeLimit) break;
        if (shown.code != code) notices.push_back(shown);
    }
    setExpiredAccessCodeNotices(std::move(notices));
    const base::Future<void> written = _writeCurrentCacheSafely();
    co_await written;
}

base::Future<bool> DeviceDetailLogic::clearExpiredAccessCodes() {
    // The flag keeps a second clear from starting while one is under way.
    if (_closed || _isClearingExpiredAccessCodes || _expiredAccessCodeNotices.empty()) co_return false;
    const base::LifetimeWatch alive = _lifetime.watch();
    setIsClearingExpiredAccessCodes(true);
    // A load that overlaps the clear leaves the expired list alone.
    ++_expiredNoticeMutationVersion;
    const base::Future<RequestOutcome> sent = _outcomeOf([&] { return requests.clearExpiredAccessCodes(_devieceModel.mac); });
    const auto [reply, error] = co_await sent;
    if (!alive) co_return false;
    bool cleared = false;
    if (error) {
        if (!_closed) {
            logFailure("expired access-code clearing failed: ", *error);
            _showAccessCodeFailure();
        }
    } else if (_closed) {
        // The page is gone: nothing to show.
    } else if (reply->successed() && reply->data && reply->data->is_boolean() && reply->data->get<bool>()) {
        // Reached only when the reply's data is the boolean true; a successful reply with other
        // data or none counts as a failure and keeps the notices.
        setExpiredAccessCodeNotices({});
        setShowExpiredAccessCodes(false);
        const base::Future<void> written = _writeCurrentCacheSafely();
        co_await written;
        // The notices are already cleared, so the result is true, but the lines below would touch
        // members of an object that is gone.
        if (!alive) co_return true;
        cleared = true;
    } else {
        _showAccessCodeFailure(bodyMessage(*reply).value_or(reply->msg));
    }
    // Raised again for a load that began while the clear was running, as in `generateAccessCode`.
    ++_expiredNoticeMutationVersion;
    if (!_closed) setIsClearingExpiredAccessCodes(false);
    co_return cleared;
}

void DeviceDetailLogic::toggleExpiredAccessCodes() { setShowExpiredAccessCodes(!_showExpiredAccessCodes); }

base::Future<void> DeviceDetailLogic::copyAccessCode(std::string code) {
    if (_clipboard != nullptr) _clipboard->writeText(formatLumvaleCode(QString::fromStdString(code)));
    _toasts.showSuccess(_texts.translate("device_copySuccessful"));
    co_return;
}

base::Future<void> DeviceDetailLogic::shareAccessCode(std::string code) {
    const auto pending = std::find_if(_pendingAccessCodes.begin(), _pendingAccessCodes.end(),
                                      [&](const DeviceAccessCodeModel& shown) { return shown.code == code; });
    // A code can still be listed after its time has run out, so being in the list is not enough to
    // share it.
    if (pending == _pendingAccessCodes.end() || pending->remainingSeconds(_clock.now()) < 1) {
        _toasts.showFailure(_texts.translate("device_accessCodeUnavailable"));
        co_return;
    }
    const base::LifetimeWatch alive = _lifetime.watch();
    // Copied now, because `pending` may no longer be valid once the share has suspended.
    const std::optional<std::int64_t> validity = pending->defaultExpirationMinutes;
    std::optional<std::string> failure;
    // Only the share's own refusals and the platform's are this flow's to report.
    try {
        const base::Future<void> shared = shareInvitation(code, validity, _devieceModel.deviceName);
        co_await shared;
    } catch (const engine::SharePlatformError& platform) {
        // The handlers only note the text; both kinds of failure are then logged and shown in one
        // place. Other exceptions pass on to the caller.
        failure = platform.what();
    } catch (const DeviceAccessCodeShareError& refused) {
        failure = refused.what();
    }
    if (!failure) co_return;
    // Logged before the `alive` check, which is possible because neither call uses a member of
    // this object.
    Logan::error("DeviceDetailLogic: unable to open system share sheet: " + *failure + "\n" +
                     CrashReporter::currentStack().value_or("stack unavailable"),
                 "Share", false);
    if (alive && !_closed) _toasts.showFailure(_texts.translate("device_shareFailed"));
}

base::Future<void> DeviceDetailLogic::_shareAccessCodeWithService(std::string code,
                                                                  std::optional<std::int64_t> validityMinutes,
                                                                  std::string deviceName) {
    // Thrown as a platform error so that `shareAccessCode` reports it like a sheet that did not
    // open.
    if (!_sharing) throw engine::SharePlatformError("nothing to share with");
    // Made for this share; the coroutine holds it until the share ends.
    DeviceAccessCodeShareService service(*_sharing);
    const base::Future<void> shared = service.share(std::move(code), validityMinutes, std::move(deviceName));
    co_await shared;
}

}  // namespace lumvale
