/*
 * Requests append a short text to one shared list, so a test can compare that list to check what
 * was asked and in which order. Requests that end a window state also clear its flag, so code that
 * reads the state back sees its own request take effect. No method turns full screen, maximised or
 * minimised on: a test writes those flags directly.
 */
#pragma once
// The window-management plug-in as a record of the requests made of it, in order, with
// a window state a test sets (full screen, maximised, minimised) and the close listener
// it was given.
#include "engine/plugins/window_manager_plugin.h"

#include <QString>

#include <string>
#include <vector>

namespace test {

class RecordingWindowPlugin final : public engine::WindowManagerPlugin {
public:
    void minimize() override { calls.push_back("minimize"); }
    void close() override {
        calls.push_back("close");
        // The listener runs inside this call, after "close" is noted, so what it requests follows
        // in the list. Unless closing is prevented, the call is only noted and `visible` stays as
        // it was.
        if (preventClose && closeListener) closeListener();
    }
    void startDragging() override { calls.push_back("startDragging"); }
    void hide() override {
        calls.push_back("hide");
        visible = false;
    }
    void show() override {
        calls.push_back("show");
        visible = true;
    }
    void focus() override { calls.push_back("focus"); }
    void setPreventClose(bool prevent) override {
        calls.push_back(prevent ? "preventClose" : "allowClose");
        preventClose = prevent;
    }
    // Leaves no entry in `calls`; a later listener replaces the earlier one.
    void setCloseListener(std::function<void()> listener) override { closeListener = std::move(listener); }
    void setTitleBarHidden() override { calls.push_back("titleBarHidden"); }
    bool isFullScreen() const override { return fullScreen; }
    void leaveFullScreen() override {
        calls.push_back("leaveFullScreen");
        fullScreen = false;
    }
    bool isMaximized() const override { return maximized; }
    void unmaximize() override {
        calls.push_back("unmaximize");
        maximized = false;
    }
    bool isMinimized() const override { return minimized; }
    void restore() override {
        calls.push_back("restore");
        minimized = false;
    }
    void setSize(int width, int height) override { calls.push_back("size " + sizeText(width, height)); }
    void setMinimumSize(int width, int height) override { calls.push_back("minimumSize " + sizeText(width, height)); }
    void setMaximumSize(int width, int height) override { calls.push_back("maximumSize " + sizeText(width, height)); }
    void centerOnPointerScreen() override { calls.push_back("center"); }
    void setBackgroundColor(std::uint32_t argb) override {
        // The number is not padded: 0xFF112233 is noted as "background FF112233", but 0x00112233
        // as "background 112233".
        calls.push_back("background " + QString::number(argb, 16).toUpper().toStdString());
    }
    void setSkipTaskbar(bool skip) override { calls.push_back(skip ? "skipTaskbar" : "taskbar"); }

    std::vector<std::string> calls;
    bool fullScreen = false;
    bool maximized = false;
    bool minimized = false;
    bool preventClose = false;
    bool visible = false;
    std::function<void()> closeListener;

private:
    static std::string sizeText(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }
};

}  // namespace test
