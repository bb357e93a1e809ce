#pragma once
// Voices side by side: vector types with one lane per voice, W lanes wide,
// and the few operations the block renderer needs on them.
//
// The types are the compiler's generic vectors. The renderer is built twice:
// four lanes wide for the plain x86-64 instruction set (SSE2, 128-bit
// registers), and eight lanes wide inlined into functions built for AVX2.
// Every operation is the lane-wise IEEE operation of the scalar code it
// replaces (no fused multiply-add: the engine is built with
// -ffp-contract=off), so each lane computes exactly what the scalar formula
// computes, in either build.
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
            unsigned bits;
            asm("vmovmskps %1, %0" : "=r"(bits) : "x"(mask));
            return bits;
        }
    }
    static LANES_INLINE bool anyLane(I mask) { return laneBits(mask) != 0; }

    // Finite (neither infinite nor not a number): the exponent bits are not all set.
    static LANES_INLINE I isFinite(F x) { return (bitsOf(x) & 0x7F800000) != 0x7F800000; }

    static LANES_INLINE D widen(F x) { return __builtin_convertvector(x, D); }
    static LANES_INLINE F narrow(D x) { return __builtin_convertvector(x, F); }
    static LANES_INLINE F toFloat(I x) { return __builtin_convertvector(x, F); }
};

template <int W>
struct Lanes;

template <>
struct Lanes<4> : LaneOps<4, lane_types::F4, lane_types::I4, lane_types::U4, lane_types::D4, lane_types::L4> {};

template <>
struct Lanes<8> : LaneOps<8, lane_types::F8, lane_types::I8, lane_types::U8, lane_types::D8, lane_types::L8> {};
