// The frame matte and composite (`view_roto`).
//
//   1. sample instants       the frame, or n instants across the exposure with motion blur
//   2. one path              its shape at an instant outlined adaptively, filled and blurred
//                            into the path matte P of a worker, bounded to the path's region
//                            (a normal path's blur adds its result straight into a sum)
//   3. one instant           pass 0 adds the normal paths into M (saturating), pass 1 cuts the
//                            interior paths out of it, in the order of the path list
//   4. the frame matte       the instants' mattes averaged through an accumulator
//   5. applying the matte    alpha only, Matte mode, or the composite over a background (in
//                            bands of rows on the threads)
//
// Each path is rendered by a worker that owns its fill context, blur buffers, P and sum; a normal
// path is added into the shared M only over a region no other worker is drawing over at the time
// (a claim), else into the worker's own sum. The mattes are combined in list order (the
// saturating adds of normal paths in any order give the same bytes). Rendering the paths (and the
// instants) of a frame on several workers therefore gives the same bytes as one worker. The
// composite over the background goes in bands of rows, each done as soon as no path still being
// drawn reaches it, on the same threads. The workers are handed plain buffers; only the main
// thread reads the document, the panel or the globals.
#include "composite.h"

#include "blend_int.h"
#include "blur.h"
#include "document.h"
#include "fill.h"
#include "pool.h"
#include "sequence.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace
{

bool direct_draw = true; // see roto_set_direct_draw

// The raster geometry every plane of the call shares: that of `ras`.
struct Frame {
    int left, bottom, width, height;
    size_t npixels;
};

// The geometry of `ras`.
Frame frame_of_ras(void)
{
    return Frame{ras->window.left, ras->window.bottom, ras->width, ras->height,
                 (size_t)ras->npixels};
}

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

// What one path render needs of its own; one per thread.
struct Worker {
    ROTO_fill_ctx *fill = nullptr;
    ROTO_blur_work *blur = nullptr;
    size_t npixels; // the frame's size, which the full-frame buffers below have
    // The path matte, held over the region of the path being drawn only (`win`): a path's
    // pixels stay in the cache from the fill to the blur, and the next path reuses the same
    // memory. Only grows; all 0 between renders.
    std::vector<uint8_t> P;
    ROTO_window win{};
    // M: the matte of an instant (motion blur), or the sum of this worker's normal paths (paths
    // in parallel); acc: the sum of this worker's instants, in 16 or 32 bits. All 0 between uses.
    std::vector<uint8_t> M;
    std::vector<uint16_t> acc16;
    std::vector<uint32_t> acc32;
    explicit Worker(size_t n) : fill(roto_fill_ctx_new()), blur(roto_blur_work_new()), npixels(n) {}
    ~Worker()
    {
        roto_fill_ctx_destroy(fill);
        roto_blur_work_destroy(blur);
    }
    Worker(const Worker &) = delete;
    Worker &operator=(const Worker &) = delete;
};

// Makes a worker's buffer n values long, all 0, unless it already is n long (its values are
// then 0 already: the buffers are kept all 0 between uses).
template <typename T> void zeroed(std::vector<T> &buf, size_t n)
{
    if (buf.size() != n)
        buf.assign(n, 0);
}

const ROTO_region empty_region = {0, -1, 0, -1};

float const_or(const MP_path *p, const char *name, float fallback)
{
    return MP_get_constant_index(p, name) >= 0 ? MP_constant_read(p, name) : fallback;
}

// A shape's "x" and "y" tracks, looked up once for the many samples of its outline.
struct ShapeXY {
    MP_track_eval x, y;
    explicit ShapeXY(const MP_path *shape)
    {
        MP_eval_prepare(shape, "x", &x);
        MP_eval_prepare(shape, "y", &y);
    }
};

void eval_xy(const ShapeXY &shape, float u, float out[2])
{
    out[0] = MP_eval_track(&shape.x, u);
    out[1] = MP_eval_track(&shape.y, u);
}

// The points of a segment [a, a + d] of a shape at a + d i / n, i = 0 .. n: the ends and
// middles of its n / 2 equal pieces. The same parameter computed for n and for 2n (i and 2i)
// is the same float (the doubling of a product and of a divisor is exact), so a point once
// evaluated serves every later use.
struct SegmentPoints {
    std::vector<float> xy; // n + 1 points, x and y each
    int n = 0;
    std::vector<float> spare; // the next xy, kept for its memory
};

void eval_segment(const ShapeXY &shape, float a, float d, int n, SegmentPoints *s)
{
    std::vector<float> &next = s->spare;
    next.resize((size_t)(n + 1) * 2);
    for (int i = 0; i <= n; i++) {
        if (s->n > 0 && n == 2 * s->n && i % 2 == 0) { // evaluated before, at i / 2
            next[(size_t)i * 2] = s->xy[(size_t)i];
            next[(size_t)i * 2 + 1] = s->xy[(size_t)i + 1];
        } else {
            eval_xy(shape, a + d * (float)i / (float)n, &next[(size_t)i * 2]);
        }
    }
    s->xy.swap(next);
    s->n = n;
}

// True when one of the n / 2 equal pieces of the segment bends more than 0.2 pixels from the
// chord between its ends, in x or in y (its middle against its ends' mean).
bool too_coarse(const SegmentPoints &s)
{
    for (int j = 0; j < s.n; j += 2) {
        const float *p0 = &s.xy[(size_t)j * 2], *pm = p0 + 2, *p1 = p0 + 4;
        if (std::fabs(pm[0] - (p0[0] + p1[0]) * 0.5f) > 0.2f)
            return true;
        if (std::fabs(pm[1] - (p0[1] + p1[1]) * 0.5f) > 0.2f)
            return true;
    }
    return false;
}

// Flattens the shape into edges of `ctx` (4 to 64 pieces per segment, doubled while a piece's
// middle lies more than 0.2 pixels from its chord); an open shape is closed by a straight edge.
// The bounding box of the emitted points comes back in `box`.
void outline(ROTO_fill_ctx *ctx, const MP_path *path, Box *box)
{
    int n = MP_num_points(path);
    int closed = MP_closed_read(path);
    const ShapeXY shape(path);
    int segments = closed ? n : n - 1;
    float d = 1.0f / (float)segments;
    float first[2], prev[2];
    eval_xy(shape, 0.0f, first);
    prev[0] = first[0];
    prev[1] = first[1];
    *box = Box{(int)first[0], (int)first[1], (int)first[0], (int)first[1]};
    SegmentPoints pts;
    for (int w = 0; w < segments; w++) {
        float a = (float)w / (float)segments;
        // k pieces, tested on the points at 2k; at 64 the points at 64 are the last tested.
        int k = 4;
        pts.n = 0;
        eval_segment(shape, a, d, 2 * k, &pts);
        while (k < 64 && too_coarse(pts)) {
            k *= 2;
            if (k < 64)
                eval_segment(shape, a, d, 2 * k, &pts);
        }
        const int step = pts.n / k;
        for (int i = 1; i <= k; i++) {
            float p[2];
            if (closed && w == segments - 1 && i == k) {
                // Back at parameter 0: end exactly where the outline began so it is closed.
                p[0] = first[0];
                p[1] = first[1];
            } else {
                p[0] = pts.xy[(size_t)(i * step) * 2];
                p[1] = pts.xy[(size_t)(i * step) * 2 + 1];
            }
            roto_ctx_edge(ctx, prev, p);
            box->add(p);
            prev[0] = p[0];
            prev[1] = p[1];
        }
    }
    if (!closed)
        roto_ctx_edge(ctx, prev, first);
}

// The shape of path `name` at instant t: its key when t is the key's frame, else the blend of
// its keys (a "tmp" record the caller destroys), or none. Reads the document: main thread only.
MP_path *shape_at(const char *name, int frame, float t)
{
    MP_path *shape = nullptr;
    if (std::fabs(t - (float)frame) < 0.001f) {
        std::string key = std::string(name) + "." + std::to_string(frame);
        shape = MP_path_find(head, key.c_str());
    }
    return shape ? shape : mp_interp_path(name, t);
}

// A plane of the frame's size, as a window over the whole frame.
ROTO_window frame_window(uint8_t *plane, const Frame &fr)
{
    return ROTO_window{plane, fr.width, 0, 0, fr.width, fr.height};
}

// Combines the path matte P (held over a window that holds the region) into M over the region:
// pass 0 adds with saturation, pass 1 (interior paths) cuts the path out.
void combine(uint8_t *M, int width, const ROTO_window &P, const ROTO_region &r, int interior)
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
void clear_window(const ROTO_window &w, const ROTO_region &r)
{
    if (roto_region_empty(r))
        return;
    for (int row = r.row0; row <= r.row1; row++)
        std::memset(roto_window_at(w, row, r.col0), 0, (size_t)(r.col1 - r.col0 + 1));
}

// The part of r within rows row0 .. row1 (empty when none).
ROTO_region clip_rows(ROTO_region r, int row0, int row1)
{
    r.row0 = std::max(r.row0, row0);
    r.row1 = std::min(r.row1, row1);
    return r;
}

bool region_overlaps(const ROTO_region &a, const ROTO_region &b)
{
    return !roto_region_empty(a) && !roto_region_empty(b) && a.col0 <= b.col1 && b.col0 <= a.col1 &&
           a.row0 <= b.row1 && b.row0 <= a.row1;
}

bool region_contains(const ROTO_region &outer, const ROTO_region &inner)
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

RowBands row_bands(const Frame &fr)
{
    RowBands rb;
    rb.rows = std::max(1, (1 << 16) / std::max(1, fr.width));
    rb.count = (fr.height + rb.rows - 1) / rb.rows;
    rb.height = fr.height;
    return rb;
}

// Calls fn on band b.
void finish_band(const BandFn &fn, const Frame &fr, const RowBands &rb, int b)
{
    fn((size_t)rb.first(b) * (size_t)fr.width,
       (size_t)(rb.last(b) - rb.first(b) + 1) * (size_t)fr.width);
}

// Calls fn on every band of a final matte, the bands shared out among the matte threads.
void finish_all(const BandFn &fn, const Frame &fr)
{
    const RowBands rb = row_bands(fr);
    roto_parallel_for(rb.count, roto_threads(), [&](int b, int) { finish_band(fn, fr, rb, b); });
}

// A shape outlined into a worker's fill context, ready to be drawn.
struct Outlined {
    bool any = false;     // the shape has an outline (two points or more)
    Box box{};            // the outline's points' box
    bool blurred = false; // the shape's blur runs
    float blur = 0.0f;    // its coefficient and flag
    int flag = ROTO_BLUR_MID;
    ROTO_region reach = empty_region; // every pixel the drawing reads or writes outside P
};

// Outlines the shape into the worker's fill context. Reads only the shape, so workers may run it
// on different shapes at once.
Outlined outline_shape(Worker *wk, const Frame &fr, const MP_path *shape)
{
    Outlined o;
    if (!shape || MP_num_points(shape) < 2)
        return o;
    o.any = true;
    roto_ctx_init(wk->fill, fr.left, fr.bottom, fr.width, fr.height);
    outline(wk->fill, shape, &o.box);
    o.reach = roto_ctx_region(wk->fill);
    o.blur = const_or(shape, "blur", 0.0f);
    o.blurred = o.blur > 0.001f;
    if (o.blurred) {
        o.flag = (int)const_or(shape, "blur_flag", (float)ROTO_BLUR_MID);
        o.reach = roto_region_union(
            o.reach, roto_blur_region(fr.width, fr.height, fr.left, fr.bottom, o.blur, o.blur,
                                      o.box.x0, o.box.y0, o.box.x1, o.box.y1, o.flag));
    }
    return o;
}

// Draws an outlined shape into the worker's P, held over o.reach (wk->win); the region that may
// hold nonzero values (within o.reach).
//
// With `sum`, the path is instead added into sum (saturating) and P is left all 0: a path goes
// from the fill (without blur) or the blur straight into sum, without a pass of its own over the
// region. Only o.reach of sum is read or written.
ROTO_region draw_shape(Worker *wk, const Frame &fr, const Outlined &o, uint8_t *sum = nullptr)
{
    if (!o.any)
        return empty_region;
    if (sum && !o.blurred) // the fill adds straight into sum: P is not touched
        return roto_ctx_fill_add(wk->fill, sum, fr.width);
    if (roto_region_empty(o.reach)) // nothing reaches the frame (the next outline starts afresh)
        return empty_region;
    // P held over the region the drawing reaches.
    wk->win = roto_window_over(nullptr, o.reach);
    const size_t size = (size_t)wk->win.cols * (size_t)wk->win.rows;
    if (wk->P.size() < size)
        wk->P.resize(size, 0);
    wk->win.pix = wk->P.data();
    const ROTO_region f = roto_ctx_fill_window(wk->fill, wk->win);
    ROTO_region r = f;
    ROTO_region done = empty_region; // what is already added into sum and cleared
    if (o.blurred) {
        const Box &box = o.box;
        ROTO_region b =
            roto_blur_window(wk->blur, wk->win, sum, fr.width, fr.height, fr.width, fr.left,
                             fr.bottom, o.blur, o.blur, box.x0, box.y0, box.x1, box.y1, o.flag);
        r = roto_region_union(r, b);
        done = b;
    }
    // The fill's pixels the blur did not take (the blur's region holds the outline's box and
    // more, so only a blur that could not run leaves any).
    if (sum && !region_contains(done, f)) {
        combine(sum, fr.width, wk->win, f, 0);
        clear_window(wk->win, f);
    }
    return r;
}

// Outlines a shape of shape_at's, then destroys it when it is a "tmp" record (a key of the
// document is left alone): the drawing needs only the outline, and no shape is read twice. So
// the worker that renders a shape frees it, rather than the main thread all of a frame's shapes
// once the frame is done.
Outlined outline_and_release(Worker *wk, const Frame &fr, MP_path *shape)
{
    const Outlined o = outline_shape(wk, fr, shape);
    if (shape && std::strcmp(MP_path_name(shape), "tmp") == 0)
        MP_path_destroy(shape);
    return o;
}

// Renders one shape of shape_at's: outlined, released and drawn (see draw_shape).
ROTO_region render_shape(Worker *wk, const Frame &fr, MP_path *shape, uint8_t *sum = nullptr)
{
    return draw_shape(wk, fr, outline_and_release(wk, fr, shape), sum);
}

// A rough guess at the work of render_shape and the region it reaches, from the box of the
// shape's points: the area of the box with room for a blur, four times that when blurred (the
// blur passes cost more than the fill), and the box widened by 16 pixels and the blur's reach.
// It only orders the work among threads; the bytes never depend on it.
struct PathGuess {
    double cost = 0.0;
    ROTO_region reach = empty_region;
};

PathGuess guess_path(const Frame &fr, const MP_path *shape)
{
    PathGuess g;
    int n = shape ? MP_num_points(shape) : 0;
    if (n < 2)
        return g;
    // The tracks looked up once, not by name for every value; a missing track reads as 0.
    const int xi = MP_get_track_index(shape, "x"), yi = MP_get_track_index(shape, "y");
    auto value = [&](int i, int t) { return t < 0 ? 0.0f : shape->points[i].values[t]; };
    float x0 = value(0, xi), x1 = x0;
    float y0 = value(0, yi), y1 = y0;
    for (int i = 1; i < n; i++) {
        float x = value(i, xi), y = value(i, yi);
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
    }
    const float blur = const_or(shape, "blur", 0.0f);
    const double area = ((double)x1 - x0 + 32.0) * ((double)y1 - y0 + 32.0);
    // Points that are not finite numbers cost nothing here (a cost that is not a number would
    // not sort).
    g.cost = !std::isfinite(area) ? 0.0 : blur > 0.001f ? 4.0 * area : area;
    // In raster columns and rows, clamped to the raster (the points may lie anywhere).
    auto clamp = [](double v, int hi) { return (int)std::max(0.0, std::min((double)hi, v)); };
    g.reach = ROTO_region{clamp((double)x0 - fr.left - 16, fr.width - 1),
                          clamp((double)x1 - fr.left + 16, fr.width - 1),
                          clamp((double)y0 - fr.bottom - 16, fr.height - 1),
                          clamp((double)y1 - fr.bottom + 16, fr.height - 1)};
    // Only a box of numbers within reach of int (false for NaN and infinities) has a blur guess.
    if (blur > 0.001f && std::fabs(x0) < 1e9f && std::fabs(x1) < 1e9f && std::fabs(y0) < 1e9f &&
        std::fabs(y1) < 1e9f)
        g.reach = roto_region_union(g.reach,
                                    roto_blur_region(fr.width, fr.height, fr.left, fr.bottom, blur,
                                                     blur, (int)x0, (int)y0, (int)x1, (int)y1,
                                                     (int)const_or(shape, "blur_flag", 1.0f)));
    return g;
}

// The order in which the threads take the paths: the largest first, so that no thread is left
// alone with a large one at the end; but each the largest left whose guessed region meets none
// of the `slots` - 1 paths before it (those the other threads are likely drawing then), since a
// path drawn over another thread's goes into a sum of its own, to be merged afterwards.
std::vector<int> path_order(const Frame &fr, const std::vector<MP_path *> &shapes, int slots)
{
    std::vector<PathGuess> guess(shapes.size());
    std::vector<int> left(shapes.size());
    for (size_t j = 0; j < shapes.size(); j++) {
        guess[j] = guess_path(fr, shapes[j]);
        left[j] = (int)j;
    }
    std::stable_sort(left.begin(), left.end(),
                     [&](int a, int b) { return guess[(size_t)a].cost > guess[(size_t)b].cost; });
    std::vector<int> order;
    order.reserve(shapes.size());
    while (!left.empty()) {
        size_t pick = 0;
        for (size_t k = 0; k < left.size(); k++) {
            bool apart = true;
            for (size_t back = 1; back < (size_t)slots && back <= order.size() && apart; back++)
                apart = !region_overlaps(guess[(size_t)order[order.size() - back]].reach,
                                         guess[(size_t)left[k]].reach);
            if (apart) {
                pick = k;
                break;
            }
        }
        order.push_back(left[pick]);
        left.erase(left.begin() + (ptrdiff_t)pick);
    }
    return order;
}

// The panel widget `name` of `hui`, found without the toolkit's not-found message.
HUI_widget *panel_widget(const char *name)
{
    if (!hui)
        return nullptr;
    for (int i = 0; i < hui->n_widgets; i++)
        if (hui->widgets[i] && hui->widgets[i]->name == name)
            return hui->widgets[i];
    return nullptr;
}

// The path list in list order: the lines of "Path names"; without that list, the document's
// path names sorted as the list keeps them.
std::vector<std::string> path_list(void)
{
    std::vector<std::string> names;
    if (HUI_widget *w = panel_widget("Path names")) {
        // The list keeps its lines in its text, one per line.
        int n = HUI_scrolling_list_length(hui, "Path names");
        size_t a = 0;
        for (int i = 0; i < n && a <= w->text.size(); i++) {
            size_t b = w->text.find('\n', a);
            if (b == std::string::npos)
                b = w->text.size();
            names.push_back(w->text.substr(a, b - a));
            a = b + 1;
        }
        return names;
    }
    for (MP_path *p = MP_path_next(head, nullptr); p; p = MP_path_next(head, p)) {
        const char *rec = MP_path_name(p);
        const char *dot = rec ? std::strchr(rec, '.') : nullptr;
        if (!dot)
            continue;
        names.emplace_back(rec, (size_t)(dot - rec));
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

float pref(const char *name)
{
    return preferences ? const_or(preferences, name, 0.0f) : 0.0f;
}

} // namespace

void roto_set_direct_draw(bool on)
{
    direct_draw = on;
}

std::vector<float> roto_sample_instants(int frame)
{
    std::vector<float> t;
    if ((int)pref("Motion blur") != 0) {
        float T = pref("Exposure time");
        int n = (int)pref("Number of samples");
        if (n > 1) {
            for (int k = 0; k < n; k++)
                t.push_back((float)frame - T / 2.0f + (float)k * T / (float)(n - 1));
            return t;
        }
    }
    t.push_back((float)frame);
    return t;
}

namespace
{

// The workers, kept from frame to frame (main thread only): their buffers, tens of megabytes at
// film resolution, are then not allocated and faulted in again for every frame. The first
// `slots` of the result are ready for a frame of `npixels`.
std::vector<std::unique_ptr<Worker>> &worker_cache(size_t slots, size_t npixels)
{
    static std::vector<std::unique_ptr<Worker>> cache;
    // The workers own the buffers of the frame's size; a frame of another size starts afresh.
    if (!cache.empty() && cache[0]->npixels != npixels)
        cache.clear();
    while (cache.size() < slots)
        cache.push_back(std::make_unique<Worker>(npixels));
    return cache;
}

// A path of the frame, judged valid at the whole frame, with the pass it belongs to.
struct Job {
    std::string name;
    int interior;
};

// The matte of one instant into M: the shapes (one per job, none for a path with no shape) in
// list order, pass 0 then pass 1, on one worker. Each shape is released once outlined.
// M must be all 0 on entry. Returns a region outside which M stays 0: the union of the normal
// paths' regions (a cut-out only lowers values); with `regions`, those regions themselves.
ROTO_region instant_matte(Worker *wk, const Frame &fr, const std::vector<Job> &jobs,
                          const std::vector<MP_path *> &shapes, uint8_t *M,
                          std::vector<ROTO_region> *regions = nullptr)
{
    ROTO_region nonzero = empty_region;
    for (int pass = 0; pass < 2; pass++)
        for (size_t j = 0; j < jobs.size(); j++)
            if (jobs[j].interior == pass) {
                if (pass == 0) {
                    const ROTO_region r = render_shape(wk, fr, shapes[j], M);
                    nonzero = roto_region_union(nonzero, r);
                    if (regions && !roto_region_empty(r))
                        regions->push_back(r);
                    continue;
                }
                ROTO_region r = render_shape(wk, fr, shapes[j]);
                combine(M, fr.width, wk->win, r, pass);
                clear_window(wk->win, r);
            }
    return nonzero;
}

// The matte of one instant with its paths rendered on several workers, giving the bytes of one
// worker. M must be all 0 on entry. With `finish`, every band of M is finished (see BandFn) once
// final, in the same loop as the paths. Each shape is released once outlined.
void instant_matte_parallel(std::vector<std::unique_ptr<Worker>> &workers, int slots,
                            const Frame &fr, const std::vector<Job> &jobs,
                            const std::vector<MP_path *> &shapes, uint8_t *M, const BandFn *finish)
{
    // The interior paths' pixels, per job: the rows of its region, (col1 - col0 + 1) bytes each.
    // Kept from frame to frame (main thread only), like the workers: they keep their memory, so
    // a frame does not fault in megabytes of fresh pages on one thread.
    static std::vector<std::vector<uint8_t>> pieces;
    if (pieces.size() < jobs.size())
        pieces.resize(jobs.size());
    const int njobs = (int)jobs.size();
    const std::vector<int> order = path_order(fr, shapes, slots);
    // A normal path is added straight into M when no other thread is drawing into M over any
    // pixel it reaches: each thread claims the region of the path it draws into M, and claims
    // never overlap, so no byte is written by two threads at once. A path whose region overlaps
    // another thread's claim is added into the worker's own sum instead (its M, all 0 between
    // uses); the interior paths are copied aside. No thread ever waits for another to draw.
    //
    // The same loop then goes over M in bands of rows. A band takes the sums of the paths that
    // could not be drawn into M (saturating adds: in any order, min(255, the sum)), then cuts
    // the interior paths out in list order, as on one worker, and is finished. It can be done
    // as soon as every path has told its region (`told`; the threads still outlining their last
    // path, a short wait) and no path still being drawn reaches its rows (`busy`). Each band item
    // takes the first band left that can be done; when every band left is reached by a path
    // still being drawn, it waits for that path (the band items come after every path item, so
    // a thread that waits has nothing else to do).
    const RowBands rb = row_bands(fr);
    std::vector<ROTO_region> claims((size_t)slots, empty_region);
    std::vector<ROTO_region> busy((size_t)slots, empty_region);
    std::vector<ROTO_region> added((size_t)slots, empty_region); // the sums' nonzero regions
    std::vector<ROTO_region> cut((size_t)njobs, empty_region);   // the drawn interior pieces
    std::vector<char> taken((size_t)rb.count, 0);                // the bands taken by an item
    std::mutex mu; // guards all of the above, and `pieces` once told in `cut`
    std::atomic<int> told{0};
    const bool direct = direct_draw;
    for (int s = 0; s < slots; s++)
        zeroed(workers[(size_t)s]->M, fr.npixels);

    // Band b of M made final (the sums and pieces are complete over its rows), and finished.
    // `sums` and `pieces_r` are what `added` and `cut` held when the band was found ready.
    auto do_band = [&](int b, const std::vector<ROTO_region> &sums,
                       const std::vector<ROTO_region> &pieces_r) {
        for (int s = 0; s < slots; s++) {
            const ROTO_region r = clip_rows(sums[(size_t)s], rb.first(b), rb.last(b));
            if (roto_region_empty(r))
                continue;
            const ROTO_window S = frame_window(workers[(size_t)s]->M.data(), fr);
            combine(M, fr.width, S, r, 0);
            clear_window(S, r);
        }
        for (size_t j = 0; j < jobs.size(); j++) {
            const ROTO_region &pr = pieces_r[j];
            const ROTO_region r = clip_rows(pr, rb.first(b), rb.last(b));
            if (!roto_region_empty(r))
                combine(M, fr.width, roto_window_over(pieces[j].data(), pr), r, 1);
        }
        if (finish)
            finish_band(*finish, fr, rb, b);
    };
    roto_parallel_for(njobs + rb.count, slots, [&](int i, int slot) {
        if (i >= njobs) {
            roto_spin_until([&] { return told.load(std::memory_order_acquire) == njobs; });
            int b = -1;
            std::vector<ROTO_region> sums, pieces_r;
            roto_spin_until([&] {
                std::lock_guard<std::mutex> lock(mu);
                for (int k = 0; k < rb.count && b < 0; k++) {
                    if (taken[(size_t)k])
                        continue;
                    bool reached = false;
                    for (const ROTO_region &r : busy)
                        reached =
                            reached || !roto_region_empty(clip_rows(r, rb.first(k), rb.last(k)));
                    if (!reached)
                        b = k;
                }
                if (b < 0)
                    return false;
                taken[(size_t)b] = 1;
                sums = added;
                pieces_r = cut;
                return true;
            });
            do_band(b, sums, pieces_r);
            return;
        }
        size_t j = (size_t)order[(size_t)i];
        Worker *wk = workers[(size_t)slot].get();
        const Outlined o = outline_and_release(wk, fr, shapes[j]);
        bool mine = direct && !jobs[j].interior;
        {
            std::lock_guard<std::mutex> lock(mu);
            for (int s = 0; s < slots && mine; s++)
                mine = s == slot || !region_overlaps(claims[(size_t)s], o.reach);
            if (mine)
                claims[(size_t)slot] = o.reach;
            busy[(size_t)slot] = o.reach;
            told.fetch_add(1, std::memory_order_release);
        }
        ROTO_region sum_r = empty_region, piece_r = empty_region;
        if (jobs[j].interior) {
            std::vector<uint8_t> &pc = pieces[j];
            piece_r = draw_shape(wk, fr, o);
            if (!roto_region_empty(piece_r)) {
                size_t w = (size_t)(piece_r.col1 - piece_r.col0 + 1);
                pc.resize(w * (size_t)(piece_r.row1 - piece_r.row0 + 1));
                for (int row = piece_r.row0; row <= piece_r.row1; row++)
                    std::memcpy(pc.data() + (size_t)(row - piece_r.row0) * w,
                                roto_window_at(wk->win, row, piece_r.col0), w);
                clear_window(wk->win, piece_r);
            }
        } else if (mine) {
            draw_shape(wk, fr, o, M);
        } else {
            sum_r = draw_shape(wk, fr, o, wk->M.data());
        }
        std::lock_guard<std::mutex> lock(mu);
        claims[(size_t)slot] = busy[(size_t)slot] = empty_region;
        added[(size_t)slot] = roto_region_union(added[(size_t)slot], sum_r);
        cut[j] = piece_r;
    });
}

// a[i] += m[i] and m[i] = 0 for n values (a vectorised loop).
template <typename A> void add_and_clear(A *__restrict a, uint8_t *__restrict m, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        a[i] = (A)(a[i] + m[i]);
        m[i] = 0;
    }
}

// The mean of the instants' mattes into M, the instants shared out among the workers. One
// accumulator per slot (the member `acc` of the worker): integer sums, so adding them in any
// order gives the same bytes. A worker's M and accumulator are all 0 between uses, so an instant
// costs its paths' regions, not the whole frame. With `finish`, each band of M is finished as
// soon as its mean is taken. The calling thread first runs `read`, which makes `jobs` and the
// shapes instant by instant (`ready` counts the instants made), while the others start on the
// instants made so far.
template <typename A>
void motion_blur_mean(std::vector<std::unique_ptr<Worker>> &workers, int slots, const Frame &fr,
                      const std::vector<Job> &jobs,
                      const std::vector<std::vector<MP_path *>> &shapes, uint8_t *M,
                      std::vector<A> Worker::*acc, const BandFn *finish,
                      const std::function<void()> &read, const std::atomic<size_t> &ready)
{
    for (int s = 0; s < slots; s++) {
        Worker *wk = workers[(size_t)s].get();
        zeroed(wk->M, fr.npixels);
        zeroed(wk->*acc, fr.npixels);
    }
    roto_parallel_for_own((int)shapes.size(), slots, read, [&](int k, int slot) {
        roto_spin_until([&] { return ready.load(std::memory_order_acquire) > (size_t)k; });
        Worker *wk = workers[(size_t)slot].get();
        uint8_t *m = wk->M.data();
        std::vector<ROTO_region> regions;
        ROTO_region r = instant_matte(wk, fr, jobs, shapes[(size_t)k], m, &regions);
        if (roto_region_empty(r))
            return;
        // The instant added, and its matte cleared, in one pass over the paths' regions: in each
        // row, the union of the column spans of the regions that cross it, each pixel once.
        std::vector<std::pair<int, int>> spans;
        for (int row = r.row0; row <= r.row1; row++) {
            A *a = (wk->*acc).data() + (size_t)row * fr.width;
            uint8_t *mr = m + (size_t)row * fr.width;
            auto add = [&](int c0, int c1) {
                add_and_clear(a + c0, mr + c0, (size_t)(c1 - c0 + 1));
            };
            spans.clear();
            for (const ROTO_region &g : regions)
                if (g.row0 <= row && row <= g.row1)
                    spans.emplace_back(g.col0, g.col1);
            if (spans.empty())
                continue;
            std::sort(spans.begin(), spans.end());
            int c0 = spans[0].first, c1 = spans[0].second;
            for (size_t q = 1; q < spans.size(); q++) {
                if (spans[q].first <= c1 + 1) {
                    c1 = std::max(c1, spans[q].second);
                } else {
                    add(c0, c1);
                    c0 = spans[q].first, c1 = spans[q].second;
                }
            }
            add(c0, c1);
        }
    });
    // The sums and the mean, over bands of pixels shared out among the workers; the accumulators
    // are cleared as they are read.
    const double n = (double)shapes.size();
    const RowBands rb = row_bands(fr);
    roto_parallel_for(rb.count, slots, [&](int b, int) {
        const size_t i0 = (size_t)rb.first(b) * (size_t)fr.width;
        const size_t i1 = (size_t)(rb.last(b) + 1) * (size_t)fr.width;
        A *__restrict sum = (workers[0].get()->*acc).data();
        for (int s = 1; s < slots; s++) {
            A *__restrict other = (workers[(size_t)s].get()->*acc).data();
            for (size_t i = i0; i < i1; i++) {
                sum[i] = (A)(sum[i] + other[i]);
                other[i] = 0;
            }
        }
        // The quotient in double precision is the integer one: a sum of 32 bits and its divisor
        // are exact there, and the quotient lies 1 / n or more from the next integer, far more
        // than the rounding of 53 bits. Unlike an integer division by a divisor known only now,
        // the loop vectorises.
        for (size_t i = i0; i < i1; i++) {
            M[i] = (uint8_t)(uint32_t)((double)sum[i] / n);
            sum[i] = 0;
        }
        if (finish)
            finish_band(*finish, fr, rb, b);
    });
}

} // namespace

namespace
{

// The frame matte into M (ras->npixels values): every value is written. With `finish`, every
// band of the frame (row_bands) is finished once its values are final, before the return. False,
// with M untouched and nothing finished, without a frame raster or document.
bool frame_matte_into(uint8_t *M, const BandFn *finish)
{
    if (!ras || !head || ras->npixels <= 0)
        return false;
    const Frame fr = frame_of_ras();
    int frame = mp_current_frame();
    const std::vector<float> instants = roto_sample_instants(frame);

    // The paths of the frame, and every shape of every instant, are made here, on the main
    // thread: the document is not to be read by the workers. The workers only read the shapes,
    // and release each as they outline it (outline_and_release): every shape of every instant
    // is rendered exactly once (a job is in pass 0 or 1), so none is left when they are done.
    // With motion blur, the instants whose shapes are made are rendered meanwhile (`ready`).
    std::vector<Job> jobs;
    std::vector<std::vector<MP_path *>> shapes(instants.size());
    std::atomic<size_t> ready{0};
    const std::function<void()> read_document = [&] {
        // A path whose "interior" is neither 0 nor 1 (only a file written elsewhere holds one)
        // belongs to neither pass, and is left out on any number of threads.
        for (const std::string &name : path_list())
            if (mp_is_valid(name.c_str(), frame) != DOC_INVALID) {
                const int interior = mp_interior(name.c_str());
                if (interior == 0 || interior == 1)
                    jobs.push_back(Job{name, interior});
            }
        for (size_t k = 0; k < instants.size(); k++) {
            for (const Job &j : jobs)
                shapes[k].push_back(shape_at(j.name.c_str(), frame, instants[k]));
            ready.store(k + 1, std::memory_order_release);
        }
    };
    if (instants.size() == 1) {
        // The paths are added into M, cleared first: in bands on the other threads while this
        // one reads the document.
        const size_t band = 1 << 18;
        roto_parallel_for_own((int)((fr.npixels + band - 1) / band), roto_threads(), read_document,
                              [&](int b, int) {
                                  size_t i0 = (size_t)b * band;
                                  std::memset(M + i0, 0, std::min(band, fr.npixels - i0));
                              });
    }

    // Each slot's worker (fill context, blur buffers, path matte) is made before any thread runs.
    size_t work = instants.size() > 1 ? instants.size() : jobs.size();
    int slots = (int)std::min<size_t>((size_t)roto_threads(), std::max<size_t>(work, 1));
    std::vector<std::unique_ptr<Worker>> &workers = worker_cache((size_t)slots, fr.npixels);

    if (instants.size() == 1 && slots > 1) {
        instant_matte_parallel(workers, slots, fr, jobs, shapes[0], M, finish);
    } else if (instants.size() == 1) {
        instant_matte(workers[0].get(), fr, jobs, shapes[0], M);
        if (finish)
            finish_all(*finish, fr);
    } else {
        // 16-bit sums while they cannot overflow (up to 257 samples), which halves the memory
        // the accumulators take and cross; 32 bits beyond.
        if (instants.size() <= 257)
            motion_blur_mean(workers, slots, fr, jobs, shapes, M, &Worker::acc16, finish,
                             read_document, ready);
        else
            motion_blur_mean(workers, slots, fr, jobs, shapes, M, &Worker::acc32, finish,
                             read_document, ready);
    }
    return true;
}

} // namespace

const std::vector<uint8_t> &roto_frame_matte(void)
{
    // Kept from frame to frame (main thread only): every value is written, and a fresh buffer
    // would cost a frame's worth of page faults, which no thread shares.
    static std::vector<uint8_t> M;
    M.resize(ras && ras->npixels > 0 ? (size_t)ras->npixels : 0);
    if (!frame_matte_into(M.data(), nullptr))
        M.clear();
    return M;
}

namespace
{

// The band worker for this processor, chosen once.
template <typename T> void blend_band(const blend_job<T> &job)
{
#if defined(ROTO_BLEND_AVX2)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) {
        blend_band_avx2(job);
        return;
    }
#endif
    blend_band_generic(job);
}

// The composite over the background by a matte, made ready on the main thread (the background
// read, the planes found) before any band of it is applied on the threads, which are handed
// these plain buffers only.
struct Composite {
    const uint8_t *M = nullptr; // the matte, over the whole frame
    bool deep = false;          // 16 bits
    RAS *bg = nullptr;          // the background image (owned), or none
    uint8_t *p8[4] = {};        // the frame's planes at its depth
    uint16_t *p16[4] = {};
    uint8_t *bg8[3] = {}; // the background's colour planes: none for the flat value
    uint16_t *bg16[3] = {};
    uint8_t value8 = 0; // the flat background
    uint16_t value16 = 0;
};

// The composite over the frame by M, its background read (main thread).
Composite composite_begin(const uint8_t *M, int gtype)
{
    Composite c;
    c.M = M;
    c.deep = ras->bpp == 2;
    int kind = (int)pref("bg_type");
    if (generating && gtype != GEN_OVER_BACKGROUND)
        kind = 4;
    if (kind == 0 || kind == 1) {
        c.bg = ras_read_bg();
        if (!c.bg)
            kind = 4;
        else if (c.deep)
            RAS_8to16(c.bg);
    }
    c.value8 = kind == 2 ? 255 : kind == 3 ? 128 : 0;
    c.value16 = kind == 2 ? 65535 : kind == 3 ? 16384 : 0;
    // A background without colour planes is black (the flat value is 0 for an image).
    const bool colour = c.bg && (c.deep ? c.bg->plane16[0] != nullptr : c.bg->plane8[0] != nullptr);
    for (int k = 0; k < 4; k++) {
        c.p8[k] = c.deep ? nullptr : ras->plane8[k];
        c.p16[k] = c.deep ? ras->plane16[k] : nullptr;
        if (k < 3 && colour) {
            c.bg8[k] = c.deep ? nullptr : c.bg->plane8[k];
            c.bg16[k] = c.deep ? c.bg->plane16[k] : nullptr;
        }
    }
    return c;
}

// The composite of the frame's pixels i0 .. i0 + n - 1: each pixel blended from the background
// towards the image by M, and the frame's alpha plane set to M as well unless it already is M.
// Any thread; each pixel depends on its own values only.
template <typename T>
void composite_pixels(const uint8_t *M, T *const planes[4], T *const bg[3], T value, int shift,
                      size_t i0, size_t n)
{
    blend_job<T> job;
    for (int k = 0; k < 3; k++) {
        job.rgb[k] = planes[k] ? planes[k] + i0 : nullptr;
        job.bg[k] = bg[k] ? bg[k] + i0 : nullptr;
    }
    T *alpha = planes[3];
    job.alpha = alpha && (const void *)alpha != (const void *)M ? alpha + i0 : nullptr;
    job.bg_value = value;
    job.M = M + i0;
    job.n = n;
    job.shift = shift;
    blend_band(job);
}

void composite_band(const Composite &c, size_t i0, size_t n)
{
    if (c.deep)
        composite_pixels<uint16_t>(c.M, c.p16, c.bg16, c.value16, 8, i0, n);
    else
        composite_pixels<uint8_t>(c.M, c.p8, c.bg8, c.value8, 0, i0, n);
}

void composite_end(Composite &c)
{
    RAS_destroy(c.bg);
    c.bg = nullptr;
}

} // namespace

