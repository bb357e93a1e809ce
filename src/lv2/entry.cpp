// The plugin's entry point: the LV2 descriptor, whose functions hand each
// call to the instance (plugin.h).
#include <cstring>
#include <memory>

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include "lv2/plugin.h"
#include "lv2/ports.h"

namespace {

Lv2Instrument* instrument(LV2_Handle handle) { return static_cast<Lv2Instrument*>(handle); }

LV2_Handle instantiate(const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const* features)
{
    const LV2_URID_Map* map = nullptr;
    // The feature array ends at a null pointer, and a null array counts as empty. Without a URID
    // map in it, map stays null and create() refuses the instance.
    for (int i = 0; features && features[i]; ++i) {
        if (std::strcmp(features[i]->URI, LV2_URID__map) == 0) map = static_cast<const LV2_URID_Map*>(features[i]->data);
    }
    // Ownership passes to the host as a bare handle, which cleanup() deletes; a null from create()
    // goes through as a null handle, LV2's sign of failure.
    return Lv2Instrument::create(sampleRate, map).release();
}

void connectPort(LV2_Handle handle, uint32_t port, void* data) { instrument(handle)->connect(port, data); }

void activate(LV2_Handle handle) { instrument(handle)->activate(); }

void run(LV2_Handle handle, uint32_t frames) { instrument(handle)->run(frames); }

// Nothing to undo here: activate() itself resets the voices and the splitter before the next run.
void deactivate(LV2_Handle) {}

void cleanup(LV2_Handle handle) { delete instrument(handle); }

LV2_State_Status save(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t,
                      const LV2_Feature* const*)
{
    return instrument(handle)->save(store, state);
}

LV2_State_Status restore(LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state, uint32_t,
                         const LV2_Feature* const*)
{
    return instrument(handle)->restore(retrieve, state);
}

const void* extensionData(const char* uri)
{
    // Static, since the host keeps using the pointer after this call returns.
    static const LV2_State_Interface kState = {save, restore};
    if (std::strcmp(uri, LV2_STATE__interface) == 0) return &kState;
    return nullptr;
}

const LV2_Descriptor kDescriptor = {kLv2PluginUri, instantiate, connectPort, activate,
                                    run,           deactivate,  cleanup,     extensionData};

}  // namespace

// The host counts index up from 0 until it gets null, so 1 ends the list.
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) { return index == 0 ? &kDescriptor : nullptr; }
