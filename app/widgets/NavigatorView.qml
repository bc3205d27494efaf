// The navigator's view: it draws the routes in the navigator's order, each above the
// ones before it. Page routes go in a stack view (each change slides in from the right in
// 250 ms), dialog routes in a layer above it, each over its barrier; a page pushed over a
// dialog (a link in an alert opening a page) begins a new tier of both above that
// dialog, and the tier goes once its last page has slid out. It follows AppNavigator's
// stack; a route's view is created from its `view` type name and given the route's
// controller as `controller` (so every route view declares that property) and the
// route's view properties (what the route table read from its arguments).
// The back action (Esc, the mouse's back button) goes to the navigator, which refuses
// it where the route says so; it is not taken while the loading overlay blocks the screen.
// The keyboard follows the top route: after each change of the stack the top route's view
// takes the active focus, each route's view keeping the item it had focused, so a page
// shown again gets back its field, or its open drawer, and the keys of a dialog never
// reach the page under it. Where that control went while the route above was open (its
// list laid out anew, its stops rebuilt), the control now at its place takes it. Each route's view is a Tab fence: Tab and Shift+Tab go round
// the stops of the top route alone, never into a route under it.
import QtQuick
// The stack view without a style: its transitions are all set here, and a style would
// cost the start-up the loading of its whole plug-in for nothing drawn.
import QtQuick.Templates as T
import Lumvale

FocusScope {
    id: root

    anchors.fill: parent
    focus: true

    // From the bottom; the first tier stays.
    property var tiers: []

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

    // The routes split into tiers, in order: a page that follows a dialog begins the next
    // tier. A route whose view sits in a higher tier already stays there, so that a dialog
    // taken from under a page does not build that page anew.
    function tiered(routes) {
        const placed = {}
        tiers.forEach((tier, index) => tier.routeIds().forEach(id => { placed[id] = index }))
        const groups = [{ pages: [], dialogs: [] }]
        let current = 0
        let dialogSeen = false
        for (const route of routes) {
            let at = route.kind === "page" && dialogSeen ? current + 1 : current
            if (placed[route.id] !== undefined && placed[route.id] > at) at = placed[route.id]
            if (at !== current) {
                current = at
                dialogSeen = false
            }
            while (groups.length <= current) groups.push({ pages: [], dialogs: [] })
            if (route.kind === "dialog") {
                dialogSeen = true
                groups[current].dialogs.push(route)
            } else {
                groups[current].pages.push(route)
            }
        }
        return groups
    }

    function sync() {
        const groups = tiered(AppNavigator.routes)
        const grown = tiers
        while (grown.length < groups.length) grown.push(tierHost.createObject(tierLayer, { level: grown.length }))
        tiers = grown
        tiers.forEach((tier, index) => tier.sync(index < groups.length ? groups[index] : { pages: [], dialogs: [] }))
        prune()
        // After the views made in this turn took their own focus.
        Qt.callLater(root.focusTop)
    }

    function focusTop() {
        const routes = AppNavigator.routes
        if (routes.length === 0) return
        const id = routes[routes.length - 1].id
        for (const tier of tiers) {
            const host = tier.host(id)
            if (host) {
                host.forceActiveFocus()
                return
            }
        }
    }

    // Drops the upper tiers that hold nothing any more.
    function prune() {
        const kept = tiers
        while (kept.length > 1 && kept[kept.length - 1].vacant) kept.pop().destroy()
        tiers = kept
    }

    Component.onCompleted: sync()
    Connections {
        target: AppNavigator
        function onStackChanged() { root.sync() }
    }

    Component {
        id: pageHost
        TabFence {
            id: page
            required property var route
            readonly property int routeId: route.id
            property Item view: root.createView(route, page)
            KeyboardReturn { fence: page }
            Binding { target: page.view; property: "anchors.fill"; value: page; when: page.view !== null }
            // A popped page goes when its slide has ended.
            T.StackView.onRemoved: destroy()
        }
    }

    Component {
        id: dialogHost
        TabFence {
            id: dialog
            required property var route
            readonly property int routeId: route.id
            anchors.fill: parent
            KeyboardReturn { fence: dialog }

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

    Component {
        id: tierHost
        Item {
            id: tier
            required property int level
            readonly property bool vacant: stack.depth === 0 && !stack.busy && dialogLayer.children.length === 0

            anchors.fill: parent
            onVacantChanged: if (vacant && level > 0) Qt.callLater(root.prune)

            // The view of the route `id` when this tier holds it, else null.
            function host(id) {
                const dialog = Array.from(dialogLayer.children).find(shown => shown.routeId === id)
                if (dialog) return dialog
                for (let i = 0; i < stack.depth; ++i) if (stack.get(i).routeId === id) return stack.get(i)
                return null
            }

            function routeIds() {
                const ids = Array.from(dialogLayer.children, host => host.routeId)
                for (let i = 0; i < stack.depth; ++i) ids.push(stack.get(i).routeId)
                return ids
            }

            function sync(group) {
                syncPages(group.pages)
                syncDialogs(group.dialogs)
            }

            function syncPages(pages) {
                let kept = 0
                while (kept < pages.length && kept < stack.depth && stack.get(kept).routeId === pages[kept].id) ++kept
                const fresh = pages.slice(kept).map(route => pageHost.createObject(stack, { route: route }))
                if (stack.depth === 0) {
                    // The first screen shows without a slide; a page over a dialog slides in.
                    if (fresh.length > 0) stack.push(fresh, level === 0 ? T.StackView.Immediate : T.StackView.PushTransition)
                } else if (kept === stack.depth) {
                    if (fresh.length > 0) stack.push(fresh)
                } else if (kept === 0) {
                    if (fresh.length > 0) stack.replace(null, fresh)
                    else stack.clear(level === 0 ? T.StackView.Immediate : T.StackView.PopTransition)
                } else if (fresh.length > 0) {
                    stack.replace(stack.get(kept), fresh)
                } else {
                    stack.pop(stack.get(kept - 1))
                }
            }

            function syncDialogs(dialogs) {
                const shown = Array.from(dialogLayer.children)
                for (const host of shown) {
                    if (dialogs.some(route => route.id === host.routeId)) continue
                    // Off the screen at once; the object goes on a later turn.
                    host.visible = false
                    host.destroy()
                }
                for (const route of dialogs) {
                    if (!shown.some(host => host.routeId === route.id)) dialogHost.createObject(dialogLayer, { route: route })
                }
            }

            T.StackView {
                id: stack
                objectName: "pageStack"
                anchors.fill: parent
                // An empty stack of an upper tier would catch the clicks meant for the
                // dialogs under it.
                visible: tier.level === 0 || depth > 0 || busy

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

            Item {
                id: dialogLayer
                objectName: "dialogLayer"
                anchors.fill: parent
            }
        }
    }

    Item {
        id: tierLayer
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
