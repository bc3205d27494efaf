/*
 * Sorts a text reply into HTML page, JSON or decode error; a parse failure, as for empty text, is
 * returned, not thrown.
 */
#include "app/network/_dio/lumvale/decoded_text_reply.h"

namespace lumvale {

DecodedTextReply decodeTextReply(const std::string& text) {
    DecodedTextReply reply;
    if (text.find("<html") != std::string::npos) {
        reply.html = true;
        return reply;
    }
    try {
        reply.json = base::Json::parse(text);
    } catch (const base::Json::exception& e) {
        reply.decodeError = e.what();
    }
    return reply;
}

}  // namespace lumvale
