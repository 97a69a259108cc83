// The frame matte: every path valid at the frame rendered by workers (outlined, filled, blurred
// into a path matte held over the path's region), combined in list order (pass 0 adds the normal
// paths, pass 1 cuts the interior paths out), and with motion blur the mattes of the instants
// averaged.
//
//   1. workers          what one path render needs of its own: fill context, blur buffers, P
//   2. one path         outlined, released, drawn into P or straight into a sum
//   3. path order       the order in which threads take the paths (only the speed depends on it)
//   4. one instant      on one worker, or its paths on several (InstantBoard)
//   5. motion blur      the instants shared out, summed in integers, averaged
//   6. the frame        the document read on the main thread, the workers fed
//
// Each path is rendered by a worker that owns its fill context, blur buffers, P and sum; a normal
// path is added into the shared M only over a region no other worker is drawing over at the time
// (a claim), else into the worker's own sum. The mattes are combined in list order (the
// saturating adds of normal paths in any order give the same bytes). Rendering the paths (and the
// instants) of a frame on several workers therefore gives the same bytes as one worker. The
// workers are handed plain buffers; only the main thread reads the document, the panel or the
// globals.
#include "render_int.h"

#include "blur.h"
#include "document.h"
#include "pool.h"

#include <cmath>
#include <memory>
#include <string>
#include <thread>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <utility>

namespace roto_render
{

Frame frame_of_window(const RAS_window &w)
{
    const int width = w.right - w.left + 1, height = w.top - w.bottom + 1;
    if (width <= 0 || height <= 0)
        return Frame{w.left, w.bottom, 0, 0, 0};
    return Frame{w.left, w.bottom, width, height, (size_t)width * (size_t)height};
}

// Calls fn on every band of a final matte, the bands shared out among the matte threads.
void finish_all(ROTO_renderer *r, const BandFn &fn, const Frame &fr)
{
    const RowBands rb = row_bands(fr);
    roto_parallel_for(renderer_pool(r), rb.count, renderer_slots(r),
                      [&](int b, int) { finish_band(fn, fr, rb, b); });
}

// The board of an instant's threads (render_int.h).

InstantBoard::InstantBoard(int slots, int njobs, const RowBands &bands, bool direct)
    : rb(bands), njobs(njobs), direct(direct), claims((size_t)slots, empty_region),
      busy((size_t)slots, empty_region), added((size_t)slots, empty_region),
      cut((size_t)njobs, empty_region), taken((size_t)bands.count, 0)
{
}

bool InstantBoard::begin_path(int slot, const ROTO_region &reach, bool interior)
{
    std::lock_guard<std::mutex> lock(mu);
    bool mine = direct && !interior;
    for (size_t s = 0; s < claims.size() && mine; s++)
        mine = (int)s == slot || !region_overlaps(claims[s], reach);
    if (mine)
        claims[(size_t)slot] = reach;
    busy[(size_t)slot] = reach;
    told.fetch_add(1, std::memory_order_release);
    return mine;
}

void InstantBoard::end_path(int slot, size_t j, const ROTO_region &sum_r,
                            const ROTO_region &piece_r)
{
    std::lock_guard<std::mutex> lock(mu);
    claims[(size_t)slot] = busy[(size_t)slot] = empty_region;
    added[(size_t)slot] = roto_region_union(added[(size_t)slot], sum_r);
    cut[j] = piece_r;
}

bool InstantBoard::try_take_band(int *band, std::vector<ROTO_region> *sums,
                                 std::vector<ROTO_region> *pieces)
{
    if (told.load(std::memory_order_acquire) != njobs)
        return false;
    std::lock_guard<std::mutex> lock(mu);
    for (int k = 0; k < rb.count; k++) {
        if (taken[(size_t)k])
            continue;
        bool reached = false;
        for (const ROTO_region &r : busy)
            reached = reached || !roto_region_empty(clip_rows(r, rb.first(k), rb.last(k)));
        if (reached)
            continue;
        taken[(size_t)k] = 1;
        *band = k;
        *sums = added;
        *pieces = cut;
        return true;
    }
    return false;
}

int InstantBoard::take_band(std::vector<ROTO_region> *sums, std::vector<ROTO_region> *pieces)
{
    int b = -1;
    roto_spin_until([&] { return try_take_band(&b, sums, pieces); });
    return b;
}

namespace
{

// ---- 1. workers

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

// ---- 2. one path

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
    o.blur = doc_const_or(shape, "blur", 0.0f);
    o.blurred = o.blur > 0.001f;
    if (o.blurred) {
        o.flag = (int)doc_const_or(shape, "blur_flag", (float)ROTO_BLUR_MID);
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
    // P is all 0: the fill need only add what it covers (the same bytes as writing it).
    const ROTO_region f = roto_ctx_fill_window_add(wk->fill, wk->win);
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

// ---- 3. path order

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
    const float blur = doc_const_or(shape, "blur", 0.0f);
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
                                                     (int)doc_const_or(shape, "blur_flag", 1.0f)));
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

} // namespace

} // namespace roto_render

