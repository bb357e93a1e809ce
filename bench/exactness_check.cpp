// Exhaustive proof that the renderer's fast pitch factor and its fast sine
// are the C library's, float for float: every one of the 2^32
// single-precision inputs goes through the one-input form and the four- and
// eight-lane forms (the latter where the processor has AVX2), and each
// result is compared bit for bit with static_cast<float>(std::pow(2.0, t))
// for the pitch factor and with std::sin(x) (the float sine) for the sine.
// It also reports how close each fast double estimate comes to the
// library's double, in units in the last place, against the margin the
// fast path keeps from rounding boundaries; for the sine, also how close to
// such a boundary the library's float sine was seen to round otherwise than
// the exact value.
//
// The filter's tangent the same way, for every float of the range it
// handles itself (synth/tangent.h), against std::tan(x), the float tangent;
// with how often, and how far from a rounding boundary, the library's float
// tangent rounds otherwise than the exact value: why the tangent follows
// the library's steps rather than keeping a margin.
//
// Takes about a minute on all cores, so it is a tool, not a test:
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
#include "synth/sine.h"
#include "synth/tangent.h"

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

void sines4(const float* in, float* out)
{
    using V = Lanes<4>;
    for (int i = 0; i < 8; i += 4) V::store(out + i, fast_sine::sines<4>(V::loadF(in + i), V::splat(-1)));
}

__attribute__((target("avx2"))) void sines8(const float* in, float* out)
{
    using V = Lanes<8>;
    V::store(out, fast_sine::sines<8>(V::loadF(in), V::splat(-1)));
}

void tangents4(const float* in, float* out)
{
    using V = Lanes<4>;
    for (int i = 0; i < 8; i += 4) V::store(out + i, fast_tangent::tangents<4>(V::loadF(in + i), V::splat(-1)));
}

__attribute__((target("avx2"))) void tangents8(const float* in, float* out)
{
    using V = Lanes<8>;
    V::store(out, fast_tangent::tangents<8>(V::loadF(in), V::splat(-1)));
}

// The tangent's tally: arguments checked and differing (one argument, four
// lanes, eight lanes), and the arguments at which the library's float
// tangent is not the exact value rounded, with the largest distance from a
// rounding boundary (in units of the double) among them.
struct TangentTally {
    std::uint64_t checked = 0;
    std::uint64_t differing[3] = {0, 0, 0};
    std::uint64_t libraryMisses = 0;
    std::uint64_t worstLibraryMiss = 0;
    std::uint32_t firstDiffering = 0;
    bool anyDiffering = false;
};

// Floats by their bits from begin up to end (not included; both positive),
// eight at a time (the last group may reach past end).
void checkTangentRange(std::uint64_t begin, std::uint64_t end, bool wide, TangentTally* tally)
{
    TangentTally t;
    float in[8], out4[8], out8[8];
    for (std::uint64_t base = begin; base < end; base += 8) {
        for (int i = 0; i < 8; ++i) in[i] = std::bit_cast<float>(static_cast<std::uint32_t>(base + i));
        tangents4(in, out4);
        if (wide) tangents8(in, out8);
        for (int i = 0; i < 8 && base + i < end; ++i) {
            const auto expected = std::bit_cast<std::uint32_t>(std::tan(in[i]));
            const std::uint32_t got[3] = {std::bit_cast<std::uint32_t>(fast_tangent::tangentOne(in[i])),
                                          std::bit_cast<std::uint32_t>(out4[i]),
                                          wide ? std::bit_cast<std::uint32_t>(out8[i]) : expected};
            for (int k = 0; k < 3; ++k) {
                if (got[k] != expected) {
                    if (!t.anyDiffering) t.firstDiffering = static_cast<std::uint32_t>(base + i);
                    t.anyDiffering = true;
                    ++t.differing[k];
                }
            }
            const double exact = std::tan(static_cast<double>(in[i]));
            if (std::bit_cast<std::uint32_t>(static_cast<float>(exact)) != expected) {
                ++t.libraryMisses;
                const auto dropped = static_cast<std::int64_t>(std::bit_cast<std::uint64_t>(exact) & 0x1FFFFFFF);
                const std::int64_t distance = dropped > 0x10000000 ? dropped - 0x10000000 : 0x10000000 - dropped;
                t.worstLibraryMiss = std::max<std::uint64_t>(t.worstLibraryMiss, static_cast<std::uint64_t>(distance));
            }
            ++t.checked;
        }
    }
    *tally = t;
}

