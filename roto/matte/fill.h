// Anti-aliased path fill: the exact-coverage scan converter that turns closed outlines of
// straight edges into one-channel 8-bit mattes (24.8 fixed point, area per pixel 0..255).
#pragma once

#include "msg.h"

#include <cstddef>
#include <cstdint>

// A block of raster pixels, in columns and rows counted from 0 at the raster's first column and
// row (bottom row first), both ends inclusive. Empty when col1 < col0 or row1 < row0.
struct ROTO_region {
    int col0, col1, row0, row1;
};

inline bool roto_region_empty(const ROTO_region &r)
{
    return r.col1 < r.col0 || r.row1 < r.row0;
}

// The region of no pixels.
const ROTO_region roto_no_region = {0, -1, 0, -1};

// The smallest region holding both.
inline ROTO_region roto_region_union(const ROTO_region &a, const ROTO_region &b)
{
    if (roto_region_empty(a))
        return b;
    if (roto_region_empty(b))
        return a;
    return ROTO_region{a.col0 < b.col0 ? a.col0 : b.col0, a.col1 > b.col1 ? a.col1 : b.col1,
                       a.row0 < b.row0 ? a.row0 : b.row0, a.row1 > b.row1 ? a.row1 : b.row1};
}

// A plane held over a window of the raster only: `pix` is the sample at raster column col0 and
// row row0, rows are `stride` bytes apart, and the window is cols x rows samples.
struct ROTO_window {
    uint8_t *pix;
    ptrdiff_t stride;
    int col0, row0;
    int cols, rows;
};

// The sample of a window at raster column `col` of raster row `row`.
inline uint8_t *roto_window_at(const ROTO_window &w, int row, int col)
{
    return w.pix + (ptrdiff_t)(row - w.row0) * w.stride + (col - w.col0);
}

// True when the window holds every sample of the region r.
inline bool roto_window_holds(const ROTO_window &w, const ROTO_region &r)
{
    return r.col0 >= w.col0 && r.col1 < w.col0 + w.cols && r.row0 >= w.row0 &&
           r.row1 < w.row0 + w.rows;
}

// A plane held exactly over the region r, its rows packed.
inline ROTO_window roto_window_over(uint8_t *pix, const ROTO_region &r)
{
    const int cols = r.col1 - r.col0 + 1;
    return ROTO_window{pix, cols, r.col0, r.row0, cols, r.row1 - r.row0 + 1};
}

// ---- Reentrant core: one context per outline in flight (one per thread) ----

// The edge table of one outline and the scratch of its sweep. Opaque.
struct ROTO_fill_ctx;

ROTO_fill_ctx *roto_fill_ctx_new(void);
void roto_fill_ctx_destroy(ROTO_fill_ctx *ctx); // none does nothing

// Start an outline for a raster whose first column and row are image coordinates (left, bottom).
void roto_ctx_init(ROTO_fill_ctx *ctx, int left, int bottom, int width, int height);
// Add the edge p0 -> p1 (image coordinates). 1 if it was kept, 0 if dropped.
int roto_ctx_edge(ROTO_fill_ctx *ctx, const float p0[2], const float p1[2]);
// Fill the outline into pix (width x height samples, rows stride bytes apart, bottom row first).
// Every row is written. The edges are consumed.
void roto_ctx_fill(ROTO_fill_ctx *ctx, uint8_t *pix, ptrdiff_t stride);
// The bounded form: writes only the returned region, which holds every nonzero pixel of the
// fill; pixels outside it are left as they are (the fill would have written 0 there). The
// edges are consumed.
ROTO_region roto_ctx_fill_region(ROTO_fill_ctx *ctx, uint8_t *pix, ptrdiff_t stride);
// As roto_ctx_fill_region, into a plane held over a window that holds the region
// (roto_ctx_region); a window that does not is reported, and nothing is written.
ROTO_region roto_ctx_fill_window(ROTO_fill_ctx *ctx, const ROTO_window &win);
// As roto_ctx_fill_region, but the coverage is added into `sum` (saturating at 255) instead of
// written: the fill and the saturating add of a matte in one pass, with no plane of its own. Only
// the returned region of sum is read or written. The edges are consumed.
ROTO_region roto_ctx_fill_add(ROTO_fill_ctx *ctx, uint8_t *sum, ptrdiff_t stride);
// As roto_ctx_fill_add, into a plane held over a window that holds the region. Onto a window
// that is all 0 there, the same bytes as roto_ctx_fill_window, without writing the 0s.
ROTO_region roto_ctx_fill_window_add(ROTO_fill_ctx *ctx, const ROTO_window &win);
// The region roto_ctx_fill_region would write for the edges added so far (empty without any).
ROTO_region roto_ctx_region(const ROTO_fill_ctx *ctx);

// Failures of the fill and the blur are one line each through this sink (standard error by
// default; null restores it).
void MATTE_set_message_sink(MSG_sink sink);