using namespace roto_render;

// What a renderer keeps from frame to frame: the workers, whose buffers (tens of megabytes at
// film resolution) are then not allocated and faulted in again for every frame; the interior
// paths' pixels of the paths-in-parallel loop, for the same reason; the frame matte of
// roto_frame_matte; and its threads. One thread renders with it at a time.
struct ROTO_renderer {
    std::vector<std::unique_ptr<Worker>> workers;
    // Per job: the rows of an interior path's region, (col1 - col0 + 1) bytes each.
    std::vector<std::vector<uint8_t>> pieces;
    std::vector<uint8_t> M;
    bool direct_draw = true; // see roto_set_direct_draw
    int threads = 0;         // 0: every core
    ROTO_pool *pool = nullptr;
    ~ROTO_renderer() { roto_pool_destroy(pool); }
};

namespace roto_render
{

ROTO_pool *renderer_pool(ROTO_renderer *r)
{
    if (!r->pool)
        r->pool = roto_pool_new();
    return r->pool;
}

int renderer_slots(const ROTO_renderer *r)
{
    if (r->threads > 0)
        return r->threads;
    unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? (int)cores : 1;
}

std::vector<uint8_t> &renderer_matte_buffer(ROTO_renderer *r)
{
    return r->M;
}

namespace
{

// The first `slots` workers, ready for a frame of `npixels`.
std::vector<std::unique_ptr<Worker>> &worker_cache(ROTO_renderer *r, size_t slots, size_t npixels)
{
    std::vector<std::unique_ptr<Worker>> &workers = r->workers;
    // The workers own the buffers of the frame's size; a frame of another size starts afresh.
    if (!workers.empty() && workers[0]->npixels != npixels)
        workers.clear();
    while (workers.size() < slots)
        workers.push_back(std::make_unique<Worker>(npixels));
    return workers;
}

// ---- 4. one instant

// A path of the frame, judged valid at the whole frame, with the pass it belongs to.
struct Job {
    std::string name;
    int interior;
};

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
//
// The paths are drawn first (one item each, in path_order), into M or the worker's own sum as the
// board allows (see InstantBoard); the interior paths are copied aside. The same loop then goes
// over M in bands of rows (one item each, after every path item, so a thread that waits for a
// band has nothing else to do): a band takes the sums of the paths that could not be drawn into
// M (saturating adds: in any order, min(255, the sum)), then cuts the interior paths out in list
// order, as on one worker, and is finished. No thread ever waits for another to draw.
class InstantJob
{
  public:
    InstantJob(ROTO_renderer *r, int slots, const Frame &fr, const std::vector<Job> &jobs,
               const std::vector<MP_path *> &shapes, uint8_t *M, const BandFn *finish)
        : workers(r->workers), kept(r->pieces), slots(slots), fr(fr), jobs(jobs), shapes(shapes),
          M(M), finish(finish), rb(row_bands(fr)), order(path_order(fr, shapes, slots)),
          board(slots, (int)jobs.size(), rb, r->direct_draw)
    {
        if (kept.size() < jobs.size())
            kept.resize(jobs.size());
        for (int s = 0; s < slots; s++)
            zeroed(workers[(size_t)s]->M, fr.npixels);
    }

    int items(void) const { return (int)jobs.size() + rb.count; }

