// The edge blur: lengths and coefficients, the region every pass reaches, the In and Out remap
// tables, the choice of region worker (blur_core.inc, which holds the filters), and the entry
// point over a raster.
//
// Only the region a path can reach is converted, filtered and written back: the matte is 0
// outside the widened box, and every filter leaves a 0 neighbourhood at 0, so the written-back
// value of every other pixel equals its old one.
#include "blur.h"
#include "blur_int.h"
#include "matte_int.h"

#include "ras.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#if defined(__linux__)
#include <sys/mman.h>
#endif
#include <vector>

blur_big_buffer::~blur_big_buffer()
{
    std::free(data);
}

void blur_big_buffer::grow(size_t n)
{
    if (n <= capacity)
        return;
    std::free(data);
    data = nullptr;
    capacity = 0;
    const size_t huge = size_t(2) << 20;
    const size_t bytes = (n * sizeof(uint16_t) + huge - 1) / huge * huge;
    void *p = std::aligned_alloc(huge, bytes);
    if (!p)
        throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    madvise(p, bytes, MADV_HUGEPAGE); // only advice: ordinary pages work as well
#endif
    data = static_cast<uint16_t *>(p);
    capacity = bytes / sizeof(uint16_t);
}

#if defined(ROTO_BLUR_AVX2)
bool blur_has_avx512()
{
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl");
}
#endif

// The region worker for this processor, chosen once.
static void blur_region(const blur_job &job, ROTO_blur_work *work)
{
#if defined(ROTO_BLUR_AVX2)
    static const bool avx512 = blur_has_avx512();
    if (avx512) {
        blur_region_avx512(job, work);
        return;
    }
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) {
        blur_region_avx2(job, work);
        return;
    }
#endif
    blur_region_generic(job, work);
}

ROTO_blur_work *roto_blur_work_new(void)
{
    return new (std::nothrow) ROTO_blur_work();
}

void roto_blur_work_destroy(ROTO_blur_work *work)
{
    delete work;
}

// ---------------------------------------------------------------------------------------------
// Lengths and coefficients

// A box radius beyond this covers any raster many times over; it bounds the sums and the ring.
static const long BLUR_MAX_RADIUS = 1L << 24;

struct blur_axis {
    bool valid; // the pass runs: the coefficient lies strictly between 0 and 1
    double E;   // recursive reach, ln(1/255) / ln(b); 0 when the pass does not run
    long n;     // box radius, trunc(ln(0.25) / ln(b) + 0.5); 0 when the pass does not run
    int32_t r;  // recursive coefficient, trunc(b x 32768 + 0.5)
};

static blur_axis axis_of(float b)
{
    blur_axis a = {false, 0.0, 0, 0};
    // A coefficient of 1 or more would make the filter grow without bound (and its reach
    // negative or infinite); such a pass is skipped like one of 0 or less. NaN fails the test too.
    if (!(b > 0.0f && b < 1.0f))
        return a;
    const double lb = std::log((double)b);
    a.valid = true;
    a.E = std::log(1.0 / 255.0) / lb;
    const double n = std::log(0.25) / lb + 0.5;
    a.n = (n >= (double)BLUR_MAX_RADIUS) ? BLUR_MAX_RADIUS : (long)n;
    a.r = (int32_t)((double)b * 32768.0 + 0.5);
    return a;
}

// min(last, trunc(E + hi)) and max(first, trunc(lo - E)), without converting an out-of-range
// double.
static long long reach_hi(double E, long long hi, long long last)
{
    double t = E + (double)hi;
    return (t >= (double)last) ? last : (long long)t;
}

static long long reach_lo(double E, long long lo, long long first)
{
    double t = (double)lo - E;
    return (t <= (double)first) ? first : std::max(first, (long long)t);
}

// ---------------------------------------------------------------------------------------------
// The In and Out remaps, as tables over every 16-bit value.

// The AVX-512 worker computes the same entries from the same cubic in other double-precision
// operations (blur_core.inc, remap16; a test checks every entry): a change here is a change
// there.
struct remap_tables {
    uint16_t in[65536];
    uint16_t out[65536];
    remap_tables()
    {
        for (long v = 0; v < 65536; v++) {
            long o = (v < 16310) ? 2 * v : 32620;
            if (o > 0 && o < 32620) {
                double w = (32620.0 - (double)o) / 32620.0;
                o = (long)(32620.0 - w * w * (3.0 - 2.0 * w) * 32620.0);
            }
            out[v] = (uint16_t)o;
            long i = (v >= 16384) ? 2 * (v - 16384) : 0;
            if (i > 0 && i < 32620) {
                double w = (double)i / 32620.0;
                i = (long)(w * w * (3.0 - 2.0 * w) * 32620.0);
            }
            in[v] = (uint16_t)std::min(i, 65535L);
        }
    }
};

