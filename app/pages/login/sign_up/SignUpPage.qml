// The sign-up screen: the window header, the top bar (back goes back one route), then a
// column at most 456 wide: the user name, password and confirmation with their rule
// lines, the e-mail and code area with the send button, the terms row, "Sign up" and
// the sign-in prompt. Wide (desktop or landscape tablet class, at least 600 wide): the
// title over the bar, the column 40 below it. Narrow: side margins of 32 and the title
// in the column. Its state belongs to this view (`SignUpBinding.attach`); the route's
// registered controller is not used.
import QtQuick
import Lumvale

Rectangle {
    id: page
    objectName: "signUpPage"

    property QtObject controller
    // The layout class; the desktop client lays out every window as Pc.
    property int deviceType: DeviceType.Pc
    readonly property bool wide: (deviceType === DeviceType.Pc || deviceType === DeviceType.PadH) && width >= 600
    readonly property SignUpPageState form: SignUpBinding.attach(page)
    readonly property color accent: "#ff5271ec"
    readonly property color errorColour: "#ffe04c7e"
    // The theme's light grey: #14171C at 25 %.
    readonly property color disabledLabel: "#4014171c"

    color: BaseColor.pageBackground

    Connections {
        target: page.form
        // The keyboard leaves a field, not the button that the keys pressed: "Send" hands it
        // on itself, and "Sign up" keeps it for another try after a refusal.
        function onFocusCleared() { if (!sendButton.activeFocus && !signUpButton.activeFocus) page.forceActiveFocus() }
    }

    PcHeadrCommonWidget {
        id: header
        objectName: "signUpHeader"
        anchors.top: parent.top
        anchors.left: parent.left
    }

    TopNavigationWidgt {
        id: navigation
        objectName: "signUpTopBar"
        anchors.top: header.bottom
        anchors.left: parent.left
        collapsed: true
        backAction: () => AppNavigator.pop()
    }

    component Title: Text {
        text: qsTrId("auth_signUpTitle")
        color: BaseColor.blactText
        font.pixelSize: 32
        font.weight: Font.Bold
    }

    Item {
        objectName: "signUpBarTitleBox"
        visible: page.wide
        enabled: false
        anchors.top: navigation.top
        anchors.horizontalCenter: parent.horizontalCenter
        width: 456
        height: 48
        Title {
            objectName: "signUpBarTitle"
            anchors.centerIn: parent
        }
    }

    // A rule line under a field: accent while its rule holds, error while not.
    component RuleLine: Text {
        property bool holds: false
        width: parent ? parent.width : 0
        wrapMode: Text.Wrap
        color: page.form ? page.form.ruleColor(holds) : page.errorColour
        font.pixelSize: 12
    }

    // A labelled white input 48 high with a clear button (and what follows it).
    component Field: Column {
        id: field
        property string label
        property string hint
        property bool errorMarker: false
        property alias input: input
        property alias trailing: suffix.trailing
        property var formatEdit: null
        property int echoMode: TextInput.Normal
        property int hints: Qt.ImhNone
        property int enterKeyType: Qt.EnterKeyDefault
        signal edited(string text)
        width: parent.width
        spacing: 8

        Text {
            text: field.label
            color: BaseColor.blactText
            font.pixelSize: 14
            font.weight: Font.Medium
        }
        Rectangle {
            objectName: field.objectName + "Box"
            width: parent.width
            height: 48
            radius: 12
            color: "white"
            border.width: 1
            border.color: page.form ? page.form.fieldBorderColor(field.errorMarker, input.activeFocus) : "#fff1f3fe"

            FormattedTextInput {
                id: input
                objectName: field.objectName + "Input"
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.right: suffix.left
                anchors.verticalCenter: parent.verticalCenter
                color: BaseColor.blactText
                font.pixelSize: 16
                formatEdit: field.formatEdit
                echoMode: field.echoMode
                passwordCharacter: "•"
                inputMethodHints: field.hints | Qt.ImhNoPredictiveText
                EnterKey.type: field.enterKeyType
                onEdited: (text) => field.edited(text)
                Text {
                    anchors.fill: parent
                    verticalAlignment: Text.AlignVCenter
                    visible: input.text === "" && input.preeditText === ""
                    text: field.hint
                    elide: Text.ElideRight
                    color: "#ffb0b3ba"
                    font: input.font
                }
            }
            InputClearSuffix {
                id: suffix
                objectName: field.objectName + "Suffix"
                anchors.right: parent.right
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                field: input
                onChanged: (text) => field.edited(text)
            }
        }
    }

    Flickable {
        objectName: "signUpScroll"
        anchors.top: navigation.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: content.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: content
            objectName: "signUpContent"
            width: Math.min(456, parent.width - (page.wide ? 0 : 64))
            x: (parent.width - width) / 2
            topPadding: page.wide ? 40 : 0
            bottomPadding: 40

            Title {
                objectName: "signUpContentTitle"
                visible: !page.wide
            }
            Item { width: 1; height: 30; visible: !page.wide }

            Field {
                id: userName
                objectName: "signUpUserName"
                label: qsTrId("auth_username")
                hint: qsTrId("auth_enterUsernameHint")
                errorMarker: page.form ? page.form.usernameError : false
                hints: Qt.ImhNoAutoUppercase
                enterKeyType: Qt.EnterKeyNext
                formatEdit: (o, oc, n, nc) => page.form.formatTextEdit(o, oc, n, nc)
                onEdited: (text) => page.form.onUsernameChanged(text)
            }
            Column {
                objectName: "signUpUserNameRules"
                visible: page.form ? page.form.showUsernameRules : false
                width: parent.width
                topPadding: 4
                RuleLine { objectName: "signUpUserNameRule0"; text: qsTrId("auth_usernameRuleLength"); holds: page.form ? page.form.usernameRules[0] : false }
                RuleLine { objectName: "signUpUserNameRule1"; text: qsTrId("auth_usernameRuleStart"); holds: page.form ? page.form.usernameRules[1] : false }
                RuleLine { objectName: "signUpUserNameRule2"; text: qsTrId("auth_usernameRuleCharset"); holds: page.form ? page.form.usernameRules[2] : false }
            }
            Item { width: 1; height: page.wide ? 8 : 16 }

            Field {
                id: password
                objectName: "signUpPassword"
                label: qsTrId("auth_password")
                hint: qsTrId("auth_enterPasswordHint")
                errorMarker: page.form ? page.form.passwordError : false
                echoMode: page.form && page.form.showPassword ? TextInput.Normal : TextInput.Password
                hints: Qt.ImhSensitiveData | Qt.ImhNoAutoUppercase
                formatEdit: (o, oc, n, nc) => page.form.formatPasswordEdit(o, oc, n, nc)
                onEdited: (text) => page.form.onPasswordChanged(text)
                trailing: PasswordEye {
                    objectName: "signUpPasswordEye"
                    revealed: page.form ? page.form.showPassword : false
                    tapAction: () => page.form.toggleShowPassword()
                }
            }
            Column {
                objectName: "signUpPasswordRules"
                visible: page.form ? page.form.showPasswordRules : false
                width: parent.width
                topPadding: 4
                RuleLine { objectName: "signUpPasswordRule0"; text: qsTrId("auth_passwordRuleLength"); holds: page.form ? page.form.passwordRules[0] : false }
                RuleLine { objectName: "signUpPasswordRule1"; text: qsTrId("auth_passwordRuleAllowedChars"); holds: page.form ? page.form.passwordRules[1] : false }
                RuleLine { objectName: "signUpPasswordRule2"; text: qsTrId("auth_passwordRuleTwoCategories"); holds: page.form ? page.form.passwordRules[2] : false }
            }
            Item { width: 1; height: page.wide ? 8 : 16 }

            Field {
                id: rePassword
                objectName: "signUpRePassword"
                label: qsTrId("auth_reEnterPassword")
                hint: qsTrId("auth_reEnterPasswordHint")
                errorMarker: page.form ? page.form.rePasswordError : false
                echoMode: page.form && page.form.showRePassword ? TextInput.Normal : TextInput.Password
                hints: Qt.ImhSensitiveData | Qt.ImhNoAutoUppercase
                formatEdit: (o, oc, n, nc) => page.form.formatPasswordEdit(o, oc, n, nc)
                onEdited: (text) => page.form.onRePasswordChanged(text)
                trailing: PasswordEye {
                    objectName: "signUpRePasswordEye"
                    revealed: page.form ? page.form.showRePassword : false
                    tapAction: () => page.form.toggleShowRePassword()
                }
            }
            RuleLine {
                objectName: "signUpRePasswordRule"
                visible: page.form ? page.form.showRePasswordRule : false
                text: qsTrId("auth_passwordsDoNotMatch")
                holds: false
            }
            Item { width: 1; height: page.wide ? 32 : 40 }

            Text {
                text: qsTrId("auth_emailAndVerificationCode")
                color: BaseColor.blactText
                font.pixelSize: 14
                font.weight: Font.Medium
            }
            Item { width: 1; height: 8 }
            Rectangle {
                objectName: "signUpEmailArea"
                width: parent.width
                height: 97
                radius: 12
                color: "white"
                border.width: 1
                border.color: page.form ? page.form.emailAreaBorderColor(page.form.emailAreaError,
                                                                          emailInput.activeFocus || codeInput.activeFocus)
                                         : "#fff1f3fe"

                FormattedTextInput {
                    id: emailInput
                    objectName: "signUpEmailInput"
                    x: 16
                    width: parent.width - 16 - emailClear.width - 4
                    y: 0
                    height: 48
                    verticalAlignment: TextInput.AlignVCenter
                    color: BaseColor.blactText
                    font.pixelSize: 16
                    inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                    formatEdit: (o, oc, n, nc) => page.form.formatTextEdit(o, oc, n, nc)
                    onEdited: (text) => page.form.onEmailChanged(text)
                    Text {
                        anchors.fill: parent
                        verticalAlignment: Text.AlignVCenter
                        visible: emailInput.text === "" && emailInput.preeditText === ""
                        text: qsTrId("auth_enterEmailAddressHint")
                        elide: Text.ElideRight
                        color: "#ffb0b3ba"
                        font: emailInput.font
                    }
                }
                InputClearSuffix {
                    id: emailClear
                    objectName: "signUpEmailSuffix"
                    anchors.right: parent.right
                    anchors.rightMargin: 4
                    y: (48 - height) / 2
                    field: emailInput
                    onChanged: (text) => page.form.onEmailChanged(text)
                }
                Rectangle {
                    x: 16
                    y: 48
                    width: parent.width - 32
                    height: 1
                    color: BaseColor.divider
                }
                FormattedTextInput {
                    id: codeInput
                    objectName: "signUpCodeInput"
                    x: 16
                    y: 49
                    width: parent.width - 16 - codeClear.width - sendButton.width - 12
                    height: 48
                    verticalAlignment: TextInput.AlignVCenter
                    color: BaseColor.blactText
                    font.pixelSize: 16
                    inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhNoPredictiveText
                    formatEdit: (o, oc, n, nc) => page.form.formatCodeEdit(o, oc, n, nc)
                    onEdited: (text) => page.form.onVerificationCodeChanged(text)
                    Text {
                        anchors.fill: parent
                        verticalAlignment: Text.AlignVCenter
                        visible: codeInput.text === "" && codeInput.preeditText === ""
                        text: qsTrId("auth_verificationCode")
                        elide: Text.ElideRight
                        color: "#ffb0b3ba"
                        font: codeInput.font
                    }
                }
                InputClearSuffix {
                    id: codeClear
                    objectName: "signUpCodeSuffix"
                    anchors.right: sendButton.left
                    y: 49 + (48 - height) / 2
                    field: codeInput
                    onChanged: (text) => page.form.onVerificationCodeChanged(text)
                }
                OxPressable {
                    id: sendButton
                    objectName: "signUpSendButton"
                    readonly property bool ready: page.form ? !page.form.isSendingCode && !page.form.isCountingDown : false
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    y: 49
                    width: Math.max(48, sendLabel.implicitWidth)
                    height: 48
                    keyboardStop: true
                    tapAction: ready ? () => sendButton.send() : null
                    // Once the code is on its way the button does nothing until the
                    // countdown ends, so the keyboard goes on to the field the mailed code
                    // goes into; a refused address leaves it here.
                    function send() {
                        page.form.sendCode()
                        if (sendButton.activeFocus && !sendButton.ready) codeInput.forceActiveFocus()
                    }
                    Text {
                        id: sendLabel
                        objectName: "signUpSendLabel"
                        anchors.centerIn: parent
                        visible: !(page.form && page.form.isSendingCode)
                        text: page.form ? page.form.buttonText : ""
                        color: sendButton.ready ? page.accent : page.disabledLabel
                        font.pixelSize: 14
                        font.weight: Font.Medium
                    }
                    HalfRingSpinner {
                        objectName: "signUpSendSpinner"
                        anchors.centerIn: parent
                        visible: page.form ? page.form.isSendingCode : false
                        size: 16
                        color: page.accent
                    }
                }
            }
            RuleLine {
                objectName: "signUpEmailRule"
                visible: page.form ? page.form.showEmailRule : false
                topPadding: 4
                text: qsTrId("auth_signUpEmailInvalidFormat")
                holds: page.form ? page.form.emailValid : false
            }
            RuleLine {
                objectName: "signUpCodeRule"
                visible: page.form ? page.form.showVerificationCodeRule : false
                topPadding: 4
                text: qsTrId("auth_signUpVerificationCodeFormat")
                holds: page.form ? page.form.verificationCodeValid : false
            }
            Item { width: 1; height: 24 }

            Row {
                objectName: "signUpTermsRow"
                width: parent.width
                spacing: 8
                OxPressable {
                    objectName: "signUpTermsCheck"
                    width: 20
                    height: 20
                    keyboardStop: true
                    focusRadius: 4
                    tapAction: () => { page.form.isAgreed = !page.form.isAgreed }
                    Rectangle {
                        objectName: "signUpTermsBox"
                        anchors.fill: parent
                        radius: 4
                        color: page.form && page.form.isAgreed ? page.accent : "white"
                        border.width: page.form && page.form.isAgreed ? 0 : 1
                        border.color: "#ffb0b3ba"
                        Text {
                            anchors.centerIn: parent
                            visible: page.form ? page.form.isAgreed : false
                            text: "\u2713"
                            color: "white"
                            font.pixelSize: 14
                            font.weight: Font.Bold
                        }
                    }
                }
                Text {
                    objectName: "signUpTermsText"
                    width: parent.width - 28
                    wrapMode: Text.Wrap
                    textFormat: Text.StyledText
                    color: BaseColor.greyText
                    font.pixelSize: 14
                    linkColor: page.accent
                    function escaped(value) {
                        return value.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
                    }
                    // A link's ring needs room beside its letters, which one space (or none, as
                    // in Chinese) does not give: two spaces that keep the words together before
                    // each link and before "&", and after it one more before the space where
                    // the line may break. (A styled text makes any other space a plain one.)
                    text: escaped(qsTrId("auth_iAgreeTo")).replace(/\s+$/, "") + "&nbsp;&nbsp;"
                          + "<a href=\"privacyPolicy\">" + escaped(qsTrId("auth_privacyPolicy")) + "</a>"
                          + "&nbsp;&nbsp;&amp;&nbsp; "
                          + "<a href=\"termsOfService\">" + escaped(qsTrId("auth_termsOfService")) + "</a>"
                    onLinkActivated: (link) => link === "privacyPolicy" ? page.form.openPrivacyPolicy()
                                                                       : page.form.openTermsOfService()
                    InlineLinkStops {}
                    // A tap beside the links ticks or clears the box.
                    TapHandler {
                        onTapped: (point) => {
                            if (parent.linkAt(point.position.x, point.position.y) === "") page.form.isAgreed = !page.form.isAgreed
                        }
                    }
                }
            }
            Item { width: 1; height: 24 }

            LoadingButtonWidget {
                id: signUpButton
                buttonKey: "sign_up_submit_button"
                width: parent.width
                height: 48
                text: qsTrId("auth_signUp")
                isLoading: page.form ? page.form.isSigningUp : false
                pressAction: () => page.form.signUp()
            }
            Item { width: 1; height: 24 }

            Item {
                objectName: "signUpSignInPrompt"
                width: parent.width
                height: promptLine.height * promptLine.scale
                // The link follows the question with only a space between them, where no ring
                // fits clear of both: its ring goes round the whole line.
                Item {
                    id: promptLine
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: prompt.width
                    height: prompt.height
                    // Scaled down to fit one line.
                    scale: Math.min(1, parent.width / Math.max(1, prompt.implicitWidth))
                    transformOrigin: Item.Top
                    Row {
                        id: prompt
                        Text {
                            text: qsTrId("auth_alreadyHaveAccount")
                            color: BaseColor.greyText
                            font.pixelSize: 14
                        }
                        OxPressable {
                            objectName: "signUpSignIn"
                            width: signInText.implicitWidth
                            height: signInText.implicitHeight
                            keyboardStop: true
                            focusRadius: 4
                            focusOutset: textFocusOutset
                            focusFrame: promptLine
                            tapAction: () => page.form.handleSignIn()
                            Text {
                                id: signInText
                                text: qsTrId("side_sign_in")
                                color: page.accent
                                font.pixelSize: 14
                                font.underline: true
                            }
                        }
                    }
                }
            }
        }
    }
}
