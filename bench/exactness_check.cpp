// Exhaustive proof that the renderer's fast pitch factor is the C library's,
// float for float: every one of the 2^32 single-precision exponents t goes
// through pitch_ratio::powerOne and the four- and eight-lane forms (the
// latter where the processor has AVX2), and each result is compared bit for
// bit with static_cast<float>(std::pow(2.0, t)). It also reports how close
// the fast double estimate comes to the library's double, in units in the
// last place, against the margin the fast path keeps from rounding
// boundaries.
//
// Takes about half a minute on all cores, so it is a tool, not a test:
//     build/bench/quavermill_exactness
// Exits with status 0 only when nothing differs.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

#include "synth/pitch_ratio.h"
#include "synth/render.h"

namespace {

struct Tally {
    std::uint64_t checked = 0;
    std::uint64_t differing[3] = {0, 0, 0};  // one exponent, four lanes, eight lanes
    std::uint64_t library = 0;               // exponents the fast path hands to the C library
    std::uint64_t nearBoundary = 0;          // of those, in range but near a rounding boundary
    std::uint64_t worstUlps = 0;             // fast double against the library's double, fast path only
    std::uint32_t firstDiffering = 0;
    bool anyDiffering = false;
};

void powers4(const float* in, float* out)
{
    using V = Lanes<4>;
    for (int i = 0; i < 8; i += 4) V::store(out + i, pitch_ratio::power<4>(V::loadF(in + i), V::splat(-1)));
}

__attribute__((target("avx2"))) void powers8(const float* in, float* out)
{
    using V = Lanes<8>;
    V::store(out, pitch_ratio::power<8>(V::loadF(in), V::splat(-1)));
}

void checkRange(std::uint64_t begin, std::uint64_t end, bool wide, Tally* tally)
{
    Tally t;
    float in[8], out4[8], out8[8];
    for (std::uint64_t base = begin; base < end; base += 8) {
        for (int i = 0; i < 8; ++i) in[i] = std::bit_cast<float>(static_cast<std::uint32_t>(base + i));
        powers4(in, out4);
        if (wide) powers8(in, out8);
        for (int i = 0; i < 8; ++i) {
            const double exact = std::pow(2.0, static_cast<double>(in[i]));
            const auto expected = std::bit_cast<std::uint32_t>(static_cast<float>(exact));
            const std::uint32_t got[3] = {std::bit_cast<std::uint32_t>(pitch_ratio::powerOne(in[i])),
                                          std::bit_cast<std::uint32_t>(out4[i]),
                                          wide ? std::bit_cast<std::uint32_t>(out8[i]) : expected};
            for (int k = 0; k < 3; ++k) {
                if (got[k] != expected) {
                    if (!t.anyDiffering) t.firstDiffering = static_cast<std::uint32_t>(base + i);
                    t.anyDiffering = true;
                    ++t.differing[k];
                }
            }
            bool needsLibrary;
            const double estimate = pitch_ratio::estimateOne(in[i], &needsLibrary);
            if (needsLibrary) {
                ++t.library;
                if (in[i] >= -pitch_ratio::kLimit && in[i] <= pitch_ratio::kLimit) ++t.nearBoundary;
            } else {
                const auto a = std::bit_cast<std::uint64_t>(estimate);
                const auto b = std::bit_cast<std::uint64_t>(exact);
                t.worstUlps = std::max(t.worstUlps, a > b ? a - b : b - a);
            }
            ++t.checked;
        }
    }
    *tally = t;
}

}  // namespace

int main()
{
    const bool wide = renderWideKernelAvailable();
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    const std::uint64_t total = std::uint64_t{1} << 32;
    const std::uint64_t slice = total / threads / 8 * 8;
    std::vector<Tally> tallies(threads);
    std::vector<std::thread> workers;
    for (unsigned w = 0; w < threads; ++w) {
        const std::uint64_t begin = w * slice;
        const std::uint64_t end = w + 1 == threads ? total : begin + slice;
        workers.emplace_back(checkRange, begin, end, wide, &tallies[w]);
    }
    for (std::thread& t : workers) t.join();

    Tally sum;
    for (const Tally& t : tallies) {
        sum.checked += t.checked;
        for (int k = 0; k < 3; ++k) sum.differing[k] += t.differing[k];
        sum.library += t.library;
        sum.nearBoundary += t.nearBoundary;
        sum.worstUlps = std::max(sum.worstUlps, t.worstUlps);
        if (t.anyDiffering && !sum.anyDiffering) {
            sum.anyDiffering = true;
            sum.firstDiffering = t.firstDiffering;
        }
    }
    std::printf("exponents checked:               %llu (every float)\n",
                static_cast<unsigned long long>(sum.checked));
    std::printf("differing, one exponent:         %llu\n", static_cast<unsigned long long>(sum.differing[0]));
    std::printf("differing, four lanes:           %llu\n", static_cast<unsigned long long>(sum.differing[1]));
    if (wide) {
        std::printf("differing, eight lanes (AVX2):   %llu\n", static_cast<unsigned long long>(sum.differing[2]));
    } else {
        std::printf("eight lanes (AVX2):              not checked, the processor lacks AVX2\n");
    }
    std::printf("handed to the C library:         %llu, of which %llu in -100..100 near a rounding boundary\n",
                static_cast<unsigned long long>(sum.library), static_cast<unsigned long long>(sum.nearBoundary));
    std::printf("largest error of the fast double: %llu units in the last place (margin kept: %d)\n",
                static_cast<unsigned long long>(sum.worstUlps), pitch_ratio::kBoundaryMargin);
    if (sum.anyDiffering) {
        std::printf("first differing exponent: %a\n", static_cast<double>(std::bit_cast<float>(sum.firstDiffering)));
        return 1;
    }
    return 0;
}