static const remap_tables &remaps()
{
    static const remap_tables *t = new remap_tables(); // built once, never changed
    return *t;
}

const uint16_t *blur_remap_table(int flag)
{
    return flag == ROTO_BLUR_OUT ? remaps().out : remaps().in;
}

// ---------------------------------------------------------------------------------------------
// The blur

ROTO_region roto_blur_plane(ROTO_blur_work *work, uint8_t *pix, int width, int height,
                            ptrdiff_t stride, int left, int bottom, float blur_x, float blur_y,
                            int x_min, int y_min, int x_max, int y_max, int flag)
{
    return blur_plane_with(blur_region, work, pix, nullptr, width, height, stride, left, bottom,
                           blur_x, blur_y, x_min, y_min, x_max, y_max, flag);
}

ROTO_region roto_blur_plane_add(ROTO_blur_work *work, uint8_t *pix, uint8_t *sum, int width,
                                int height, ptrdiff_t stride, int left, int bottom, float blur_x,
                                float blur_y, int x_min, int y_min, int x_max, int y_max, int flag)
{
    if (!sum)
        return matte_fail(roto_no_region,
                           "roto ERROR: roto_blur_plane_add called without a sum plane\n");
    return blur_plane_with(blur_region, work, pix, sum, width, height, stride, left, bottom, blur_x,
                           blur_y, x_min, y_min, x_max, y_max, flag);
}

ROTO_region roto_blur_window(ROTO_blur_work *work, const ROTO_window &pix, uint8_t *sum, int width,
                             int height, ptrdiff_t stride, int left, int bottom, float blur_x,
                             float blur_y, int x_min, int y_min, int x_max, int y_max, int flag)
{
    return blur_window_with(blur_region, work, pix, sum, width, height, stride, left, bottom,
                            blur_x, blur_y, x_min, y_min, x_max, y_max, flag);
}

namespace
{

// Where one blur runs: the region every pass of its flag reaches, and the widened box within it.
struct blur_geometry {
    bool empty;         // the box lies outside the raster: the matte is 0 throughout
    bool mid;           // Mid, else In or Out
    blur_axis ax, ay;   // horizontal and vertical
    long W, H;          // the region's size
    long col0, row0;    // the region within the raster
    long bx0, by0, by1; // the widened box within the region
};

blur_geometry geometry_of(int width, int height, int left, int bottom, float blur_x, float blur_y,
                          int x_min, int y_min, int x_max, int y_max, int flag)
{
    blur_geometry g{};
    g.empty = true;
    if (width <= 0 || height <= 0)
        return g;
    // Image coordinates of the raster and of the widened box, clipped to it.
    const long long fc = left, lc = (long long)left + width - 1;
    const long long fr = bottom, lr = (long long)bottom + height - 1;
    const long long xm0 = std::max(fc, (long long)x_min - 2);
    const long long ym0 = std::max(fr, (long long)y_min - 2);
    const long long xm1 = std::min(lc, (long long)x_max + 2);
    const long long ym1 = std::min(lr, (long long)y_max + 2);
    if (xm0 > xm1 || ym0 > ym1)
        return g;
    g.empty = false;
    g.mid = (flag != ROTO_BLUR_IN && flag != ROTO_BLUR_OUT);
    g.ax = axis_of(blur_x), g.ay = axis_of(blur_y);
    const blur_axis &ax = g.ax, &ay = g.ay;

    // The region every pass of this flag reaches.
    long long c0, c1, r0, r1;
    if (g.mid) {
        c0 = reach_lo(ax.E, xm0, fc), c1 = reach_hi(ax.E, xm1, lc);
        r0 = ay.valid ? reach_lo(ay.E, ym0, fr) : ym0;
        r1 = ay.valid ? reach_hi(ay.E, ym1, lr) : ym1;
    } else {
        c0 = std::max(fc, xm0 - 2LL * ax.n), c1 = std::min(lc, xm1 + 2LL * ax.n);
        r0 = ay.valid ? std::max(fr, ym0 - 2LL * ay.n) : ym0;
        r1 = ay.valid ? std::min(lr, ym1 + 2LL * ay.n) : ym1;
    }
    g.W = (long)(c1 - c0 + 1), g.H = (long)(r1 - r0 + 1);
    // Buffer coordinates: column, row within the region.
    g.bx0 = (long)(xm0 - c0);
    g.by0 = (long)(ym0 - r0), g.by1 = (long)(ym1 - r0);
    g.col0 = (long)(c0 - fc), g.row0 = (long)(r0 - fr); // region within the raster
    return g;
}

ROTO_region region_of(const blur_geometry &g)
{
    if (g.empty)
        return ROTO_region{0, -1, 0, -1};
    return ROTO_region{(int)g.col0, (int)(g.col0 + g.W - 1), (int)g.row0, (int)(g.row0 + g.H - 1)};
}

} // namespace

