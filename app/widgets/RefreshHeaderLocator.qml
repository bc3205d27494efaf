// Where a `PullRefreshView` draws its header when the header's position is "locator":
// a place in the caller's layout that takes no room itself; the header opens downwards
// from it.
import QtQuick

Item {
    implicitHeight: 0
}
