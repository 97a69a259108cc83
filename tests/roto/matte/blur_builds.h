// The blur's functions are built once per instruction set (baseline, AVX2, AVX-512); the tests
// hold every build this processor can run to the same results.
#pragma once

#include "blur_int.h"

#include <utility>
#include <vector>

// The builds of one function that this processor can run, by name: the baseline one always,
// the others (none where not built) where the processor has their instructions.
template <typename F>
std::vector<std::pair<const char *, F>> blur_builds(F generic, F avx2 = nullptr, F avx512 = nullptr)
{
    std::vector<std::pair<const char *, F>> w = {{"generic", generic}};
#if defined(ROTO_BLUR_AVX2)
    if (avx2 && __builtin_cpu_supports("avx2"))
        w.push_back({"avx2", avx2});
    if (avx512 && blur_has_avx512())
        w.push_back({"avx512", avx512});
#else
    (void)avx2, (void)avx512;
#endif
    return w;
}

#if defined(ROTO_BLUR_AVX2)
#define BLUR_BUILDS(generic, avx2, avx512) blur_builds(generic, avx2, avx512)
#else
#define BLUR_BUILDS(generic, avx2, avx512) blur_builds(generic)
#endif