ROTO_region roto_blur_region(int width, int height, int left, int bottom, float blur_x,
                             float blur_y, int x_min, int y_min, int x_max, int y_max, int flag)
{
    return region_of(
        geometry_of(width, height, left, bottom, blur_x, blur_y, x_min, y_min, x_max, y_max, flag));
}

ROTO_region blur_window_with(blur_worker worker, ROTO_blur_work *work, const ROTO_window &pix,
                             uint8_t *sum, int width, int height, ptrdiff_t stride, int left,
                             int bottom, float blur_x, float blur_y, int x_min, int y_min,
                             int x_max, int y_max, int flag)
{
    const ROTO_region none = {0, -1, 0, -1};
    if (!pix.pix)
        return none;
    const blur_geometry g =
        geometry_of(width, height, left, bottom, blur_x, blur_y, x_min, y_min, x_max, y_max, flag);
    if (g.empty)
        return none;
    if (!roto_window_holds(pix, region_of(g)))
        return matte_fail(none, "roto ERROR: ras_blur window does not hold the blur's region\n");
    // Running out of memory is reported, never thrown through the face.
    try {
        blur_job job;
        job.src = roto_window_at(pix, (int)g.row0, (int)g.col0);
        job.src_stride = pix.stride;
        job.sum = sum, job.stride = stride;
        job.W = g.W, job.H = g.H, job.col0 = g.col0, job.row0 = g.row0;
        job.bx0 = g.bx0, job.by0 = g.by0, job.by1 = g.by1;
        job.mid = g.mid;
        job.ax = {g.ax.valid, g.ax.n, g.ax.r};
        job.ay = {g.ay.valid, g.ay.n, g.ay.r};
        job.remap = g.mid ? nullptr : blur_remap_table(flag);
        job.remap_out = flag == ROTO_BLUR_OUT;
        ROTO_blur_work local;
        worker(job, work ? work : &local);
    } catch (const std::bad_alloc &) {
        return matte_fail(none, "roto ERROR: ras_blur out of memory\n");
    }
    return region_of(g);
}

ROTO_region blur_plane_with(blur_worker worker, ROTO_blur_work *work, uint8_t *pix, uint8_t *sum,
                            int width, int height, ptrdiff_t stride, int left, int bottom,
                            float blur_x, float blur_y, int x_min, int y_min, int x_max, int y_max,
                            int flag)
{
    return blur_window_with(worker, work, ROTO_window{pix, stride, 0, 0, width, height}, sum, width,
                            height, stride, left, bottom, blur_x, blur_y, x_min, y_min, x_max,
                            y_max, flag);
}

// ---------------------------------------------------------------------------------------------
// Entry point over a raster

void ras_blur(RAS *matte, float blur_x, float blur_y, int x_min, int y_min, int x_max, int y_max,
              int flag)
{
    if (!matte) {
        matte_fail(0, "roto ERROR: ras_blur called on NULL RAS\n");
        return;
    }
    if (matte->bpp != 1 || !matte->plane8[3]) {
        matte_fail(0, "roto ERROR: ras_blur needs an 8-bit matte plane\n");
        return;
    }
    roto_blur_plane(nullptr, matte->plane8[3], matte->width, matte->height, matte->width,
                    matte->window.left, matte->window.bottom, blur_x, blur_y, x_min, y_min, x_max,
                    y_max, flag);
}
