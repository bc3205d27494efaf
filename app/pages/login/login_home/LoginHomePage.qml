// The sign-in screen of "/loginPage" and "/loginUserNamePage": the window header, the top
// bar (back runs the controller's back action), and the form over a pale blue to white
// gradient. Wide (desktop or landscape tablet class, at least 600 wide): the title
// "Sign In" over the bar in a 456 box and the content 456 wide, side padding 24. Narrow:
// the title in the content, full width, side padding 32.
import QtQuick
import Lumvale

Rectangle {
    id: page
    objectName: "loginHomePage"

    property QtObject controller
    // The layout class; the desktop client lays out every window as Pc.
    property int deviceType: DeviceType.Pc
    readonly property bool wide: (deviceType === DeviceType.Pc || deviceType === DeviceType.PadH) && width >= 600

    gradient: Gradient {
        GradientStop { position: 0; color: "#ffe6edff" }
        GradientStop { position: 1; color: "white" }
    }

    PcHeadrCommonWidget {
        id: header
        objectName: "loginHeader"
        anchors.top: parent.top
        anchors.left: parent.left
    }

    TopNavigationWidgt {
        id: navigation
        objectName: "loginTopBar"
        anchors.top: header.bottom
        anchors.left: parent.left
        collapsed: true
        backAction: () => page.controller.handleBack()
    }

    component Title: Text {
        text: qsTrId("side_sign_in")
        color: BaseColor.blactText
        font.pixelSize: 32
        font.weight: Font.Bold
    }

    Item {
        objectName: "loginBarTitleBox"
        visible: page.wide
        enabled: false
        anchors.top: navigation.top
        anchors.horizontalCenter: parent.horizontalCenter
        width: 456
        height: 48
        Title {
            objectName: "loginBarTitle"
            anchors.centerIn: parent
        }
    }

    Flickable {
        objectName: "loginScroll"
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
            objectName: "loginContent"
            readonly property real side: page.wide ? 24 : 32
            width: page.wide ? 456 : parent.width
            x: (parent.width - width) / 2
            topPadding: 28
            bottomPadding: 28
            leftPadding: side
            rightPadding: side

            Title {
                objectName: "loginContentTitle"
                visible: !page.wide
            }
            Item { width: 1; height: page.wide ? 0 : 12; visible: !page.wide }

            Text {
                objectName: "loginTip"
                width: content.width - 2 * content.side
                wrapMode: Text.Wrap
                text: qsTrId("auth_loginTipManageDevices")
                color: BaseColor.greyText
                font.pixelSize: 14
            }

            Item { width: 1; height: page.wide ? 15 : 24 }

            LoginForm {
                wide: page.wide
                width: content.width - 2 * content.side
                userNameError: page.controller ? page.controller.userNameError : false
                passwordError: page.controller ? page.controller.passwordError : false
                passwordErrorText: page.controller && page.controller.passwordErrorText !== ""
                                   ? qsTrId(page.controller.passwordErrorText) : ""
                obscure: page.controller ? !page.controller.showPassword : true
                isLoginLoading: page.controller ? page.controller.isLoginLoading : false
                isGoogleLoginLoading: page.controller ? page.controller.isGoogleLoginLoading : false
                isAppleLoginLoading: page.controller ? page.controller.isAppleLoginLoading : false
                formatUserName: (oldText, oldCaret, newText, newCaret) =>
                    page.controller.formatUserNameEdit(oldText, oldCaret, newText, newCaret)
                formatPassword: (oldText, oldCaret, newText, newCaret) =>
                    page.controller.formatPasswordEdit(oldText, oldCaret, newText, newCaret)
                userNameChangedAction: (text) => page.controller.onUserNameChanged(text)
                passwordChangedAction: (text) => page.controller.onPasswordChanged(text)
                toggleShowPasswordAction: () => { page.controller.showPassword = !page.controller.showPassword }
                handleForgotPassword: () => page.controller.handleForgotPassword()
                handleLogin: () => page.controller.login()
                googleLoginAction: () => page.controller.googleLogin()
                appleLoginAction: () => page.controller.appleLogin()
                handleSignup: () => page.controller.handleSignup()
            }
        }
    }
}
