#pragma once
// The control plane's two-step verification, as far as the stand-in plays it: the
// mail it sends, and the challenges of sign-ins into accounts that have the second
// step turned on.
#include "base/async/clock.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// One mail the control plane sent: where to, what it was for, and the code in it.
struct MailMessage {
    std::string address;
    std::string kind;
    std::string code;
};

// What the control plane mailed, in order; tests read it as a user reads mail, and a
// listener, when set, is told of each mail as it is delivered.
class StandinMailbox {
public:
    using Listener = std::function<void(const MailMessage&)>;

    void deliver(MailMessage message);
    void setListener(Listener listener) { _listener = std::move(listener); }
    const std::vector<MailMessage>& messages() const { return _messages; }
    // Mails a fresh random six-digit code of `kind` to `address` and answers it.
    std::string mailCode(const std::string& address, const std::string& kind);
    // The code of the latest mail of `kind` to `address`; none when none came.
    std::optional<std::string> latestCode(const std::string& address, const std::string& kind) const;

private:
    std::vector<MailMessage> _messages;
    Listener _listener;
};

// Challenges live 10 minutes on the process clock and are used up by the check that
// passes; an account's current code is the last one mailed to it (none before the
// first mail), random each time. Nothing is kept in order to be read back but the mail.
class TwoStepVerification {
public:
    static constexpr const char* kMailKind = "twoFactor";
    static constexpr base::Duration kChallengeLifetime{600'000};

    explicit TwoStepVerification(StandinMailbox& mailbox) : _mailbox(mailbox) {}

    // A new challenge token for a sign-in of `username`.
    std::string issueChallenge(const std::string& username);
    // Mails a fresh six-digit code to `address` and makes it the account's current code.
    void mailCode(const std::string& username, const std::string& address);
    // The account that a live `token` with the account's current `code` signs in (the
    // token is then used up); none, with nothing used up, for anything else.
    std::optional<std::string> check(const std::string& token, const std::string& code);

private:
    struct Challenge {
        std::string username;
        base::Clock::WallTime expiresAt;
    };

    StandinMailbox& _mailbox;
    std::map<std::string, Challenge> _challenges;  // by token
    std::map<std::string, std::string> _codes;     // username -> current code
};
