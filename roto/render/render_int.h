// Internals of the frame matte and composite shared by their source files (outline.cpp,
// frame_matte.cpp, composite.cpp) and their tests; not part of the face.
#ifndef ROTO_RENDER_INT_H
#define ROTO_RENDER_INT_H

#include "pool.h"
#include "render.h"

#include "fill.h"
#include "mp.h"
#include "msg.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

// Writes one line through the sink of RENDER_set_message_sink; render_fail also yields `neutral`.
void render_msg(const char *fmt, ...) MSG_PRINTF;
#define render_fail(neutral, ...) (render_msg(__VA_ARGS__), (neutral))

namespace roto_render
{

// The raster geometry every plane of a frame matte shares: that of the frame raster.
struct Frame {
    int left, bottom, width, height;
    size_t npixels;
};

Frame frame_of_window(const RAS_window &w); // no pixels for a window without area

// The renderer's pool (made on first use), how many threads it may use, and the buffer of the
// program session's frame matte.
ROTO_pool *renderer_pool(ROTO_renderer *r);
int renderer_slots(const ROTO_renderer *r);
std::vector<uint8_t> &renderer_matte_buffer(ROTO_renderer *r);

// The mean of n instants' mattes at a pixel, from their sum s (at most 255 n, n up to 257, where
// the sums are 16 bits) and r = 1.0f / n: the integer quotient s / n, as the product of s plus one
// half and the reciprocal, which vectorises. (s + 0.5) / n lies 0.5 / n or more from every whole
// number, and the product, at most 255.5, is within two roundings of it (1.2e-7 of it, below
// 3.1e-5), so both truncate alike.
inline uint8_t sample_mean16(uint32_t s, float r)
{
    return (uint8_t)(int32_t)(((float)s + 0.5f) * r);
}

// The box of a shape's outline points, in whole pixels.
struct Box {
    int x0, y0, x1, y1;
    void add(const float p[2])
    {
        int x = (int)p[0], y = (int)p[1]; // whole pixels, truncated toward zero
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
};

const ROTO_region empty_region = {0, -1, 0, -1};

// ---- outlines (outline.cpp)

// Flattens the shape into edges of `ctx` (4 to 64 pieces per segment, doubled while a piece's
// middle lies more than 0.2 pixels from its chord); an open shape is closed by a straight edge.
// The bounding box of the emitted points comes back in `box`.
void outline(ROTO_fill_ctx *ctx, const MP_path *path, Box *box);

// ---- planes, regions and bands

// A plane of the frame's size, as a window over the whole frame.
inline ROTO_window frame_window(uint8_t *plane, const Frame &fr)
{
    return ROTO_window{plane, fr.width, 0, 0, fr.width, fr.height};
}

// Combines the path matte P (held over a window that holds the region) into M over the region:
// pass 0 adds with saturation, pass 1 (interior paths) cuts the path out.
inline void combine(uint8_t *M, int width, const ROTO_window &P, const ROTO_region &r, int interior)
{
    if (roto_region_empty(r))
        return;
    const int n = r.col1 - r.col0 + 1;
    for (int row = r.row0; row <= r.row1; row++) {
        uint8_t *m = M + (size_t)row * width + r.col0;
        const uint8_t *p = roto_window_at(P, row, r.col0);
        if (!interior) {
            for (int c = 0; c < n; c++) {
                int v = m[c] + p[c];
                m[c] = (uint8_t)(v > 255 ? 255 : v);
            }
        } else {
            for (int c = 0; c < n; c++)
                if (p[c])
                    m[c] = (uint8_t)((255 - p[c]) * m[c] * 0.003922);
        }
    }
}

// Clears a window over the region (which it holds).
inline void clear_window(const ROTO_window &w, const ROTO_region &r)
{
    if (roto_region_empty(r))
        return;
    for (int row = r.row0; row <= r.row1; row++)
        std::memset(roto_window_at(w, row, r.col0), 0, (size_t)(r.col1 - r.col0 + 1));
}

// The part of r within rows row0 .. row1 (empty when none).
inline ROTO_region clip_rows(ROTO_region r, int row0, int row1)
{
    r.row0 = std::max(r.row0, row0);
    r.row1 = std::min(r.row1, row1);
    return r;
}

inline bool region_overlaps(const ROTO_region &a, const ROTO_region &b)
{
    return !roto_region_empty(a) && !roto_region_empty(b) && a.col0 <= b.col1 && b.col0 <= a.col1 &&
           a.row0 <= b.row1 && b.row0 <= a.row1;
}

inline bool region_contains(const ROTO_region &outer, const ROTO_region &inner)
{
    return roto_region_empty(inner) ||
           (!roto_region_empty(outer) && outer.col0 <= inner.col0 && inner.col1 <= outer.col1 &&
            outer.row0 <= inner.row0 && inner.row1 <= outer.row1);
}

// Work on a band of the frame once its matte values are final (the composite): the band's first
// pixel and its number of pixels, whole rows. Runs on any of the matte threads.
using BandFn = std::function<void(size_t i0, size_t n)>;

// The frame in bands of whole rows of about 64 K pixels: the unit in which the composite is
// shared out among the threads, and done as soon as the band's matte is final.
struct RowBands {
    int rows = 1;   // rows per band
    int count = 0;  // bands
    int height = 0; // the frame's rows
    // Band b's first and last rows.
    int first(int b) const { return b * rows; }
    int last(int b) const { return std::min(height, first(b) + rows) - 1; }
};

inline RowBands row_bands(const Frame &fr)
{
    RowBands rb;
    rb.rows = std::max(1, (1 << 16) / std::max(1, fr.width));
    rb.count = (fr.height + rb.rows - 1) / rb.rows;
    rb.height = fr.height;
    return rb;
}

// Calls fn on band b.
inline void finish_band(const BandFn &fn, const Frame &fr, const RowBands &rb, int b)
{
    fn((size_t)rb.first(b) * (size_t)fr.width,
       (size_t)(rb.last(b) - rb.first(b) + 1) * (size_t)fr.width);
}

// Calls fn on every band of a final matte, the bands shared out among the renderer's threads.
void finish_all(ROTO_renderer *r, const BandFn &fn, const Frame &fr);

// ---- the frame matte (frame_matte.cpp)

// The matte of frame f into M (fr.npixels values, fr the geometry of f's window): every value is
// written. With `finish`, every band of the frame (row_bands) is finished once its values are
// final, before the return. False, with M untouched and nothing finished, without a document or
// pixels.
bool frame_matte_into(ROTO_renderer *r, const ROTO_doc *doc, const ROTO_frame &f, const Frame &fr,
                      uint8_t *M, const BandFn *finish);

// What the threads drawing the paths of one instant into its matte M share, and the rules by
// which they share it. A thread drawing a normal path claims the region the path reaches; it
// draws straight into M only when no other thread's claim overlaps that region, else into a sum
// of its own. Bands of rows of M are then finished (the sums added, the interior paths cut out)
// as soon as every path has told its region and no path still being drawn reaches the band's
// rows. All of it is guarded by one lock; every member function may be called from any thread.
class InstantBoard
{
  public:
    InstantBoard(int slots, int njobs, const RowBands &bands, bool direct);

