/*
 * Classifies a reply text: the HTML check comes first, so a page is never parsed, and parse errors
 * become decodeError.
 */
#include "app/network/_dio/lumvale/text_reply.h"

namespace lumvale {

TextReply readTextReply(const std::string& text) {
    TextReply reply;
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