// The sine's tally: as the pitch factor's, and the largest distance from a
// rounding boundary (in units of the double) at which the library's float
// sine differs from the exact value rounded.
struct SineTally {
    Tally t;
    std::uint64_t worstLibraryMiss = 0;
};

void checkSineRange(std::uint64_t begin, std::uint64_t end, bool wide, SineTally* tally)
{
    SineTally st;
    Tally& t = st.t;
    float in[8], out4[8], out8[8];
    for (std::uint64_t base = begin; base < end; base += 8) {
        for (int i = 0; i < 8; ++i) in[i] = std::bit_cast<float>(static_cast<std::uint32_t>(base + i));
        sines4(in, out4);
        if (wide) sines8(in, out8);
        for (int i = 0; i < 8; ++i) {
            const float library = std::sin(in[i]);
            const auto expected = std::bit_cast<std::uint32_t>(library);
            const std::uint32_t got[3] = {std::bit_cast<std::uint32_t>(fast_sine::sineOne(in[i])),
                                          std::bit_cast<std::uint32_t>(out4[i]),
                                          wide ? std::bit_cast<std::uint32_t>(out8[i]) : expected};
            for (int k = 0; k < 3; ++k) {
                if (got[k] != expected) {
                    if (!t.anyDiffering) t.firstDiffering = static_cast<std::uint32_t>(base + i);
                    t.anyDiffering = true;
                    ++t.differing[k];
                }
            }
            const bool inRange = in[i] >= fast_sine::kLow && in[i] <= fast_sine::kHigh;
            const double exact = std::sin(static_cast<double>(in[i]));
            bool needsLibrary;
            const double estimate = fast_sine::estimateOne(in[i], &needsLibrary);
            if (needsLibrary) {
                ++t.library;
                if (inRange) ++t.nearBoundary;
            } else {
                const auto a = std::bit_cast<std::uint64_t>(estimate);
                const auto b = std::bit_cast<std::uint64_t>(exact);
                t.worstUlps = std::max(t.worstUlps, a > b ? a - b : b - a);
            }
            if (inRange && std::bit_cast<std::uint32_t>(static_cast<float>(exact)) != expected) {
                const auto dropped = static_cast<std::int64_t>(std::bit_cast<std::uint64_t>(exact) & 0x1FFFFFFF);
                const std::int64_t distance = dropped > 0x10000000 ? dropped - 0x10000000 : 0x10000000 - dropped;
                st.worstLibraryMiss = std::max<std::uint64_t>(st.worstLibraryMiss, static_cast<std::uint64_t>(distance));
            }
            ++t.checked;
        }
    }
    *tally = st;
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

// Runs check(begin, end, wide, &tally) for the float bit patterns from
// first up to last (not included), in slices of a multiple of 8, one slice
// and one tally for each of `threads` threads.
template <class T, class Check>
std::vector<T> checkOnThreads(Check check, std::uint64_t first, std::uint64_t last, bool wide, unsigned threads)
{
    std::vector<T> tallies(threads);
    std::vector<std::thread> workers;
    const std::uint64_t slice = (last - first) / threads / 8 * 8;
    for (unsigned w = 0; w < threads; ++w) {
        const std::uint64_t begin = first + w * slice;
        const std::uint64_t end = w + 1 == threads ? last : begin + slice;
        workers.emplace_back(check, begin, end, wide, &tallies[w]);
    }
    for (std::thread& t : workers) t.join();
    return tallies;
}

}  // namespace

