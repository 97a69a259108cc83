// The blur's region worker built for AVX2 (this file alone is compiled with -mavx2); blur.cpp
// calls it only on processors that have AVX2.
#define BLUR_REGION blur_region_avx2
#include "blur_core.inc"
