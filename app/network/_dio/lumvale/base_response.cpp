/*
 * Builds the envelopes of calls that failed or lost their owner, and renders an envelope as text
 * for logs. A transport failure gets its message from its kind, mostly through the translations,
 * while an ended owner gets the error's own text because no translation port may be touched then.
 */
#include "app/network/_dio/lumvale/base_response.h"

#include "app/network/_dio/base/lifetime_guard_interceptor.h"

#include <QString>

namespace lumvale {

namespace {

// Whitespace alone counts as empty: "  " gives the translation of the fallback key, " reset "
// gives "reset".
std::string trimmedOr(const std::string& text, std::string_view fallbackKey, const TranslationPort& texts) {
    const QString trimmed = QString::fromStdString(text).trimmed();
    return trimmed.isEmpty() ? texts.translate(fallbackKey) : trimmed.toStdString();
}

}  // namespace

void ResponseEnvelope::handleOnError(const HttpError& transportError, const TranslationPort& texts) {
    error = transportError;
    msg = transportError.message().value_or("");
    // Set before the switch, since the badResponse case reads the status from it.
    response = transportError.response();
    switch (transportError.kind()) {
        case HttpErrorKind::connectionTimeout: msg = texts.translate("base_connectTimeout"); break;
        case HttpErrorKind::sendTimeout: msg = texts.translate("base_sendTimeout"); break;
        case HttpErrorKind::receiveTimeout: msg = texts.translate("base_receiveTimeout"); break;
        case HttpErrorKind::badCertificate: msg = trimmedOr(msg, "base_noNetworkTip", texts); break;
        case HttpErrorKind::badResponse:
            // A 404 reply reads "status code:404"; without a response it reads "status code:null".
            msg = "status code:" + (response ? std::to_string(response->statusCode) : std::string("null"));
            break;
        case HttpErrorKind::cancel: msg = texts.translate("base_cancelRequired"); break;
        case HttpErrorKind::connectionError: msg = texts.translate("base_noNetworkTip"); break;
        case HttpErrorKind::replyTooLarge:
        case HttpErrorKind::unknown: msg = trimmedOr(msg, "base_noNetworkTip", texts); break;
    }
}

std::string ResponseEnvelope::describe(std::string_view typeName) const {
    std::string text = "*** " + std::string(typeName) + " ***\n";
    // The HTTP status alone decides here, so a 200 reply with a nonzero code still prints its
    // body.
    if (!response || response->statusCode != 200) {
        text += "error: " + std::string(error ? error->what() : "null") + "\nmessage: " + msg;
    } else {
        text += "result: " + response->body;
    }
    return text;
}

EnvelopeReading envelopeOfError(const HttpError& transportError, const TranslationPort& texts) {
    EnvelopeReading reading;
    reading.envelope.handleOnError(transportError, texts);
    return reading;
}

EnvelopeReading envelopeOfEndedOwner(const HttpRequestOptions& request) {
    EnvelopeReading reading;
    // The envelope has an error but no response, so successed() is false although the code stays
    // 0.
    reading.envelope.error = LifetimeGuardInterceptor::ownerGone(request);
    reading.envelope.msg = reading.envelope.error->errorText();
    return reading;
}

}  // namespace lumvale
