// The navigator's view: page routes in a stack view (each change slides in from the
// right in 250 ms), dialog routes in a layer above it, each over its barrier. It follows
// AppNavigator's stack; a route's view is created from its `view` type name and given
// the route's controller as `controller` (so every route view declares that property)
// and the route's view properties (what the route table read from its arguments).
// The back action (Esc, the mouse's back button) goes to the navigator, which refuses
// it where the route says so; it is not taken while the loading overlay blocks the screen.
import QtQuick
import QtQuick.Controls
import Lumvale

FocusScope {
    id: root

    anchors.fill: parent
    focus: true

    function back() {
        if (!AppToast.loadingShown) AppNavigator.back()
    }

    Keys.onEscapePressed: (event) => { event.accepted = true; root.back() }
    Keys.onBackPressed: (event) => { event.accepted = true; root.back() }

    function createView(route, host) {
        if (!route.view) return null
        // A type name of this module, or a full address (tests' own views).
        const url = route.view.indexOf(":") >= 0 ? route.view : Qt.resolvedUrl(route.view + ".qml")
        const component = Qt.createComponent(url)
        if (component.status !== Component.Ready) {
            console.warn("No view for route", route.view, component.errorString())
            return null
        }
        return component.createObject(host, Object.assign({ controller: route.controller }, route.viewProperties))
    }

    function sync() {
        const routes = AppNavigator.routes
        syncPages(routes.filter(r => r.kind === "page"))
        syncDialogs(routes.filter(r => r.kind === "dialog"))
    }

    function syncPages(pages) {
        let kept = 0
        while (kept < pages.length && kept < stack.depth && stack.get(kept).routeId === pages[kept].id) ++kept
        const fresh = pages.slice(kept).map(route => pageHost.createObject(stack, { route: route }))
        if (stack.depth === 0) {
            // The first screen shows without a slide.
            if (fresh.length > 0) stack.push(fresh, StackView.Immediate)
        } else if (kept === stack.depth) {
            if (fresh.length > 0) stack.push(fresh)
        } else if (kept === 0) {
            if (fresh.length > 0) stack.replace(null, fresh)
            else stack.clear()
        } else if (fresh.length > 0) {
            stack.replace(stack.get(kept), fresh)
        } else {
            stack.pop(stack.get(kept - 1))
        }
    }

    function syncDialogs(dialogs) {
        const shown = Array.from(dialogLayer.children)
        for (const host of shown) {
            if (!dialogs.some(route => route.id === host.routeId)) host.destroy()
        }
        for (const route of dialogs) {
            if (!shown.some(host => host.routeId === route.id)) dialogHost.createObject(dialogLayer, { route: route })
        }
    }

    Component.onCompleted: sync()
    Connections {
        target: AppNavigator
        function onStackChanged() { root.sync() }
    }

    Component {
        id: pageHost
        Item {
            id: page
            required property var route
            readonly property int routeId: route.id
            property Item view: root.createView(route, page)
            Binding { target: page.view; property: "anchors.fill"; value: page; when: page.view !== null }
            // A popped page goes when its slide has ended.
            StackView.onRemoved: destroy()
        }
    }

    StackView {
        id: stack
        objectName: "pageStack"
        anchors.fill: parent

        pushEnter: slideIn
        replaceEnter: slideIn
        popEnter: null
        pushExit: null
        replaceExit: null
        popExit: Transition {
            XAnimator { from: 0; to: stack.width; duration: 250; easing.type: Easing.OutCubic }
        }

        Transition {
            id: slideIn
            XAnimator { from: stack.width; to: 0; duration: 250; easing.type: Easing.OutCubic }
        }
    }

    Component {
        id: dialogHost
        Item {
            id: dialog
            required property var route
            readonly property int routeId: route.id
            anchors.fill: parent

            Rectangle {
                objectName: "barrier"
                anchors.fill: parent
                color: dialog.route.barrierColor
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.AllButtons
                    onClicked: (mouse) => {
                        if (mouse.button === Qt.LeftButton) AppNavigator.barrierClicked()
                        else if (mouse.button === Qt.BackButton) root.back()
                    }
                    onWheel: (wheel) => wheel.accepted = true
                }
            }
            Component.onCompleted: root.createView(route, dialog)
        }
    }

    Item {
        id: dialogLayer
        objectName: "dialogLayer"
        anchors.fill: parent
    }

    // The mouse's back button over a page.
    MouseArea {
        anchors.fill: parent
        z: -1
        acceptedButtons: Qt.BackButton
        onClicked: root.back()
    }
}
