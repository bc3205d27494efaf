// The sign-in form: user name and password with their errors, the forgotten-password
// link, the sign-in button, "Or", the Google and Apple buttons and the sign-up footer.
// It shows what it is given and reports the user's actions; while any sign-in runs
// (`busy`) both fields, the eye, both links and the three sign-in buttons do nothing.
// Each of them is a Tab stop in reading order while it can act.
import QtQuick
import Lumvale

Column {
    id: form
    objectName: "login_form"

    property bool wide: false
    property bool userNameError: false
    property bool passwordError: false
    // Already translated; empty: no text under the password.
    property string passwordErrorText: ""
    property bool obscure: true
    property bool isLoginLoading: false
    property bool isGoogleLoginLoading: false
    property bool isAppleLoginLoading: false
    // (oldText, oldCaret, newText, newCaret) => {text, caret}
    property var formatUserName: null
    property var formatPassword: null
    property var userNameChangedAction: null
    property var passwordChangedAction: null
    property var toggleShowPasswordAction: null
    property var handleForgotPassword: null
    property var handleLogin: null
    property var googleLoginAction: null
    property var appleLoginAction: null
    property var handleSignup: null

    readonly property bool _busy: isLoginLoading || isGoogleLoginLoading || isAppleLoginLoading
    readonly property color accent: "#ff5271ec"
    readonly property color errorColour: "#ffe04c7e"

    function _when(action) { return _busy || typeof action !== "function" ? null : action }

    spacing: 0

    // A labelled input box with its error line.
    component Field: Column {
        id: field
        property string label
        property string hint
        property bool hasError: false
        property string errorText: ""
        property alias input: input
        property alias suffix: suffixHolder.data
        property var formatEdit: null
        property int echoMode: TextInput.Normal
        property int hints: Qt.ImhNone
        property int enterKeyType: Qt.EnterKeyDefault
        signal edited(string text)
        signal accepted()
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
            border.color: field.hasError ? form.errorColour : input.activeFocus ? form.accent : "#ffdcdfe6"

            FormattedTextInput {
                id: input
                objectName: field.objectName + "Input"
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.right: suffixHolder.left
                anchors.verticalCenter: parent.verticalCenter
                color: BaseColor.blactText
                font.pixelSize: 16
                enabled: !form._busy
                formatEdit: field.formatEdit
                echoMode: field.echoMode
                passwordCharacter: "•"
                inputMethodHints: field.hints
                EnterKey.type: field.enterKeyType
                onEdited: (text) => field.edited(text)
                onAccepted: field.accepted()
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
            Row {
                id: suffixHolder
                anchors.right: parent.right
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        Text {
            objectName: field.objectName + "Error"
            visible: field.hasError && field.errorText !== ""
            width: parent.width
            wrapMode: Text.Wrap
            text: field.errorText
            color: form.errorColour
            font.pixelSize: 12
        }
    }

    Field {
        id: userName
        objectName: "loginUserName"
        label: qsTrId("auth_emailOrUsername")
        hint: qsTrId("auth_enterEmailOrUsernameHint")
        hasError: form.userNameError
        errorText: qsTrId("auth_enterEmailOrUsernameTip")
        hints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
        enterKeyType: Qt.EnterKeyNext
        formatEdit: form.formatUserName
        onEdited: (text) => { if (form.userNameChangedAction) form.userNameChangedAction(text) }
        suffix: InputClearSuffix {
            objectName: "loginUserNameSuffix"
            field: userName.input
            enabled: !form._busy
            onChanged: (text) => { if (form.userNameChangedAction) form.userNameChangedAction(text) }
        }
    }

    Item { width: 1; height: 20 }

    Field {
        id: password
        objectName: "loginPassword"
        label: qsTrId("auth_password")
        hint: qsTrId("auth_enterPasswordHint")
        hasError: form.passwordError
        errorText: form.passwordErrorText
        echoMode: form.obscure ? TextInput.Password : TextInput.Normal
        hints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
        enterKeyType: Qt.EnterKeyDone
        formatEdit: form.formatPassword
        onEdited: (text) => { if (form.passwordChangedAction) form.passwordChangedAction(text) }
        onAccepted: { const action = form._when(form.handleLogin); if (action) action() }
        suffix: InputClearSuffix {
            objectName: "loginPasswordSuffix"
            field: password.input
            enabled: !form._busy
            onChanged: (text) => { if (form.passwordChangedAction) form.passwordChangedAction(text) }
            PasswordEye {
                objectName: "loginPasswordEye"
                revealed: !form.obscure
                tapAction: form._when(form.toggleShowPasswordAction)
            }
        }
    }

    Item { width: 1; height: 12 }

    Item {
        width: parent.width
        height: forgot.height
        OxPressable {
            id: forgot
            objectName: "loginForgotPassword"
            anchors.right: parent.right
            width: forgotText.implicitWidth
            height: forgotText.implicitHeight
            keyboardStop: true
            focusRadius: 4
            focusOutset: textFocusOutset
            tapAction: form._when(form.handleForgotPassword)
            Text {
                id: forgotText
                text: qsTrId("auth_forgotPassword")
                color: form.accent
                font.pixelSize: 14
                font.underline: true
            }
        }
    }

    Item { width: 1; height: 32 }

    LoadingButtonWidget {
        buttonKey: "login_submit_button"
        width: parent.width
        text: qsTrId("side_sign_in")
        isLoading: form.isLoginLoading
        pressAction: form._when(form.handleLogin)
    }

    Item { width: 1; height: 32 }

    Item {
        objectName: "loginOrDivider"
        width: parent.width
        height: orText.implicitHeight
        Rectangle {
            anchors.left: parent.left
            anchors.right: orText.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            height: 1
            color: "#ffe5e6eb"
        }
        Text {
            id: orText
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTrId("auth_or")
            color: BaseColor.greyText
            font.pixelSize: 14
        }
        Rectangle {
            anchors.left: orText.right
            anchors.leftMargin: 12
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            height: 1
            color: "#ffe5e6eb"
        }
    }

    Item { width: 1; height: 24 }

    component ProviderButton: OxPressable {
        id: provider
        property string icon
        property bool loading: false
        width: 40
        height: 40
        keyboardStop: true
        focusRadius: 20
        Rectangle {
            width: 40
            height: 40
            radius: 20
            color: "white"
            border.width: 1
            border.color: "#ffd0d3d9"
            Image {
                visible: !provider.loading
                anchors.centerIn: parent
                width: 24
                height: 24
                sourceSize: Qt.size(48, 48)
                cache: false
                source: provider.icon
            }
            HalfRingSpinner {
                visible: provider.loading
                anchors.centerIn: parent
                size: 18
            }
        }
    }

    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 48
        ProviderButton {
            objectName: "login_google_button"
            icon: "qrc:/asset/png/icons/google_logo.png"
            loading: form.isGoogleLoginLoading
            tapAction: form._when(form.googleLoginAction)
        }
        ProviderButton {
            objectName: "login_apple_button"
            icon: "qrc:/asset/png/icons/apple_logo.png"
            loading: form.isAppleLoginLoading
            tapAction: form._when(form.appleLoginAction)
        }
    }

    Item { width: 1; height: 32 }

    // The link follows the question with only a space between them, where no ring fits
    // clear of both: its ring goes round the whole line.
    Item {
        id: signUpLine
        anchors.horizontalCenter: parent.horizontalCenter
        width: signUpRow.width
        height: signUpRow.height
        Row {
            id: signUpRow
            Text {
                text: qsTrId("auth_dontHaveAccount")
                color: BaseColor.greyText
                font.pixelSize: 14
            }
            OxPressable {
                objectName: "loginSignUp"
                width: signUpText.implicitWidth
                height: signUpText.implicitHeight
                keyboardStop: true
                focusRadius: 4
                focusOutset: textFocusOutset
                focusFrame: signUpLine
                tapAction: form._when(form.handleSignup)
                Text {
                    id: signUpText
                    text: qsTrId("auth_signUp")
                    color: form.accent
                    font.pixelSize: 14
                    font.weight: Font.Medium
                }
            }
        }
    }
}