int main()
{
    const bool wide = renderWideKernelAvailable();
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    const std::uint64_t total = std::uint64_t{1} << 32;
    const std::vector<Tally> tallies = checkOnThreads<Tally>(checkRange, 0, total, wide, threads);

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
    bool differing = false;
    if (sum.anyDiffering) {
        std::printf("first differing exponent: %a\n", static_cast<double>(std::bit_cast<float>(sum.firstDiffering)));
        differing = true;
    }

    const std::vector<SineTally> sineTallies = checkOnThreads<SineTally>(checkSineRange, 0, total, wide, threads);
    SineTally sine;
    for (const SineTally& st : sineTallies) {
        const Tally& t = st.t;
        sine.t.checked += t.checked;
        for (int k = 0; k < 3; ++k) sine.t.differing[k] += t.differing[k];
        sine.t.library += t.library;
        sine.t.nearBoundary += t.nearBoundary;
        sine.t.worstUlps = std::max(sine.t.worstUlps, t.worstUlps);
        sine.worstLibraryMiss = std::max(sine.worstLibraryMiss, st.worstLibraryMiss);
        if (t.anyDiffering && !sine.t.anyDiffering) {
            sine.t.anyDiffering = true;
            sine.t.firstDiffering = t.firstDiffering;
        }
    }
    std::printf("\nsine arguments checked:          %llu (every float)\n",
                static_cast<unsigned long long>(sine.t.checked));
    std::printf("differing, one argument:         %llu\n", static_cast<unsigned long long>(sine.t.differing[0]));
    std::printf("differing, four lanes:           %llu\n", static_cast<unsigned long long>(sine.t.differing[1]));
    if (wide) {
        std::printf("differing, eight lanes (AVX2):   %llu\n", static_cast<unsigned long long>(sine.t.differing[2]));
    }
    std::printf("handed to the C library:         %llu, of which %llu in %g..%g near a rounding boundary\n",
                static_cast<unsigned long long>(sine.t.library), static_cast<unsigned long long>(sine.t.nearBoundary),
                static_cast<double>(fast_sine::kLow), static_cast<double>(fast_sine::kHigh));
    std::printf("largest error of the fast double: %llu units in the last place\n",
                static_cast<unsigned long long>(sine.t.worstUlps));
    std::printf("the library's sinf rounds otherwise than the exact value up to %llu units from a boundary"
                " (margin kept: %d)\n",
                static_cast<unsigned long long>(sine.worstLibraryMiss), fast_sine::kBoundaryMargin);
    if (sine.t.anyDiffering) {
        std::printf("first differing argument: %a\n", static_cast<double>(std::bit_cast<float>(sine.t.firstDiffering)));
        differing = true;
    }

    const auto low = std::bit_cast<std::uint32_t>(fast_tangent::kLow);
    const auto high = std::bit_cast<std::uint32_t>(fast_tangent::kHigh);
    const std::vector<TangentTally> tangentTallies =
        checkOnThreads<TangentTally>(checkTangentRange, low, std::uint64_t{high} + 1, wide, threads);
    TangentTally tangent;
    for (const TangentTally& t : tangentTallies) {
        tangent.checked += t.checked;
        for (int k = 0; k < 3; ++k) tangent.differing[k] += t.differing[k];
        tangent.libraryMisses += t.libraryMisses;
        tangent.worstLibraryMiss = std::max(tangent.worstLibraryMiss, t.worstLibraryMiss);
        if (t.anyDiffering && !tangent.anyDiffering) {
            tangent.anyDiffering = true;
            tangent.firstDiffering = t.firstDiffering;
        }
    }
    std::printf("\ntangent arguments checked:       %llu (every float from %a to %g)\n",
                static_cast<unsigned long long>(tangent.checked), static_cast<double>(fast_tangent::kLow),
                static_cast<double>(fast_tangent::kHigh));
    std::printf("differing, one argument:         %llu\n", static_cast<unsigned long long>(tangent.differing[0]));
    std::printf("differing, four lanes:           %llu\n", static_cast<unsigned long long>(tangent.differing[1]));
    if (wide) {
        std::printf("differing, eight lanes (AVX2):   %llu\n", static_cast<unsigned long long>(tangent.differing[2]));
    }
    std::printf("the library's tanf rounds otherwise than the exact value for %llu of them, up to %llu units"
                " from a boundary (%.3f of a float's unit; a margin would have to exceed it)\n",
                static_cast<unsigned long long>(tangent.libraryMisses),
                static_cast<unsigned long long>(tangent.worstLibraryMiss),
                static_cast<double>(tangent.worstLibraryMiss) / static_cast<double>(1u << 29));
    if (tangent.anyDiffering) {
        std::printf("first differing argument: %a\n", static_cast<double>(std::bit_cast<float>(tangent.firstDiffering)));
        differing = true;
    }
    return differing ? 1 : 0;
}
