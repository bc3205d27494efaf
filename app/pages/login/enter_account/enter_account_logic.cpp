/*
 * Stores the input's text and signals real changes only, which keeps two-way bindings from
 * looping.
 */
#include "app/pages/login/enter_account/enter_account_logic.h"

namespace lumvale {

void EnterAccountLogic::setAccountText(const QString& text) {
    if (text == _accountText) return;
    _accountText = text;
    emit accountTextChanged();
}

}  // namespace lumvale