    // The thread in `slot` starts drawing a path whose drawing reaches `reach`. True when it may
    // draw straight into M (a normal path, direct drawing on, no other claim overlapping).
    bool begin_path(int slot, const ROTO_region &reach, bool interior);
    // It is done with job j: `sum_r` is what it added into its own sum (empty if none), `piece_r`
    // the region of the interior path's pixels it put aside (empty if none).
    void end_path(int slot, size_t j, const ROTO_region &sum_r, const ROTO_region &piece_r);

    // A band that can be finished now, taken so that no other thread takes it, with what the
    // sums and the interior pieces held then: false when none can be yet (some path has not
    // told its region, or every band left is reached by a path being drawn).
    bool try_take_band(int *band, std::vector<ROTO_region> *sums, std::vector<ROTO_region> *pieces);
    // Waits until try_take_band gives a band; there must be one left.
    int take_band(std::vector<ROTO_region> *sums, std::vector<ROTO_region> *pieces);

  private:
    const RowBands rb;
    const int njobs;
    const bool direct;
    std::vector<ROTO_region> claims; // per slot: the region it draws into M
    std::vector<ROTO_region> busy;   // per slot: the region its path being drawn reaches
    std::vector<ROTO_region> added;  // per slot: its sum's nonzero region
    std::vector<ROTO_region> cut;    // per job: its interior piece's region
    std::vector<char> taken;         // per band
    std::mutex mu;                   // guards all of the above
    std::atomic<int> told{0};        // paths that have told their region
};

} // namespace roto_render

#endif
