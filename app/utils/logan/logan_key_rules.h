#pragma once
// Which keys of a log text hold secrets or personal data, and how a key is compared.
//
// Every key (a JSON member, a query parameter, a header, a key found in free text, a
// member of a key set) is compared in normalised form: letters and digits only, lower
// case. So Set-Cookie, set_cookie and SETCOOKIE are one key.
#include <QString>
#include <QStringView>

#include <span>

namespace lumvale {

namespace logan_keys {

// Members of each set, in the order in which the free-text rules walk them.
std::span<const QString> fullMaskKeys();       // values become "<redacted>"
std::span<const QString> preservedKeys();      // values stay in clear
std::span<const QString> partialMaskKeys();    // values are shortened to their edges
std::span<const QString> networkKeys();        // values are addresses and host names
std::span<const QString> codeKeys();           // text values are one-time codes (isCodeKey)
std::span<const QString> tunnelSecretKeys();   // private and preshared keys of tunnel text
std::span<const QString> tunnelPublicKeys();   // public keys of tunnel text
std::span<const QString> tunnelEndpointKeys(); // endpoints of tunnel text
// Sets that are applied one after the other, joined so that one scan serves them all.
std::span<const QString> partialMaskThenNetworkKeys();  // partialMaskKeys, then networkKeys
std::span<const QString> tunnelKeys();                  // tunnel secret, public, then endpoint keys

QString normalizeKey(QStringView key);
// normalizeKey written into `out` (at least as long as `key`), without allocating.
QStringView normalizeKeyInto(QStringView key, std::span<char16_t> out);

// All tests take a normalised key.
bool isPreservedKey(QStringView key);
bool isFullMaskKey(QStringView key);
bool isPartialMaskKey(QStringView key);
bool isNetworkMaskKey(QStringView key);
// Keys whose text values are one-time codes: access, binding and two-factor codes sent
// in request bodies and query strings. A numeric "code" (a reply's business code) stays.
bool isCodeKey(QStringView key);

}  // namespace logan_keys

}  // namespace lumvale
