/*
 * Keeps, for each control port, the bit pattern the shadow and the host last agreed on. portEvent
 * stores a host value and records what the shadow then reads back, while flush writes the ports
 * whose bits differ, between a grab and a release. The constructor runs markKnown, so the starting
 * sound is not sent as an edit.
 */
#include "lv2_ui/port_bridge.h"

#include <bit>
#include <cmath>

#include "synth/synth.h"

PortBridge::PortBridge(Synth* shadow) : shadow_(shadow) { markKnown(); }

void PortBridge::markKnown()
{
    for (std::uint32_t port = kLv2FirstControlPort; port < lv2PortCount(); ++port) {
        if (const SoundParam* p = lv2ControlPortParam(port)) {
            known_[port] = std::bit_cast<std::uint32_t>(lv2PortValueOf(shadow_, *p));
        }
    }
}

void PortBridge::portEvent(std::uint32_t port, float value)
{
    if (!std::isfinite(value)) return;
    if (port == lv2VoicesPort()) {
        // Clamped before rounding, so the mask is a whole number from 0 to 255: 5.0 is binary 101
        // and sets flags 0 and 2.
        const auto mask = static_cast<std::uint32_t>(std::lround(std::fmin(std::fmax(value, 0.0f), 255.0f)));
        for (int i = 0; i < kVoiceCount; ++i) shadow_->voices[i].active = (mask >> i) & 1u;
        return;
    }
    const SoundParam* p = lv2ControlPortParam(port);
    if (!p) return;
    lv2StorePortValue(shadow_, *p, value);
    // What the shadow holds now is what the host knows: held, it is not sent back.
    known_[port] = std::bit_cast<std::uint32_t>(lv2PortValueOf(shadow_, *p));
}

int PortBridge::flush(PortWrite write, PortTouch touch, void* host, bool gestureGoesOn)
{
    int written = 0;
    for (std::uint32_t port = kLv2FirstControlPort; port < lv2PortCount(); ++port) {
        const SoundParam* p = lv2ControlPortParam(port);
        if (!p) continue;
        const float value = lv2PortValueOf(shadow_, *p);
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
        // Compared as bits, even a NaN equals itself and is not written at every flush.
        if (bits == known_[port]) continue;
        known_[port] = bits;
        if (touch && !grabbed_[port]) {
            touch(host, port, true);
            grabbed_[port] = true;
        }
        write(host, port, value);
        ++written;
    }
    if (!gestureGoesOn) {
        // Covers every port, as a grab may date from an earlier flush of the same gesture.
        for (std::uint32_t port = 0; port < kLv2MaxPorts; ++port) {
            if (!grabbed_[port]) continue;
            touch(host, port, false);
            grabbed_[port] = false;
        }
    }
    return written;
}
