// Edge blur: softens one path's filled matte in place, with the ramp centred on the curve (Mid,
// a two-sided recursive filter) or inside or outside it (In, Out: two box stages around a remap).
#pragma once

#include "fill.h"

#include <cstddef>
#include <cstdint>

struct RAS;

// Blur flags.
enum { ROTO_BLUR_IN = 0, ROTO_BLUR_MID = 1, ROTO_BLUR_OUT = 2 }; // any other value is Mid

// The working buffers of the blur, kept between calls. One per thread. Opaque.
struct ROTO_blur_work;

ROTO_blur_work *roto_blur_work_new(void);
void roto_blur_work_destroy(ROTO_blur_work *work); // none does nothing

// Reentrant core over a plain plane of width x height 8-bit samples, rows stride bytes apart,
// bottom row first, whose first column and row are the image coordinates (left, bottom).
// x_min .. y_max is the outline's bounding box in image coordinates; the matte must be 0 outside
// it widened by 2 pixels. Only the returned region is read or written (every other pixel's
// written-back value equals its old one). work may be none (buffers are then made for the call).
ROTO_region roto_blur_plane(ROTO_blur_work *work, uint8_t *pix, int width, int height,
                            ptrdiff_t stride, int left, int bottom, float blur_x, float blur_y,
                            int x_min, int y_min, int x_max, int y_max, int flag);

// As roto_blur_plane, but the blurred values are added into `sum` (a plane of the same geometry
// and stride) with saturation at 255 instead of being written back, and the region of pix is
// cleared to 0: the blur, the combine of the frame matte and the clearing of the path matte in
// one sweep over the region. Returns the region, as roto_blur_plane.
ROTO_region roto_blur_plane_add(ROTO_blur_work *work, uint8_t *pix, uint8_t *sum, int width,
                                int height, ptrdiff_t stride, int left, int bottom, float blur_x,
                                float blur_y, int x_min, int y_min, int x_max, int y_max, int flag);

// As roto_blur_plane (sum none) or roto_blur_plane_add (sum given), with the matte held over a
// window of the raster that holds the blur's region (roto_blur_region); `sum` has the raster's
// geometry and stride. A window that does not hold the region is reported, and nothing is done.
ROTO_region roto_blur_window(ROTO_blur_work *work, const ROTO_window &pix, uint8_t *sum, int width,
                             int height, ptrdiff_t stride, int left, int bottom, float blur_x,
                             float blur_y, int x_min, int y_min, int x_max, int y_max, int flag);

// The region roto_blur_plane would read and write for these arguments, without blurring.
ROTO_region roto_blur_region(int width, int height, int left, int bottom, float blur_x,
                             float blur_y, int x_min, int y_min, int x_max, int y_max, int flag);

// The documented entry point: blurs the 8-bit matte (alpha plane 0) of a one-channel raster.
// A coefficient not strictly between 0 and 1 skips its pass.
void ras_blur(RAS *matte, float blur_x, float blur_y, int x_min, int y_min, int x_max, int y_max,
              int flag);
