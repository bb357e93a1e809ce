// How much stack the renderer takes. SDL 2 runs its audio callback on a
// thread with a 64 KiB stack; the renderer must stay well inside that in
// every build (optimised, Debug, with or without AddressSanitizer). The
// renderer runs here on a thread whose stack this test provides, painted
// with a pattern beforehand; the depth to which the pattern is gone is the
// stack the thread used (its thread-local storage, which the C library
// places at the top of a provided stack, included).
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "busy_patch.h"
#include "synth/render.h"
#include "synth_test_util.h"

namespace {

constexpr std::size_t kProvidedStack = 1024 * 1024;  // room to measure far past the budget
constexpr std::size_t kAudioThreadStack = 64 * 1024;
constexpr unsigned char kPaint = 0xA5;

// The busy patch with one voice that disagrees with the others, and notes
// arriving in every block.
void renderBusyBlocks(Synth* s)
{
    setBusyPatch(s);
    s->voices[3].osc[1].waveform = WAVE_PULSE;
    s->voices[3].filter.type = FILTER_BP;
    std::int16_t block[1024];
    for (int i = 0; i < 24; ++i) {
        synthNoteOn(s, 40 + 5 * i % 40);
        if (i % 4 == 3) synthNoteOff(s, 40 + 5 * (i - 2) % 40);
        synthFillBuffer(s, block, i == 0 ? 1 : 1024);
    }
}

void* idleThread(void*) { return nullptr; }

void* renderOnThread(void* synth)
{
    auto* s = static_cast<Synth*>(synth);
    for (bool wide : {true, false}) {
        renderUseWideKernel(wide);
        renderBusyBlocks(s);
    }
    renderUseWideKernel(true);
    return nullptr;
}

// Outside the sanitizer's view: the painted stack is read after its thread
// has ended.
__attribute__((no_sanitize_address)) void paint(unsigned char* p, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) p[i] = kPaint;
}
__attribute__((no_sanitize_address)) std::size_t untouched(const unsigned char* p, std::size_t n)
{
    std::size_t i = 0;
    while (i < n && p[i] == kPaint) ++i;
    return i;
}

// Bytes of stack a thread running `body` used.
std::size_t stackUsedBy(void* (*body)(void*))
{
    void* stack = mmap(nullptr, kProvidedStack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (stack == MAP_FAILED) return 0;
    auto* bytes = static_cast<unsigned char*>(stack);
    paint(bytes, kProvidedStack);
    auto s = makeSynth();
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstack(&attr, stack, kProvidedStack);
    pthread_t thread;
    std::size_t used = 0;
    if (pthread_create(&thread, &attr, body, s.get()) == 0) {
        pthread_join(thread, nullptr);
        used = kProvidedStack - untouched(bytes, kProvidedStack);
    }
    pthread_attr_destroy(&attr);
    munmap(stack, kProvidedStack);
    return used;
}

TEST(RendererStack, StaysWellInsideTheAudioThreadsStack)
{
    // What a thread takes that does nothing (its thread-local storage,
    // the C library's and the sanitizer's own) is not the renderer's.
    const std::size_t idle = stackUsedBy(idleThread);
    const std::size_t used = stackUsedBy(renderOnThread);
    ASSERT_GT(idle, 0u) << "the measuring thread did not run";
    ASSERT_GT(used, idle);
    std::printf("stack of a thread that does nothing: %zu bytes; that renders: %zu bytes\n", idle, used);
    RecordProperty("renderer_stack_bytes", static_cast<int>(used - idle));
    // A quarter of the audio thread's stack at most.
    EXPECT_LE(used - idle, kAudioThreadStack / 4);
}

}  // namespace
