// The composite's blend built for AVX2 (this file alone is compiled with -mavx2); composite.cpp
// calls it only on processors that have AVX2.
#define BLEND_BAND blend_band_avx2
#include "blend_core.inc"
