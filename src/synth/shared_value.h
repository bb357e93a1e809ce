#pragma once
// Whole-word access to fields that several threads share.
//
// The synthesizer records are plain structs of 32-bit fields. The main thread
// (panels, patch loading), the MIDI input thread (bound controllers, pitch
// bend, note events) and the audio thread (rendering) all touch them without
// locks. Every such access goes through these helpers, so each read and write
// is one indivisible relaxed atomic operation: no value is ever torn and the
// compiler may not split or cache it across samples.
#include <atomic>

template <class T>
inline T loadShared(const T& field)
{
    return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_relaxed);
}

template <class T>
inline void storeShared(T& field, T value)
{
    std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}
