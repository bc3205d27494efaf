/*
 * Keeps one process-wide pointer per shell port, through which code reaches the toast, dialog,
 * navigation and translation services without knowing who provides them.
 */
#include "app/network/_dio/lumvale/app_shell_ports.h"

#include <utility>

namespace lumvale {

namespace {

// Not owned: nothing here deletes a port, so its owner must register another or null before
// destroying it.
AppToastPort* toastPort = nullptr;
const TranslationPort* translationPort = nullptr;
TipDialogPort* tipDialogPort = nullptr;
AppNavigatorPort* navigatorPort = nullptr;

}  // namespace

AppToastPort* AppToastPort::registered() { return toastPort; }
// Returns the port it replaces, so a caller can put that one back later.
AppToastPort* AppToastPort::registerPort(AppToastPort* port) { return std::exchange(toastPort, port); }

TipDialogPort* TipDialogPort::registered() { return tipDialogPort; }
TipDialogPort* TipDialogPort::registerPort(TipDialogPort* port) { return std::exchange(tipDialogPort, port); }

AppNavigatorPort* AppNavigatorPort::registered() { return navigatorPort; }
AppNavigatorPort* AppNavigatorPort::registerPort(AppNavigatorPort* port) { return std::exchange(navigatorPort, port); }

const TranslationPort* TranslationPort::registered() { return translationPort; }
const TranslationPort* TranslationPort::registerPort(const TranslationPort* port) {
    return std::exchange(translationPort, port);
}

std::string translate(std::string_view key) {
    // Without a registered port the key itself is the text.
    return translationPort ? translationPort->translate(key) : std::string(key);
}

}  // namespace lumvale
