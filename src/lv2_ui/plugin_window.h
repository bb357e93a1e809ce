#pragma once
// One instance of the plugin's window: the program's panels and boxes, with
// a user-interface context, a shadow synth, a software painter and an X11
// window of its own, driven by the host's idle calls. Two instances share
// nothing.
#include <chrono>
#include <cstdint>
#include <memory>

#include "canvas/frame_recorder.h"
#include "lv2_ui/port_bridge.h"
#include "lv2_ui/x11_view.h"
#include "soft_canvas/soft_painter.h"
#include "ui/frame.h"
#include "ui/undo.h"

// What the host gives the window: its write function (LV2's, taking the
// controller; format 0 is a float), and its ui:resize.
struct Lv2HostPorts {
    void (*write)(void* controller, std::uint32_t port, std::uint32_t size, std::uint32_t format,
                  const void* buffer) = nullptr;
    void* controller = nullptr;
    // The host's ui:touch (null: none).
    void (*touch)(void* handle, std::uint32_t port, bool grabbed) = nullptr;
    void* touchHandle = nullptr;
    // The host's ui:resize, told the window's size when it opens (null: none).
    int (*resize)(void* handle, int width, int height) = nullptr;
    void* resizeHandle = nullptr;
};

class PluginWindow {
public:
    // Null when the window cannot be opened (no display, an unusable parent).
    // bundlePath is the plugin's bundle, which tells an installed copy.
    static std::unique_ptr<PluginWindow> open(unsigned long parent, const Lv2HostPorts& host, const char* bundlePath);
    ~PluginWindow();

    unsigned long window() const { return view_.window(); }
    // What the host says of a port.
    void portEvent(std::uint32_t port, float value) { bridge_.portEvent(port, value); }
    // Takes the window's events and draws a frame when anything it shows
    // changed (else nothing is drawn), then writes the ports the frame moved.
    void idle();

private:
    PluginWindow();

    X11View view_;
    std::unique_ptr<SoftPainter> picture_;
    std::unique_ptr<FrameRecorder> recorder_;
    std::unique_ptr<Synth> shadow_;
    std::unique_ptr<UiContext> ui_;
    std::unique_ptr<UndoHistory> undo_;   // the edits of the sound shown, and of the other A/B slot
    std::unique_ptr<UndoHistory> undoB_;
    std::unique_ptr<FrameWatch> watch_;  // some 60 KB
    PortBridge bridge_;
    Camera2D camera_{{0, 0}, {0, 0}, 0, 1};
    InputSnapshot input_{};
    Lv2HostPorts host_;
    std::chrono::steady_clock::time_point opened_;
};
