/*
 * Checks a sign-in by two things kept apart: a challenge token that stands for a username, and the
 * code last mailed for that username. A sign-in gets its token from issueChallenge() and its code
 * through mailCode(), and check() spends both together.
 */
#include "standins/control_plane/two_step_verification.h"

#include "standins/control_plane/account_mail.h"

#include <QRandomGenerator>


std::string randomDigits(int count) {
    std::string digits;
    for (int i = 0; i < count; ++i) digits += static_cast<char>('0' + QRandomGenerator::global()->bounded(10));
    return digits;
}

void StandinMailbox::deliver(MailMessage message) {
    _messages.push_back(std::move(message));
    // The mail is stored first, so a listener that asks for the latest code already finds this
    // one.
    if (_listener) _listener(_messages.back());
}

std::string StandinMailbox::mailCode(const std::string& address, const std::string& kind) {
    std::string code = randomDigits(6);
    deliver({address, kind, code});
    return code;
}

std::optional<std::string> StandinMailbox::latestCode(const std::string& address, const std::string& kind) const {
    for (auto it = _messages.rbegin(); it != _messages.rend(); ++it) {
        if (it->address == address && it->kind == kind) return it->code;
    }
    return std::nullopt;
}

std::string TwoStepVerification::issueChallenge(const std::string& username) {
    std::string token;
    while (token.empty() || _challenges.contains(token)) token = "2fa-" + randomDigits(24);
    _challenges[token] = {username, base::clock().now() + kChallengeLifetime};
    return token;
}

void TwoStepVerification::mailCode(const std::string& username, const std::string& address) {
    _codes[username] = _mailbox.mailCode(address, kMailKind);
}

std::optional<std::string> TwoStepVerification::check(const std::string& token, const std::string& code) {
    const auto challenge = _challenges.find(token);
    if (challenge == _challenges.end() || challenge->second.expiresAt <= base::clock().now()) return std::nullopt;
    const auto current = _codes.find(challenge->second.username);
    // The code belongs to the account and not to the token, so a newer mail makes the earlier code
    // fail for each of the account's open challenges.
    if (current == _codes.end() || current->second != code) return std::nullopt;
    // Copied before the erase destroys the challenge that holds it.
    std::string username = challenge->second.username;
    _challenges.erase(challenge);
    _codes.erase(current);
    return username;
}
