#pragma once
// Voices side by side: vector types with one lane per voice, W lanes wide,
// and the few operations the block renderer needs on them.
//
// The types are the compiler's generic vectors. The renderer is built twice:
// four lanes wide for the plain x86-64 instruction set (SSE2, 128-bit
// registers), and eight lanes wide inlined into functions built for AVX2.
// Either also uses a single lane, for a voice sounding alone, where a full
// vector would mostly compute silence.
// Every operation is the lane-wise IEEE operation of the scalar code it
// replaces (no fused multiply-add: the engine is built with
// -ffp-contract=off), so each lane computes exactly what the scalar formula
// computes, in either build.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#define LANES_INLINE inline __attribute__((always_inline))

namespace lane_types {
typedef float F4 __attribute__((vector_size(16)));
typedef std::int32_t I4 __attribute__((vector_size(16)));
typedef std::uint32_t U4 __attribute__((vector_size(16)));
typedef double D4 __attribute__((vector_size(32)));
typedef std::uint64_t L4 __attribute__((vector_size(32)));
typedef float F8 __attribute__((vector_size(32)));
typedef std::int32_t I8 __attribute__((vector_size(32)));
typedef std::uint32_t U8 __attribute__((vector_size(32)));
typedef double D8 __attribute__((vector_size(64)));
typedef std::uint64_t L8 __attribute__((vector_size(64)));
}  // namespace lane_types

// The operations, for one width; FT to LT are the vector types of that width:
// floats, integers (also the lane masks: -1 true, 0 false), unsigned
// integers, doubles and unsigned 64-bit integers.
template <int W, class FT, class IT, class UT, class DT, class LT>
struct LaneOps {
    static constexpr int kWidth = W;
    static constexpr unsigned kAllLanes = (1u << W) - 1;
    using F = FT;
    using I = IT;
    using U = UT;
    using D = DT;
    using L = LT;

    static LANES_INLINE F splat(float x) { return F{} + x; }
    static LANES_INLINE I splat(std::int32_t x) { return I{} + x; }

