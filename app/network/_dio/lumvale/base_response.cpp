#include "app/network/_dio/lumvale/base_response.h"

#include "app/network/_dio/lumvale/app_shell_ports.h"

#include <QString>

namespace lumvale {

namespace {

std::string trimmedOr(const std::string& text, std::string_view fallbackKey) {
    const QString trimmed = QString::fromStdString(text).trimmed();
    return trimmed.isEmpty() ? translate(fallbackKey) : trimmed.toStdString();
}

}  // namespace

void ResponseEnvelope::handleOnError(const HttpError& transportError) {
    error = transportError;
    msg = transportError.message().value_or("");
    response = transportError.response();
    switch (transportError.kind()) {
        case HttpErrorKind::connectionTimeout: msg = translate("base_connectTimeout"); break;
        case HttpErrorKind::sendTimeout: msg = translate("base_sendTimeout"); break;
        case HttpErrorKind::receiveTimeout: msg = translate("base_receiveTimeout"); break;
        case HttpErrorKind::badCertificate: msg = trimmedOr(msg, "base_noNetworkTip"); break;
        case HttpErrorKind::badResponse:
            msg = "status code:" + (response ? std::to_string(response->statusCode) : std::string("null"));
            break;
        case HttpErrorKind::cancel: msg = translate("base_cancelRequired"); break;
        case HttpErrorKind::connectionError: msg = translate("base_noNetworkTip"); break;
        case HttpErrorKind::unknown: msg = trimmedOr(msg, "base_noNetworkTip"); break;
    }
}

std::string ResponseEnvelope::describe(std::string_view typeName) const {
    std::string text = "*** " + std::string(typeName) + " ***\n";
    if (!response || response->statusCode != 200) {
        text += "error: " + std::string(error ? error->what() : "null") + "\nmessage: " + msg;
    } else {
        text += "result: " + response->body;
    }
    return text;
}

EnvelopeReading envelopeOfError(const HttpError& transportError) {
    EnvelopeReading reading;
    reading.envelope.handleOnError(transportError);
    return reading;
}

}  // namespace lumvale
