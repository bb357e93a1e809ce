#pragma once
// What the plugin's window and the plugin say to each other, the LV2 way
// only: the window's panels edit a synth of the window's own (the shadow),
// and after each frame every control port whose parameter the panels moved
// is written through the host's write function; what the host says of a
// port (port_event) goes into the shadow, held as the plugin holds it. The
// voices' output lights the shadow's voice flags, which the voice lamps
// show. Nothing of the plugin's memory is touched, so the window may run in
// another process than the plugin.
#include <cstdint>

#include "lv2/ports.h"

struct Synth;

// Writes one control port's new value (a float, as LV2's float protocol).
using PortWrite = void (*)(void* host, std::uint32_t port, float value);
// Tells the host that the user grabbed a control's port or let it go
// (LV2's ui:touch), so that its automation keeps off it meanwhile.
using PortTouch = void (*)(void* host, std::uint32_t port, bool grabbed);

class PortBridge {
public:
    // The shadow starts as the initial sound, which the ports' defaults are.
    explicit PortBridge(Synth* shadow);

    // What the host says of a port: a control input's value goes into the
    // shadow; the voices' output sets its voice flags. Other ports and
    // values that are not finite change nothing. Nothing is written back.
    void portEvent(std::uint32_t port, float value);
    // Writes every control port whose parameter differs from what was last
    // written or heard; returns how many were written. With a touch
    // function, a port is grabbed before its first write of a gesture, and
    // every grabbed port is let go once the gesture is over (gestureGoesOn
    // false: no knob or slider is held): a drag is one gesture, and so is a
    // sound loaded, over all the ports it writes.
    int flush(PortWrite write, PortTouch touch, void* host, bool gestureGoesOn);
    // Takes the shadow's values as known without writing them.
    void markKnown();

private:
    Synth* shadow_;
    std::uint32_t known_[kLv2MaxPorts] = {};  // each port's value last written or heard, as bits
    bool grabbed_[kLv2MaxPorts] = {};         // touched in the gesture under way
};
