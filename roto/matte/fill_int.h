// Internals of the scan converter, shared by fill.cpp and its tests only.
#pragma once

#include "fill.h"

#include <cstdint>
#include <vector>

// Fixed-point coordinates are clamped to +-2^27 (half a million pixels) so that every sum and
// difference of the sweep stays inside 32 bits; no outline a user can draw comes near it.
constexpr int32_t ROTO_FIX_LIMIT = 1 << 27;

// One polygon edge, 24.8 fixed point relative to the raster origin.
struct roto_edge_rec {
    int32_t tx, ty; // endpoint with the larger Y
    int32_t bx, by; // the other endpoint
    int16_t dir;    // +1 if given going toward smaller Y, -1 otherwise
    int32_t next;   // next edge of the same row list, -1 at the end
    int32_t cy, cx; // the sweep's last clip: X at height cy (the row below starts there)
};

// The part of one active edge that lies within a row.
struct roto_piece {
    int32_t lx, ly; // left end (smaller X)
    int32_t rx, ry; // right end
    int16_t dir;    // the edge's direction
    int16_t sense;  // dir if the lower end is the left end, -dir otherwise
};

struct ROTO_fill_ctx {
    int left = 0, bottom = 0, width = 0, height = 0;
    std::vector<int32_t> head;        // per row: first edge of its list (front insertion), -1
    std::vector<roto_edge_rec> edges; // every edge of the outline
    int row_lo = 0, row_hi = -1;      // lowest and highest non-empty row list
    int32_t min_x = 0, max_x = 0;     // X extent of all kept edges
    int32_t min_y = 0;                // smallest bottom y of all kept edges
    std::vector<int32_t> active;      // the sweep's active edges; the list's front is the back
    std::vector<roto_piece> pieces;   // this row's pieces, sorted by left x
    std::vector<int32_t> act;         // active pieces; the list's front is the back
};

// Ordering of row pieces by left x for the sort (-1, 0, 1).
int edge_comp(const void *a, const void *b);

// One row of coverage from ctx->active into rowbuf (the row's pixel at column `origin`). Writes
// the swept columns that fall in [wcol0, wcol1) (wcol0 >= origin) and returns them as
// [*s0, *s1) (empty when *s1 <= *s0); the caller zeroes the rest of the row. With `add`, the
// values are added into the row instead (saturating at 255), and the rest of it is left as it is.
void fill_scanline(ROTO_fill_ctx *ctx, int row, uint8_t *rowbuf, int origin, int wcol0, int wcol1,
                   int *s0, int *s1, bool add = false);

// Fixed-point conversion of one coordinate; false for NaN.
bool roto_to_fixed(double v, int origin, int32_t *out);
