#pragma once
// What the control-plane client needs of the app shell: the loading overlay, the
// failure toast and translated texts. The shell registers its implementations at
// start-up. Until then (and in headless runs) nothing is shown, and a key reads
// as the key itself, as the translation tables answer for a key they lack.
#include <string>
#include <string_view>

class AppToastPort {
public:
    virtual ~AppToastPort() = default;
    // Shows the one process-wide modal loading overlay (once; a further call does nothing).
    virtual void showLoading() = 0;
    // Removes every toast and the loading overlay.
    virtual void close() = 0;
    // A failure toast with `text`; returns at once.
    virtual void showFailure(const std::string& text) = 0;

    static AppToastPort* registered();
    // Registers `port` (null unregisters); returns the previous one.
    static AppToastPort* registerPort(AppToastPort* port);
};

class TranslationPort {
public:
    virtual ~TranslationPort() = default;
    // The key's text in the current language.
    virtual std::string translate(std::string_view key) const = 0;

    static const TranslationPort* registered();
    static const TranslationPort* registerPort(const TranslationPort* port);
};

// The key's text in the current language (the key itself without translations).
std::string translate(std::string_view key);