    // Item i on the thread in `slot`: a path, or a band once every path is taken.
    void run(int i, int slot)
    {
        if (i < (int)jobs.size())
            draw_path((size_t)order[(size_t)i], slot);
        else
            finish_next_band();
    }

  private:
    void draw_path(size_t j, int slot)
    {
        Worker *wk = workers[(size_t)slot].get();
        const Outlined o = outline_and_release(wk, fr, shapes[j]);
        const bool mine = board.begin_path(slot, o.reach, jobs[j].interior != 0);
        ROTO_region sum_r = empty_region, piece_r = empty_region;
        if (jobs[j].interior) {
            std::vector<uint8_t> &pc = kept[j];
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
        board.end_path(slot, j, sum_r, piece_r);
    }

    // Band b of M made final (the sums and pieces are complete over its rows), and finished.
    // `sums` and `pieces` are what the board held when the band was taken.
    void finish_next_band(void)
    {
        std::vector<ROTO_region> sums, pieces;
        const int b = board.take_band(&sums, &pieces);
        for (int s = 0; s < slots; s++) {
            const ROTO_region r = clip_rows(sums[(size_t)s], rb.first(b), rb.last(b));
            if (roto_region_empty(r))
                continue;
            const ROTO_window S = frame_window(workers[(size_t)s]->M.data(), fr);
            combine(M, fr.width, S, r, 0);
            clear_window(S, r);
        }
        for (size_t j = 0; j < jobs.size(); j++) {
            const ROTO_region &pr = pieces[j];
            const ROTO_region r = clip_rows(pr, rb.first(b), rb.last(b));
            if (!roto_region_empty(r))
                combine(M, fr.width, roto_window_over(kept[j].data(), pr), r, 1);
        }
        if (finish)
            finish_band(*finish, fr, rb, b);
    }

    std::vector<std::unique_ptr<Worker>> &workers;
    std::vector<std::vector<uint8_t>> &kept; // the interior paths' pixels, per job
    const int slots;
    const Frame &fr;
    const std::vector<Job> &jobs;
    const std::vector<MP_path *> &shapes;
    uint8_t *const M;
    const BandFn *const finish;
    const RowBands rb;
    const std::vector<int> order;
    InstantBoard board;
};

void instant_matte_parallel(ROTO_renderer *r, int slots, const Frame &fr,
                            const std::vector<Job> &jobs, const std::vector<MP_path *> &shapes,
                            uint8_t *M, const BandFn *finish)
{
    InstantJob job(r, slots, fr, jobs, shapes, M, finish);
    roto_parallel_for(renderer_pool(r), job.items(), slots,
                      [&](int i, int slot) { job.run(i, slot); });
}

// ---- 5. motion blur

#if defined(__x86_64__)
// add_and_clear of 16-bit sums with AVX-512, 32 values a step, where stretches of 32 values
// all 0 in m (outside the shapes, most of the regions' margins) are passed over: the sums there
// are neither read nor written, nor is m. The test is one instruction and the stretches come in
// long runs, so it costs less than the memory it saves.
__attribute__((target("avx512f,avx512bw,avx512vl"))) void
add_and_clear16_avx512(uint16_t *__restrict a, uint8_t *__restrict m, size_t n)
{
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i v = _mm256_loadu_si256((const __m256i *)(m + i));
        if (_mm256_testz_si256(v, v))
            continue;
        _mm512_storeu_si512(a + i,
                            _mm512_add_epi16(_mm512_loadu_si512(a + i), _mm512_cvtepu8_epi16(v)));
        _mm256_storeu_si256((__m256i *)(m + i), _mm256_setzero_si256());
    }
    for (; i < n; i++) {
        a[i] = (uint16_t)(a[i] + m[i]);
        m[i] = 0;
    }
}
#endif

// a[i] += m[i] and m[i] = 0 for n values (a vectorised loop).
template <typename A> void add_and_clear(A *__restrict a, uint8_t *__restrict m, size_t n)
{
#if defined(__x86_64__)
    if constexpr (sizeof(A) == 2) {
        static const bool avx512 = __builtin_cpu_supports("avx512f") &&
                                   __builtin_cpu_supports("avx512bw") &&
                                   __builtin_cpu_supports("avx512vl");
        if (avx512) {
            add_and_clear16_avx512(a, m, n);
            return;
        }
    }
#endif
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
void motion_blur_mean(ROTO_renderer *rd, int slots, const Frame &fr, const std::vector<Job> &jobs,
                      const std::vector<std::vector<MP_path *>> &shapes, uint8_t *M,
                      std::vector<A> Worker::*acc, const BandFn *finish,
                      const std::function<void()> &read, const std::atomic<size_t> &ready)
{
    std::vector<std::unique_ptr<Worker>> &workers = rd->workers;
    for (int s = 0; s < slots; s++) {
        Worker *wk = workers[(size_t)s].get();
        zeroed(wk->M, fr.npixels);
        zeroed(wk->*acc, fr.npixels);
    }
    roto_parallel_for_own(renderer_pool(rd), (int)shapes.size(), slots, read, [&](int k, int slot) {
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
    roto_parallel_for(renderer_pool(rd), rb.count, slots, [&](int b, int) {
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
        // The integer quotient of each sum by n, in a loop that vectorises (an integer division
        // by a divisor known only now does not): with 16-bit sums by sample_mean16; beyond, in
        // double precision: a sum of 32 bits and its divisor are exact there, and the quotient
        // lies 1 / n or more from the next integer, far more than the rounding of 53 bits.
        if constexpr (sizeof(A) == 2) {
            const float r = 1.0f / (float)n;
            for (size_t i = i0; i < i1; i++) {
                M[i] = sample_mean16(sum[i], r);
                sum[i] = 0;
            }
        } else {
            for (size_t i = i0; i < i1; i++) {
                M[i] = (uint8_t)(uint32_t)((double)sum[i] / n);
                sum[i] = 0;
            }
        }
        if (finish)
            finish_band(*finish, fr, rb, b);
    });
}

} // namespace

// ---- 6. the frame

bool frame_matte_into(ROTO_renderer *rd, const ROTO_doc *doc, const ROTO_frame &f, const Frame &fr,
                      uint8_t *M, const BandFn *finish)
{
    if (!rd || !doc || !doc->mp || fr.npixels == 0)
        return false;
    const int frame = f.frame;
    const std::vector<float> instants =
        f.motion_blur ? roto_doc_instants(doc, frame) : std::vector<float>{(float)frame};

    // The paths of the frame, and every shape of every instant, are made here, on the calling
    // thread: the document is not to be read by the workers. The workers only read the shapes,
    // and release each as they outline it (outline_and_release): every shape of every instant
    // is rendered exactly once (a job is in pass 0 or 1), so none is left when they are done.
    // With motion blur, the instants whose shapes are made are rendered meanwhile (`ready`).
    std::vector<Job> jobs;
    std::vector<std::vector<MP_path *>> shapes(instants.size());
    std::atomic<size_t> ready{0};
    const std::function<void()> read_document = [&] {
        const std::vector<std::string> own =
            f.paths ? std::vector<std::string>{} : doc_path_names(doc);
        // A path whose "interior" is neither 0 nor 1 (only a file written elsewhere holds one)
        // belongs to neither pass, and is left out on any number of threads.
        for (const std::string &name : f.paths ? *f.paths : own)
            if (doc_is_valid(doc, name.c_str(), frame) != DOC_INVALID) {
                const int interior = doc_interior(doc, name.c_str());
                if (interior == 0 || interior == 1)
                    jobs.push_back(Job{name, interior});
            }
        for (size_t k = 0; k < instants.size(); k++) {
            for (const Job &j : jobs)
                shapes[k].push_back(doc_shape_at(doc, j.name.c_str(), frame, instants[k]));
            ready.store(k + 1, std::memory_order_release);
        }
    };
    const int threads = renderer_slots(rd);
    if (instants.size() == 1) {
        // The paths are added into M, cleared first: in bands on the other threads while this
        // one reads the document.
        const size_t band = 1 << 18;
        roto_parallel_for_own(renderer_pool(rd), (int)((fr.npixels + band - 1) / band), threads,
                              read_document, [&](int b, int) {
                                  size_t i0 = (size_t)b * band;
                                  std::memset(M + i0, 0, std::min(band, fr.npixels - i0));
                              });
    }

    // Each slot's worker (fill context, blur buffers, path matte) is made before any thread runs.
    size_t work = instants.size() > 1 ? instants.size() : jobs.size();
    int slots = (int)std::min<size_t>((size_t)threads, std::max<size_t>(work, 1));
    std::vector<std::unique_ptr<Worker>> &workers = worker_cache(rd, (size_t)slots, fr.npixels);

    if (instants.size() == 1 && slots > 1) {
        instant_matte_parallel(rd, slots, fr, jobs, shapes[0], M, finish);
    } else if (instants.size() == 1) {
        instant_matte(workers[0].get(), fr, jobs, shapes[0], M);
        if (finish)
            finish_all(rd, *finish, fr);
    } else {
        // 16-bit sums while they cannot overflow (up to 257 samples), which halves the memory
        // the accumulators take and cross; 32 bits beyond.
        if (instants.size() <= 257)
            motion_blur_mean(rd, slots, fr, jobs, shapes, M, &Worker::acc16, finish, read_document,
                             ready);
        else
            motion_blur_mean(rd, slots, fr, jobs, shapes, M, &Worker::acc32, finish, read_document,
                             ready);
    }
    return true;
}

} // namespace roto_render

// ---- 7. renderers

ROTO_renderer *roto_renderer_new(int threads)
{
    ROTO_renderer *r = new ROTO_renderer;
    r->threads = threads > 0 ? threads : 0;
    return r;
}

void roto_renderer_destroy(ROTO_renderer *r)
{
    delete r;
}

void roto_renderer_set_threads(ROTO_renderer *r, int threads)
{
    if (r)
        r->threads = threads > 0 ? threads : 0;
}

int roto_renderer_threads(const ROTO_renderer *r)
{
    return r ? renderer_slots(r) : 1;
}

void roto_set_direct_draw(ROTO_renderer *r, bool on)
{
    if (r)
        r->direct_draw = on;
}

ROTO_renderer *roto_program_renderer(void)
{
    // Made on first use and kept to the end of the program (its threads wait for work).
    static ROTO_renderer *program = roto_renderer_new(0);
    return program;
}

bool roto_render_matte(ROTO_renderer *r, const ROTO_doc *doc, const ROTO_frame &f, uint8_t *M)
{
    return frame_matte_into(r, doc, f, frame_of_window(f.window), M, nullptr);
}

std::vector<float> roto_doc_instants(const ROTO_doc *doc, int frame)
{
    std::vector<float> t;
    if ((int)doc_pref(doc, "Motion blur", 0.0f) != 0) {
        float T = doc_pref(doc, "Exposure time", 0.0f);
        int n = (int)doc_pref(doc, "Number of samples", 0.0f);
        if (n > 1) {
            for (int k = 0; k < n; k++)
                t.push_back((float)frame - T / 2.0f + (float)k * T / (float)(n - 1));
            return t;
        }
    }
    t.push_back((float)frame);
    return t;
}

// ---- 8. the program's renderer

void roto_set_threads(int n)
{
    roto_renderer_set_threads(roto_program_renderer(), n < 1 ? 1 : n);
}

int roto_threads(void)
{
    return renderer_slots(roto_program_renderer());
}

void roto_parallel_for(int n, int slots, const std::function<void(int index, int slot)> &fn)
{
    roto_parallel_for(renderer_pool(roto_program_renderer()), n, slots, fn);
}

void roto_parallel_for_own(int n, int slots, const std::function<void()> &own,
                           const std::function<void(int index, int slot)> &fn)
{
    roto_parallel_for_own(renderer_pool(roto_program_renderer()), n, slots, own, fn);
}

void roto_set_direct_draw(bool on)
{
    roto_set_direct_draw(roto_program_renderer(), on);
}

void roto_render_reset(void)
{
    ROTO_renderer *r = roto_program_renderer();
    r->workers.clear();
    r->pieces.clear();
    r->M = std::vector<uint8_t>();
    r->direct_draw = true;
}

std::vector<float> roto_sample_instants(int frame)
{
    return roto_doc_instants(&roto_doc, frame);
}
