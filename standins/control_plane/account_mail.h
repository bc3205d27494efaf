#pragma once
// What the stand-in's account e-mail paths share: the random codes it mails and the kind
// of a mailed sign-up code.
#include <string>

// The kind of a mailed sign-up code, as the mailbox files it.
inline constexpr const char* kSignUpMailKind = "signUp";

// `count` random decimal digits, as the control plane's mailed codes are made.
std::string randomDigits(int count);
