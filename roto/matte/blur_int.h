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
    blur_big_buffer buf;         // the region's working values (matte x 128), row by row
    std::vector<uint16_t> block; // a transposed block of rows for the horizontal passes
    std::vector<uint16_t> ring;  // the box pass's window of original values
    std::vector<uint16_t> first; // the box pass's first original value per lane
    std::vector<int16_t> w16;    // running values per lane
    std::vector<int32_t> w32;    // running sums per lane
    std::vector<int64_t> w64;    // running sums per lane for very wide boxes
    std::vector<uint8_t> dither; // the dither table's four rows, aligned to the region
    // In and Out near the outline (inout_sparse)
    std::vector<uint64_t> sets;           // per row, the sets of blocks each stage is made in
    std::vector<uint16_t> ring_a, ring_d; // rows of the first and the third box in flight
    std::vector<uint16_t> row_tmp;        // a row of the remap and a row of results
    std::vector<int32_t> sums;            // the two vertical boxes' running sums
    std::vector<uint8_t> flat;            // the full constant written back, 4 rows
    std::vector<int32_t> slots;           // each row's place in the rings
};

// The quotient of a box's window sum s by its width d = 2n + 1, truncated, as the box passes take
// it (an exact float division). For d < 128 a product gives it too: with r = fl(1 / d),
// fl(fl(s + 0.5) r) lies within 1.2e-7 (s + 0.5) / d of (s + 0.5) / d (two roundings of at most
// 2^-24 each), which for sums of working values (up to 255 x 128 each) is below 0.004, while
// (s + 0.5) / d lies at least 0.5 / d > 0.0039 from every whole number: the truncations agree.
struct blur_box_div {
    float d, r; // r is 0 where the quotient is divided
    explicit blur_box_div(long n) : d((float)(2 * n + 1)), r(2 * n + 1 < 128 ? 1.0f / d : 0.0f) {}
    uint16_t operator()(int32_t s) const
    {
        return (uint16_t)(int32_t)(r != 0.0f ? ((float)s + 0.5f) * r : (float)s / d);
    }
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
    bool remap_out;        // the remap is Out's (else In's)
};

void blur_region_generic(const blur_job &job, ROTO_blur_work *work);
#if defined(ROTO_BLUR_AVX2)
void blur_region_avx2(const blur_job &job, ROTO_blur_work *work);
void blur_region_avx512(const blur_job &job, ROTO_blur_work *work);
// The processor has what blur_region_avx512 needs.
bool blur_has_avx512();
#endif

// Each worker's remap of n working values (0 .. 255 x 128) through the table of a flag, In or
// Out (`out`), as its region worker does it.
void blur_region_generic_remap(uint16_t *buf, long n, const uint16_t *tab, bool out);
#if defined(ROTO_BLUR_AVX2)
void blur_region_avx2_remap(uint16_t *buf, long n, const uint16_t *tab, bool out);
void blur_region_avx512_remap(uint16_t *buf, long n, const uint16_t *tab, bool out);
#endif
// The remap table of ROTO_BLUR_IN or ROTO_BLUR_OUT: 65536 entries.
const uint16_t *blur_remap_table(int flag);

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
