// The plugin's state: the sound as patch-file text, so that a host's saved
// project plays the same sound when it is opened again.
#include <cstring>
#include <string>

#include "lv2/plugin.h"
#include "patch_format/patch_file.h"
#include "synth/synth.h"

LV2_State_Status Lv2Instrument::save(LV2_State_Store_Function store, LV2_State_Handle handle)
{
    if (!store) return LV2_STATE_ERR_UNKNOWN;
    std::lock_guard<std::mutex> lock(restoreLock_);
    // A restored sound that no run has taken yet is the instance's sound.
    const bool restorePending = applied_.load(std::memory_order_acquire) != restored_;
    const std::string text = patchText(restorePending ? staging_ : synth_, PatchDigits::Exact);
    if (text.empty()) return LV2_STATE_ERR_UNKNOWN;
    return store(handle, patchKey_, text.c_str(), text.size() + 1, atomString_,
                 LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
}

LV2_State_Status Lv2Instrument::restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
{
    if (!retrieve) return LV2_STATE_ERR_UNKNOWN;
    std::size_t size = 0;
    std::uint32_t type = 0;
    std::uint32_t flags = 0;
    const void* data = retrieve(handle, patchKey_, &size, &type, &flags);
    if (!data) return LV2_STATE_ERR_NO_PROPERTY;
    if (type != atomString_) return LV2_STATE_ERR_BAD_TYPE;
    // No larger than a patch file may be; the text ends at its first zero
    // byte or at its size, whichever comes first.
    if (size > static_cast<std::size_t>(kMaxPatchFileBytes)) return LV2_STATE_ERR_UNKNOWN;
    const char* bytes = static_cast<const char*>(data);
    const std::string text(bytes, strnlen(bytes, size));

    std::lock_guard<std::mutex> lock(restoreLock_);
    // The text merges over the sound the instance will have when it takes
    // it, as a patch load merges over the current sound: the live one, or
    // the one still waiting from the restore before.
    const bool restorePending = applied_.load(std::memory_order_acquire) != restored_;
    SoundValues& sound = handover_.writeSlot();
    if (!restorePending) {
        soundValuesRead(synth_, &sound);
        soundValuesWrite(staging_, sound);
    }
    patchApply(staging_, text.c_str());
    soundValuesRead(staging_, &sound);
    sound.sequence = ++restored_;
    handover_.publish();
    return LV2_STATE_SUCCESS;
}
