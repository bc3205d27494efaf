#pragma once
// Whether the password page gives an account its first password or changes the one it has.
#include <QString>
#include <QVariant>

namespace lumvale {

enum class ResetPasswordMode { set, reset };

// `set` when the route arguments are a map whose "mode" is "set"; `reset` otherwise.
ResetPasswordMode resetPasswordModeOf(const QVariant& arguments);

}  // namespace lumvale
