// The hub's page switcher: one page subtree per status, keyed "hub-page-status-" and the
// status's name, each in a 375 column at the top centre filling the height. On a change
// the incoming page fades in with an ease-out curve while it rises from `slideOffset`
// below its place, and the outgoing page fades out with an ease-in curve; both are
// stacked while it runs. A zero duration changes at once. A new `generation` drops
// every page and shows the current one without a transition.
import QtQuick

Item {
    id: switcher

    property int generation: 0
    property int pageStatus: 0
    // The statuses' names by value, for the pages' keys.
    property var pageNames: []
    // The pages' components by status value.
    property var pageComponents: []
    // Gives {duration, reverseDuration, slideOffset} for the change about to run.
    property var transitionSpec: null

    property Item current: null

    function spec() {
        return typeof transitionSpec === "function" ? transitionSpec() : { duration: 0, reverseDuration: 0, slideOffset: 0 }
    }

    function makePage() {
        const component = pageComponents[pageStatus]
        if (!component) return null
        return pageHost.createObject(switcher, { pageComponent: component, objectName: "hub-page-status-" + pageNames[pageStatus] })
    }

    function rebuild() {
        for (const child of Array.from(children)) {
            if (child.isHubPage) child.destroy()
        }
        current = makePage()
        if (current) current.settle()
    }

    function change() {
        const timing = spec()
        const outgoing = current
        current = makePage()
        if (!current) return
        if (outgoing) outgoing.leave(timing.reverseDuration)
        current.enter(timing.duration, timing.slideOffset)
    }

    property bool _ready: false
    Component.onCompleted: { _ready = true; rebuild() }
    onGenerationChanged: if (_ready) rebuild()
    onPageStatusChanged: if (_ready) change()

    Component {
        id: pageHost
        Item {
            id: host
            readonly property bool isHubPage: true
            property Component pageComponent
            property real progress: 1
            property real slideOffset: 0
            property bool leaving: false

            width: switcher.width
            height: switcher.height
            opacity: progress
            transform: Translate { y: host.leaving ? 0 : host.slideOffset * (1 - host.progress) }

            function settle() { progress = 1 }
            function enter(duration, offset) {
                slideOffset = offset
                if (duration <= 0) { progress = 1; return }
                progress = 0
                fadeIn.duration = duration
                fadeIn.start()
            }
            function leave(duration) {
                leaving = true
                enabled = false
                if (duration <= 0) { destroy(); return }
                fadeOut.duration = duration
                fadeOut.start()
            }

            NumberAnimation {
                id: fadeIn
                target: host
                property: "progress"
                from: 0
                to: 1
                easing.type: Easing.BezierSpline
                easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
            }
            NumberAnimation {
                id: fadeOut
                target: host
                property: "progress"
                to: 0
                easing.type: Easing.BezierSpline
                easing.bezierCurve: [0.42, 0, 1, 1, 1, 1]
                onFinished: host.destroy()
            }

            Loader {
                objectName: "hub-page-column"
                width: 375
                height: parent.height
                anchors.horizontalCenter: parent.horizontalCenter
                sourceComponent: host.pageComponent
            }
        }
    }
}
