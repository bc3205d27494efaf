/*
 * Gathers the code from single-cell edits and passes it on with the values the route brought. The
 * constructor reads those values and picks the navigation; onCodeChanged grows the code and asks
 * for the next cell's focus, and onNext hands all of it to the next page.
 */
#include "app/pages/login/enter_code/enter_code_logic.h"

#include "app/routes/app_router.h"
#include "app/utils/basic_text_input_formatters.h"
#include "app/utils/no_chinese_text_input_formatter.h"

namespace lumvale {

// _msgMap starts as a variant holding null, which is what the account page receives when the route
// brought no map.
EnterCodeLogic::EnterCodeLogic(AppRouter& router, const QVariant& routeArguments, ToNamed toNamed, QObject* parent)
    : QObject(parent),
      _toNamed(std::move(toNamed)),
      _msgMap(QVariant::fromValue(nullptr)),
      _cellFormatters(NoChineseTextInputFormatter::append(
          TextInputFormatters{std::make_shared<const LengthLimitingTextInputFormatter>(1)})) {
    if (!_toNamed) {
        _toNamed = [&router](const QString& route, const QVariant& arguments) { (void)router.push(route, arguments); };
    }
    if (routeArguments.metaType() != QMetaType::fromType<QVariantMap>()) return;
    const QVariantMap arguments = routeArguments.toMap();
    const QVariant token = arguments.value(QStringLiteral("token"));
    // An exact type check without conversion: a token given as the number 42 is ignored, not
    // turned into "42".
    if (token.metaType() == QMetaType::fromType<QString>()) _token = token.toString();
    const QVariant type = arguments.value(QStringLiteral("authorizationType"));
    if (type.metaType() == QMetaType::fromType<QString>()) _authorizationType = type.toString();
    const QVariant messages = arguments.value(QStringLiteral("msgMap"));
    if (messages.metaType() == QMetaType::fromType<QVariantMap>()) _msgMap = messages;
}

void EnterCodeLogic::onCodeChanged(int index, const QString& text) {
    if (text.isEmpty()) return;
    _code += text;
    emit codeChanged();
    // Index 2 asks for cell 3; index 3 is the last cell and asks for nothing.
    if (index >= 0 && index < kCellCount - 1) emit focusRequested(index + 1);
}

void EnterCodeLogic::onNext() {
    if (_code.size() < kCellCount) return;
    // A route argument map is keyed, not ordered; the account page reads it by key.
    QVariantMap arguments;
    // Keeps the key present when there is no token, with a null value in it.
    arguments.insert(QStringLiteral("token"), _token ? QVariant(*_token) : QVariant::fromValue(nullptr));
    arguments.insert(QStringLiteral("code"), _code);
    arguments.insert(QStringLiteral("msgMap"), _msgMap);
    arguments.insert(QStringLiteral("authorizationType"), _authorizationType);
    _toNamed(QStringLiteral("/enterAccountPage"), arguments);
}

void EnterCodeLogic::openScanner() { _toNamed(QStringLiteral("/scanQrcodePage"), {}); }

QVariantMap EnterCodeLogic::formatCellEdit(const QString& oldText, int oldCaret, const QString& newText,
                                           int newCaret) const {
    return formatCaretEdit(_cellFormatters, oldText, oldCaret, newText, newCaret);
}

}  // namespace lumvale
