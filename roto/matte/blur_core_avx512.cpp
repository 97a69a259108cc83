// The blur's region worker built for AVX-512 (this file alone is compiled with the AVX-512
// foundation, byte-and-word and vector-length extensions); blur.cpp calls it only on processors
// that have them.
#define BLUR_REGION blur_region_avx512
#include "blur_core.inc"
