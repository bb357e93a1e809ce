// The plugin window's entry point: the LV2 UI descriptor, whose functions
// hand each call to the instance (plugin_window.h). The window embeds in the
// host's through ui:parent, tells the host its size through ui:resize and is
// driven by the host's idle calls (ui:idleInterface).
#include <cstdint>
#include <cstring>
#include <memory>

#include <lv2/ui/ui.h>

#include "lv2/ports.h"
#include "lv2_ui/plugin_window.h"

namespace {

PluginWindow* window(LV2UI_Handle handle) { return static_cast<PluginWindow*>(handle); }

// Returns null, so the host gets no window, for another plugin's URI or an unusable port layout.
LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char* pluginUri, const char* bundlePath, LV2UI_Write_Function write,
                         LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    if (!pluginUri || std::strcmp(pluginUri, kLv2PluginUri) != 0 || lv2PortCount() == 0) return nullptr;
    unsigned long parent = 0;
    const LV2UI_Resize* resize = nullptr;
    const LV2UI_Touch* touch = nullptr;
    // The host's list ends at a null entry, and the list itself may be null.
    for (int i = 0; features && features[i]; ++i) {
        if (std::strcmp(features[i]->URI, LV2_UI__parent) == 0) {
            // The data pointer of ui:parent is the window id itself, not the address of one.
            parent = static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(features[i]->data));
        } else if (std::strcmp(features[i]->URI, LV2_UI__resize) == 0) {
            resize = static_cast<const LV2UI_Resize*>(features[i]->data);
        } else if (std::strcmp(features[i]->URI, LV2_UI__touch) == 0) {
            touch = static_cast<const LV2UI_Touch*>(features[i]->data);
        }
    }
    Lv2HostPorts host;
    host.write = write;
    host.controller = controller;
    // The function and its handle are taken together or not at all, so a null function in host is
    // the one sign of a missing feature.
    if (touch && touch->touch) {
        host.touch = touch->touch;
        host.touchHandle = touch->handle;
    }
    if (resize && resize->ui_resize) {
        host.resize = resize->ui_resize;
        host.resizeHandle = resize->handle;
    }
    // open() copies host, so the local may go. It also calls the host's resize before this
    // function has returned a handle.
    std::unique_ptr<PluginWindow> w = PluginWindow::open(parent, host, bundlePath);
    if (!w) return nullptr;
    *widget = reinterpret_cast<LV2UI_Widget>(static_cast<std::uintptr_t>(w->window()));
    // Ownership passes to the host's handle until cleanup() deletes it.
    return w.release();
}

void cleanup(LV2UI_Handle handle) { delete window(handle); }

void portEvent(LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
{
    // Format 0 is a plain float; anything else is dropped.
    if (format != 0 || size != sizeof(float) || !buffer) return;
    float value;
    std::memcpy(&value, buffer, sizeof value);
    window(handle)->portEvent(port, value);
}

int idle(LV2UI_Handle handle)
{
    window(handle)->idle();
    // Zero tells the host that the window is still open and idle calls should go on.
    return 0;
}

const void* extensionData(const char* uri)
{
    // Static, because the host keeps the pointer after the call.
    static const LV2UI_Idle_Interface kIdle = {idle};
    if (std::strcmp(uri, LV2_UI__idleInterface) == 0) return &kIdle;
    return nullptr;
}

const LV2UI_Descriptor kDescriptor = {kLv2UiUri, instantiate, cleanup, portEvent, extensionData};

}  // namespace

// Hosts count up from index 0 until they get null.
LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) { return index == 0 ? &kDescriptor : nullptr; }
