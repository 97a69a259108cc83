// Internals of the edge blur, shared by blur.cpp and the region worker compiled per instruction
// set (blur_core.inc).
#pragma once

#include "blur.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// A large working buffer that only grows. On Linux it asks for huge pages: the vertical passes
// walk down strips of columns, one row per page with ordinary pages.
struct blur_big_buffer {
    uint16_t *data = nullptr;
    size_t capacity = 0; // in values
    blur_big_buffer() = default;
    blur_big_buffer(const blur_big_buffer &) = delete;
    blur_big_buffer &operator=(const blur_big_buffer &) = delete;
    ~blur_big_buffer();
    void grow(size_t n); // the contents are not kept; throws std::bad_alloc
};

struct ROTO_blur_work {
    blur_big_buffer buf;                  // the region's working values (matte x 128), row by row
    std::vector<uint16_t> block;          // a transposed block of rows for the horizontal passes
    std::vector<uint16_t> ring;           // the box pass's window of original values
    std::vector<uint16_t> first;          // the box pass's first original value per lane
    std::vector<int16_t> w16;             // running values per lane
    std::vector<int32_t> w32;             // running sums per lane, and a row's prefix sums
    std::vector<int64_t> w64;             // running sums per lane for very wide boxes
    std::vector<uint8_t> dither;          // the dither table's four rows, aligned to the region
    std::vector<uint16_t> ring_a, ring_d; // rows in flight when In and Out are streamed
    std::vector<uint16_t> row_tmp;        // first rows of the two windows, and an output row
    std::vector<int32_t> sums;            // the two windows' running sums
    std::vector<uint8_t> kinds;           // In and Out by spans: what each row's blocks hold
    std::vector<uint16_t> flat_rows;      // In and Out by spans: the remapped constants
    std::vector<uint8_t> band_rows;       // In and Out by spans: a band's rows of the matte
};

// One axis of the blur as the passes need it.
struct blur_pass {
    bool valid; // the pass runs
    long n;     // box radius
    int32_t r;  // recursive coefficient (15 bits)
};

// One blur over a region of the plane; all coordinates are the region's, from 0.
struct blur_job {
    uint8_t *src;          // the matte's sample at the region's first column and row
    ptrdiff_t src_stride;  // bytes between the matte's rows
    uint8_t *sum;          // none, or the raster's plane that takes the result instead (added)
    ptrdiff_t stride;      // bytes between sum's rows
    long W, H;             // the region's size
    long col0, row0;       // the region's first column and row within the plane
    long bx0;              // first column of the widened box within the region
    long by0, by1;         // rows of the widened box within the region
    bool mid;              // Mid (recursive); otherwise In or Out (box, remap, box)
    blur_pass ax, ay;      // horizontal and vertical
    const uint16_t *remap; // In or Out: value -> remapped value, 65536 entries
};

void blur_region_generic(const blur_job &job, ROTO_blur_work *work);
#if defined(ROTO_BLUR_AVX2)
void blur_region_avx2(const blur_job &job, ROTO_blur_work *work);
#endif

// roto_blur_plane with a given region worker, so the tests can hold every worker to the same
// bytes.
typedef void (*blur_worker)(const blur_job &job, ROTO_blur_work *work);
// roto_blur_window with a given region worker.
ROTO_region blur_window_with(blur_worker worker, ROTO_blur_work *work, const ROTO_window &pix,
                             uint8_t *sum, int width, int height, ptrdiff_t stride, int left,
                             int bottom, float blur_x, float blur_y, int x_min, int y_min,
                             int x_max, int y_max, int flag);
ROTO_region blur_plane_with(blur_worker worker, ROTO_blur_work *work, uint8_t *pix, uint8_t *sum,
                            int width, int height, ptrdiff_t stride, int left, int bottom,
                            float blur_x, float blur_y, int x_min, int y_min, int x_max, int y_max,
                            int flag);
