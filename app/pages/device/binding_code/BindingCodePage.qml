// The binding-code page ("Add Device"): the shell around the content section. Its
// adapter lives as long as the page: it is started when the page is complete, selects
// the first cell after the first frame and is disposed with the page.
import QtQuick
import Lumvale

BindingCodeShell {
    id: page
    objectName: "bindingCodePage"

    property QtObject controller

    backAction: () => adapter.handleExit()

    BindingCodePageAdapter {
        id: adapter
        logic: page.controller
        clock: ViewClock
        navigator: AppNavigator
        onFocusDropped: content.dropKeyboard()
    }

    BindingCodeContentSection {
        id: content
        objectName: "binding-code-content"
        width: parent.width
        logic: page.controller
        adapter: adapter
    }

    Component.onCompleted: {
        adapter.initialize()
        AfterNextFrame.run(page, () => adapter.selectAfterFrame())
    }
    Component.onDestruction: adapter.dispose()
}