    static LANES_INLINE F loadF(const float* p)
    {
        F v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    static LANES_INLINE I loadI(const std::int32_t* p)
    {
        I v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    static LANES_INLINE void store(float* p, F v) { std::memcpy(p, &v, sizeof v); }
    static LANES_INLINE void store(std::int32_t* p, I v) { std::memcpy(p, &v, sizeof v); }

    static LANES_INLINE I bitsOf(F x) { return reinterpret_cast<I>(x); }

    // Lanes equal to a constant (an enumerator, say).
    static LANES_INLINE I equals(I v, std::int32_t k) { return v == splat(k); }
    // The lanes whose bits are set (bit i, lane i), as a mask.
    static LANES_INLINE I lanesOf(unsigned bits)
    {
        I lane;
        for (int i = 0; i < W; ++i) lane[i] = std::int32_t{1} << i;
        return (splat(static_cast<std::int32_t>(bits)) & lane) != 0;
    }

    // Lane-wise choice: where the mask is set, a; elsewhere b. Eight lanes
    // are only ever used in code built for AVX2, where a choice by the sign
    // of the mask is one blend instruction; on the plain instruction set the
    // compiler would turn the same into a branch per lane, so four lanes use
    // bit operations.
    static LANES_INLINE I pick(I mask, I a, I b)
    {
        if constexpr (W == 8) {
            return mask < 0 ? a : b;
        } else {
            return b ^ ((a ^ b) & mask);
        }
    }
    static LANES_INLINE F pick(I mask, F a, F b)
    {
        if constexpr (W == 8) {
            return mask < 0 ? a : b;
        } else {
            return reinterpret_cast<F>(pick(mask, bitsOf(a), bitsOf(b)));
        }
    }

    // A bit per lane, lane 0 in bit 0: the sign bits, as movmskps gathers
    // them (in its AVX form for eight lanes, written out because the
    // compiler offers it only to code built for AVX).
    static LANES_INLINE unsigned laneBits(I mask)
    {
        if constexpr (W == 4) {
            return static_cast<unsigned>(__builtin_ia32_movmskps(reinterpret_cast<lane_types::F4>(mask)));
        } else {
#if defined(__clang__)
            // clang takes neither the AVX builtin nor a 256-bit register
            // operand outside functions built for AVX; lane by lane instead.
            unsigned bits = 0;
            for (int i = 0; i < W; ++i) bits |= (mask[i] < 0 ? 1u : 0u) << i;
            return bits;
#else
            unsigned bits;
            asm("vmovmskps %1, %0" : "=r"(bits) : "x"(mask));
            return bits;
#endif
        }
    }
    static LANES_INLINE bool anyLane(I mask) { return laneBits(mask) != 0; }

    // Comparisons, lane by lane, giving masks.
    static LANES_INLINE I lt(F a, F b) { return a < b; }
    static LANES_INLINE I le(F a, F b) { return a <= b; }
    static LANES_INLINE I gt(F a, F b) { return a > b; }
    static LANES_INLINE I ge(F a, F b) { return a >= b; }
    static LANES_INLINE I lt(F a, float b) { return a < b; }
    static LANES_INLINE I le(F a, float b) { return a <= b; }
    static LANES_INLINE I gt(F a, float b) { return a > b; }
    static LANES_INLINE I ge(F a, float b) { return a >= b; }
    static LANES_INLINE I gt(I a, std::int32_t b) { return a > b; }
    static LANES_INLINE I ne(I a, I b) { return a != b; }
    // Bit for bit the same value.
    static LANES_INLINE I same(F a, F b) { return bitsOf(a) == bitsOf(b); }

    static LANES_INLINE float lane(F x, int i) { return x[i]; }
    static LANES_INLINE std::int32_t lane(I x, int i) { return x[i]; }
    static LANES_INLINE void setLane(F& x, int i, float value) { x[i] = value; }

    // Finite (neither infinite nor not a number): the exponent bits are not all set.
    static LANES_INLINE I isFinite(F x) { return (bitsOf(x) & 0x7F800000) != 0x7F800000; }

    static LANES_INLINE D widen(F x) { return __builtin_convertvector(x, D); }
    static LANES_INLINE F narrow(D x) { return __builtin_convertvector(x, F); }

    // The bits of doubles and back; the low 32 bits of 64-bit lanes; 32-bit
    // lanes as unsigned; lanes of unsigned at most a constant, as masks.
    static LANES_INLINE L bitsOf(D x) { return reinterpret_cast<L>(x); }
    static LANES_INLINE D doubleOf(L x) { return reinterpret_cast<D>(x); }
    static LANES_INLINE I low32(L x) { return __builtin_convertvector(x & 0xFFFFFFFF, I); }
    static LANES_INLINE U asUnsigned(I x) { return reinterpret_cast<U>(x); }
    static LANES_INLINE I atMost(U a, std::uint32_t b) { return a <= b; }
    // table[index] for each lane.
    static LANES_INLINE D gather(const double* table, L index)
    {
        D out;
        for (int i = 0; i < W; ++i) out[i] = table[index[i]];
        return out;
    }
    static LANES_INLINE F toFloat(I x) { return __builtin_convertvector(x, F); }

    // x - trunc(x) for x from 0 up to 2^23, 0 above (every float there is
    // whole): what is left of a phase of a cycle or more.
    static LANES_INLINE F fraction(F x)
    {
        const I small = lt(x, 8388608.0f);
        const F whole = toFloat(__builtin_convertvector(pick(small, x, splat(0.0f)), I));
        return pick(small, x - whole, splat(0.0f));
    }
};

// Stands for "the lanes differ" where the class of a value that all lanes
// share is expected (a waveform, a filter type, a modulation source): the
// lane-wise steps then take each lane's own.
constexpr int kMixedLanes = -1;

template <int W>
struct Lanes;

// One lane: plain scalars with the same operations, for a voice sounding
// alone, where a full vector would mostly compute silence, and for the
// single values of the fast pow and sine. Masks are -1 or 0 here too.
template <>
struct Lanes<1> {
    static constexpr int kWidth = 1;
    static constexpr unsigned kAllLanes = 1;
    using F = float;
    using I = std::int32_t;
    using U = std::uint32_t;
    using D = double;
    using L = std::uint64_t;

    static LANES_INLINE F splat(float x) { return x; }
    static LANES_INLINE I splat(std::int32_t x) { return x; }
    static LANES_INLINE F loadF(const float* p) { return *p; }
    static LANES_INLINE I loadI(const std::int32_t* p) { return *p; }
    static LANES_INLINE void store(float* p, F v) { *p = v; }
    static LANES_INLINE void store(std::int32_t* p, I v) { *p = v; }
    static LANES_INLINE I bitsOf(F x) { return std::bit_cast<I>(x); }
    static LANES_INLINE I mask(bool b) { return -static_cast<I>(b); }
    static LANES_INLINE I equals(I v, std::int32_t k) { return mask(v == k); }
    static LANES_INLINE I lanesOf(unsigned bits) { return mask((bits & 1u) != 0); }
    static LANES_INLINE I pick(I m, I a, I b) { return m ? a : b; }
    static LANES_INLINE F pick(I m, F a, F b) { return m ? a : b; }
    static LANES_INLINE unsigned laneBits(I m) { return m != 0 ? 1u : 0u; }
    static LANES_INLINE bool anyLane(I m) { return m != 0; }
    static LANES_INLINE I lt(F a, F b) { return mask(a < b); }
    static LANES_INLINE I le(F a, F b) { return mask(a <= b); }
    static LANES_INLINE I gt(F a, F b) { return mask(a > b); }
    static LANES_INLINE I ge(F a, F b) { return mask(a >= b); }
    static LANES_INLINE I gt(I a, std::int32_t b) { return mask(a > b); }
    static LANES_INLINE I ne(I a, I b) { return mask(a != b); }
    static LANES_INLINE I same(F a, F b) { return mask(bitsOf(a) == bitsOf(b)); }
    static LANES_INLINE float lane(F x, int) { return x; }
    static LANES_INLINE std::int32_t lane(I x, int) { return x; }
    static LANES_INLINE void setLane(F& x, int, float value) { x = value; }
    static LANES_INLINE I isFinite(F x) { return mask((bitsOf(x) & 0x7F800000) != 0x7F800000); }
    static LANES_INLINE F toFloat(I x) { return static_cast<float>(x); }
    static LANES_INLINE F fraction(F x) { return x < 8388608.0f ? x - std::trunc(x) : 0.0f; }
    static LANES_INLINE D widen(F x) { return static_cast<double>(x); }
    static LANES_INLINE F narrow(D x) { return static_cast<float>(x); }
    static LANES_INLINE L bitsOf(D x) { return std::bit_cast<L>(x); }
    static LANES_INLINE D doubleOf(L x) { return std::bit_cast<D>(x); }
    static LANES_INLINE I low32(L x) { return static_cast<I>(static_cast<U>(x)); }
    static LANES_INLINE U asUnsigned(I x) { return static_cast<U>(x); }
    static LANES_INLINE I atMost(U a, std::uint32_t b) { return mask(a <= b); }
    static LANES_INLINE D gather(const double* table, L index) { return table[index]; }
};

template <>
struct Lanes<4> : LaneOps<4, lane_types::F4, lane_types::I4, lane_types::U4, lane_types::D4, lane_types::L4> {};

template <>
struct Lanes<8> : LaneOps<8, lane_types::F8, lane_types::I8, lane_types::U8, lane_types::D8, lane_types::L8> {};