namespace
{

// The matte M (n values) as a 16-bit plane: full (65280) where M is 255.
void matte16(uint16_t *plane, const uint8_t *M, size_t n)
{
    for (size_t i = 0; i < n; i++)
        plane[i] = (uint16_t)(M[i] << 8);
}

// The composite over the background of the whole frame by the matte M, in bands shared out
// among the matte threads.
void composite_frame(const uint8_t *M, int gtype)
{
    Composite c = composite_begin(M, gtype);
    finish_all([&](size_t i0, size_t n) { composite_band(c, i0, n); }, frame_of_ras());
    composite_end(c);
}

} // namespace

void view_roto(void)
{
    if (!ras || !head || ras->npixels <= 0)
        return;
    const size_t n = (size_t)ras->npixels;
    const bool deep = ras->bpp == 2;
    const int gtype = (int)pref("generate_type");
    const bool alpha_only = generating && batch_flag && gtype == GEN_ALPHA_ONLY;
    int show = 0;
    if (!generating) {
        HUI_widget *w = panel_widget("show");
        show = w ? HUI_get_widget_int(w) : 0;
    }

    // Where the matte becomes an 8-bit frame's alpha plane as it is (alpha only, or the
    // composite), it is made in that plane: no copy of a plane per frame. The composite of a
    // band then follows as soon as the band's matte is final, on the same threads.
    if (!deep && (alpha_only || (show == 0 && ras->plane8[3]))) {
        if (!ras->plane8[3])
            RAS_add_alpha(ras, 1);
        if (alpha_only) {
            frame_matte_into(ras->plane8[3], nullptr);
            return;
        }
        Composite c = composite_begin(ras->plane8[3], gtype);
        const BandFn composite = [&](size_t i0, size_t len) { composite_band(c, i0, len); };
        frame_matte_into(ras->plane8[3], &composite);
        composite_end(c);
        return;
    }

    const std::vector<uint8_t> &M = roto_frame_matte();
    if (M.size() != n)
        return;
    if (alpha_only) { // 16 bits
        if (!ras->plane16[3])
            RAS_add_alpha(ras, 1);
        matte16(ras->plane16[3], M.data(), n);
        return;
    }
    if (show == 1) { // Matte
        for (int c : {0, 1, 2, 3}) {
            if (deep && ras->plane16[c])
                matte16(ras->plane16[c], M.data(), n);
            else if (!deep && ras->plane8[c])
                std::memcpy(ras->plane8[c], M.data(), n);
        }
        return;
    }
    if (show != 0)
        return; // Image mode shows the frame as read
    composite_frame(M.data(), gtype);
}
