// The composite's blend over one band of pixels, compiled once for the baseline instruction set
// and, on x86-64, once more for AVX2 (blend_core.inc); composite.cpp picks one at run time.
#pragma once

#include <cstddef>
#include <cstdint>

// One band of the composite at one depth (T is uint8_t or uint16_t); every pointer is the band's
// first pixel.
template <typename T> struct blend_job {
    T *rgb[3] = {};       // the output's colour planes (none where the frame has no such plane)
    const T *src[3] = {}; // the frame's colour planes, only read; none: rgb itself (in place)
    T *alpha;             // the frame's alpha plane, set to the matte; none: left as it is
    const T *bg[3];       // the background image's planes, or none: the flat bg_value
    T bg_value;           // the flat background
    const uint8_t *M;     // the matte, 0 to 255
    size_t n;             // pixels in the band
    int shift;            // the matte to the depth: 0 at 8 bits, 8 at 16 (255 -> 65280)
};

void blend_band_generic(const blend_job<uint8_t> &job);
void blend_band_generic(const blend_job<uint16_t> &job);
#if defined(ROTO_BLEND_AVX2)
void blend_band_avx2(const blend_job<uint8_t> &job);
void blend_band_avx2(const blend_job<uint16_t> &job);
#endif
