#pragma once
// Counting replacements of the global allocation functions, for tests that
// show a piece of code touches no heap: every operator new and, where the C
// library lets a program stand in for it, every malloc, calloc, realloc and
// aligned_alloc adds one to allocationCount(). The blocks of operator new are
// also counted in bytes while they live (heapBytes(), and the most at once,
// heapPeakBytes()), for tests that bound what a piece of code holds. They
// replace the allocator
// of the whole program, shared objects it loads included, so include this in
// exactly one source file of a test program. QUAVERMILL_COUNTS_MALLOC is
// defined where the C allocator is counted too.
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> gAllocations{0};
std::atomic<long> gHeapBytes{0};
std::atomic<long> gHeapPeakBytes{0};

// Counts the block p of operator new in the bytes held, and returns it.
void* heapTake(void* p)
{
    if (!p) return p;
    const long bytes = static_cast<long>(malloc_usable_size(p));
    const long now = gHeapBytes.fetch_add(bytes) + bytes;
    long peak = gHeapPeakBytes.load(std::memory_order_relaxed);
    while (now > peak && !gHeapPeakBytes.compare_exchange_weak(peak, now)) {
    }
    return p;
}

void heapGive(void* p)
{
    if (p) gHeapBytes.fetch_sub(static_cast<long>(malloc_usable_size(p)));
    std::free(p);
}
}  // namespace

// The replacements below hand the memory to free(), which is right for how
// they obtain it; the compiler cannot see that pairing.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size)
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return heapTake(p);
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return heapTake(std::malloc(size ? size : 1));
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void* operator new(std::size_t size, std::align_val_t align)
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    const std::size_t a = static_cast<std::size_t>(align);
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return heapTake(p);
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align) { return operator new(size, align); }
void operator delete(void* p) noexcept { heapGive(p); }
void operator delete[](void* p) noexcept { heapGive(p); }
void operator delete(void* p, std::size_t) noexcept { heapGive(p); }
void operator delete[](void* p, std::size_t) noexcept { heapGive(p); }
void operator delete(void* p, std::align_val_t) noexcept { heapGive(p); }
void operator delete[](void* p, std::align_val_t) noexcept { heapGive(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { heapGive(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { heapGive(p); }

// The C allocator too, where the C library lets a program stand in for it.
#if defined(__GLIBC__) && !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);

void* malloc(std::size_t size)
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(std::size_t n, std::size_t size)
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t size)
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}
void* aligned_alloc(std::size_t align, std::size_t size)
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(align, size);
}
}
#define QUAVERMILL_COUNTS_MALLOC 1
#endif

// Allocations counted so far.
inline long allocationCount() { return gAllocations.load(); }

// Bytes of operator new held now, and the most held at once since the last
// heapPeakReset() (or the start).
inline long heapBytes() { return gHeapBytes.load(); }
inline long heapPeakBytes() { return gHeapPeakBytes.load(); }
inline void heapPeakReset() { gHeapPeakBytes.store(gHeapBytes.load()); }
