// The scan converter. Sections: fixed point and edges; orientation; the row sweep; the row
// loop (whole raster and bounded region).
//
// Every outline's state lives in a ROTO_fill_ctx, so several outlines can be filled at once on
// different threads.
#include "fill_int.h"
#include "matte_int.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>


// ---------------------------------------------------------------------------------------------
// Fixed point and edges

bool roto_to_fixed(double v, int origin, int32_t *out)
{
    // X = trunc((x - left) x 256 + 0.5), in double precision. NaN has no position; infinities and
    // absurd magnitudes are clamped before the conversion so it is always defined.
    double f = (v - origin) * 256.0 + 0.5;
    if (std::isnan(f))
        return false;
    if (f > ROTO_FIX_LIMIT)
        f = ROTO_FIX_LIMIT;
    if (f < -ROTO_FIX_LIMIT)
        f = -ROTO_FIX_LIMIT;
    *out = (int32_t)f;
    return true;
}

ROTO_fill_ctx *roto_fill_ctx_new(void)
{
    return new (std::nothrow) ROTO_fill_ctx();
}

void roto_fill_ctx_destroy(ROTO_fill_ctx *ctx)
{
    delete ctx;
}

void roto_ctx_init(ROTO_fill_ctx *ctx, int left, int bottom, int width, int height)
{
    if (!ctx)
        return;
    ctx->left = left;
    ctx->bottom = bottom;
    ctx->width = std::max(width, 0);
    ctx->height = std::max(height, 0);
    ctx->head.assign((size_t)ctx->height, -1);
    ctx->edges.clear();
    ctx->active.clear();
    ctx->row_lo = ctx->height;
    ctx->row_hi = -1;
    ctx->min_x = ROTO_FIX_LIMIT;
    ctx->max_x = -ROTO_FIX_LIMIT;
    ctx->min_y = ROTO_FIX_LIMIT;
}

int roto_ctx_edge(ROTO_fill_ctx *ctx, const float p0[2], const float p1[2])
{
    if (!ctx || !p0 || !p1 || ctx->height <= 0)
        return 0;
    int32_t x0, y0, x1, y1;
    if (!roto_to_fixed(p0[0], ctx->left, &x0) || !roto_to_fixed(p0[1], ctx->bottom, &y0) ||
        !roto_to_fixed(p1[0], ctx->left, &x1) || !roto_to_fixed(p1[1], ctx->bottom, &y1))
        return 0;
    if (x0 == x1 && y0 == y1)
        return 0;
    roto_edge_rec e;
    e.dir = (y1 < y0) ? 1 : -1;
    if (y1 >= y0) { // for equal Y the second endpoint is the top
        e.tx = x1, e.ty = y1, e.bx = x0, e.by = y0;
    } else {
        e.tx = x0, e.ty = y0, e.bx = x1, e.by = y1;
    }
    if (e.ty < 0)
        return 0; // wholly below row 0
    int row = e.ty >> 8;
    if (row >= ctx->height) {
        if ((e.by >> 8) >= ctx->height)
            return 0; // wholly at or above the top row
        row = ctx->height - 1;
    }
    e.next = ctx->head[(size_t)row];
    e.cy = INT32_MIN; // no clip made yet
    try {
        ctx->edges.push_back(e);
    } catch (const std::bad_alloc &) {
        return matte_fail(0, "roto ERROR: roto_edge out of memory\n");
    }
    ctx->head[(size_t)row] = (int32_t)ctx->edges.size() - 1;
    ctx->row_lo = std::min(ctx->row_lo, row);
    ctx->row_hi = std::max(ctx->row_hi, row);
    ctx->min_x = std::min({ctx->min_x, e.tx, e.bx});
    ctx->max_x = std::max({ctx->max_x, e.tx, e.bx});
    ctx->min_y = std::min(ctx->min_y, e.by);
    return 1;
}

// X of an edge at height Y (bottom y < Y < top y for every caller), in single precision as the
// sweep has always computed it.
static inline int32_t edge_x_at(const roto_edge_rec &e, int32_t Y)
{
    return (int32_t)((float)(e.tx - e.bx) * ((float)(Y - e.by) / (float)(e.ty - e.by)) +
                     (float)e.bx);
}

// ---------------------------------------------------------------------------------------------
// Orientation: make the outline's winding positive so that both drawing directions give the
// same matte.

static void normalise_orientation(ROTO_fill_ctx *ctx)
{
    if (ctx->row_hi < 0)
        return;
    int32_t ymax = INT32_MIN, ymin = INT32_MAX;
    for (int32_t i = ctx->head[(size_t)ctx->row_hi]; i >= 0; i = ctx->edges[(size_t)i].next)
        ymax = std::max(ymax, ctx->edges[(size_t)i].ty);
    for (int32_t i = ctx->head[(size_t)ctx->row_lo]; i >= 0; i = ctx->edges[(size_t)i].next)
        ymin = std::min(ymin, ctx->edges[(size_t)i].by);
    const int32_t H = (ymax + ymin) / 2;

    const roto_edge_rec *leftmost = nullptr;
    int32_t best = 2147400000;
    for (int row = ctx->row_lo; row <= ctx->row_hi; row++) {
        for (int32_t i = ctx->head[(size_t)row]; i >= 0; i = ctx->edges[(size_t)i].next) {
            const roto_edge_rec &e = ctx->edges[(size_t)i];
            if (e.ty >= H && e.by < H) {
                int32_t x = edge_x_at(e, H);
                if (x < best) {
                    best = x;
                    leftmost = &e;
                }
            }
        }
    }
    if (!leftmost || leftmost->dir == -1) {
        for (roto_edge_rec &e : ctx->edges)
            e.dir = (int16_t)-e.dir;
    }
}

// ---------------------------------------------------------------------------------------------
// One row

int edge_comp(const void *a, const void *b)
{
    int32_t la = static_cast<const roto_piece *>(a)->lx;
    int32_t lb = static_cast<const roto_piece *>(b)->lx;
    return (la < lb) ? -1 : (la > lb) ? 1 : 0;
}

// Stable sort by left x: pieces with equal left ends keep the active list's order.
static void sort_pieces(std::vector<roto_piece> &p)
{
    const size_t n = p.size();
    if (n <= 24) {
        for (size_t i = 1; i < n; i++) {
            roto_piece t = p[i];
            size_t j = i;
            while (j > 0 && edge_comp(&p[j - 1], &t) > 0) {
                p[j] = p[j - 1];
                j--;
            }
            p[j] = t;
        }
    } else {
        std::stable_sort(p.begin(), p.end(), [](const roto_piece &a, const roto_piece &b) {
            return edge_comp(&a, &b) < 0;
        });
    }
}

// S (the pixel's area sum, 256 for a full pixel) to the matte value.
static inline uint8_t area_value(int64_t S)
{
    if (S < -255)
        return 255;
    if (S < 0)
        return (uint8_t)-S;
    if (S < 127)
        return (uint8_t)S;
    if (S < 255)
        return (uint8_t)(S - 1);
    return 255;
}

// The area of a sub-interval of width w whose covered height at its midpoint is K (256 a full
// pixel): the full width from 257 up.
static inline int64_t sub_area(int64_t K, int32_t w)
{
    return K >= 257 ? w : (K * w) >> 8;
}

// The running total of the covered height over the pieces at xm, with piece p added (row
// bottom B), in single precision as the sweep has always summed it.
static inline int64_t add_piece(int64_t total, const roto_piece &p, int32_t xm, int32_t B)
{
    const float y = (float)p.ly + (float)(xm - p.lx) / (float)(p.rx - p.lx) * (float)(p.ry - p.ly);
    return (int64_t)((float)total + (float)p.sense * (y - (float)B));
}

// The area of a sub-interval of width w with no piece over it (winding G).
static inline int64_t flat_area(int64_t G, int32_t w)
{
    return sub_area(256 * G, w);
}

// The area of a sub-interval of width w with one piece p over it, evaluated at its midpoint xm
// (row bottom B, winding G).
static inline int64_t piece_area(const roto_piece &p, int32_t xm, int32_t B, int64_t G, int32_t w)
{
    return sub_area(add_piece(0, p, xm, B) + 256 * G, w);
}

void fill_scanline(ROTO_fill_ctx *ctx, int row, uint8_t *rowbuf, int origin, int wcol0, int wcol1,
                   int *s0, int *s1, bool add)
{
    const int32_t B = row * 256, T = B + 256;
    std::vector<roto_piece> &pc = ctx->pieces;
    pc.clear();
    // Clip every active edge to the row, from the front of the active list.
    for (size_t k = ctx->active.size(); k-- > 0;) {
        roto_edge_rec &e = ctx->edges[(size_t)ctx->active[k]];
        int32_t ux, uy, lx, ly;
        // The upper clip is the row above's lower one, kept from its sweep.
        if (T < e.ty)
            ux = e.cy == T ? e.cx : edge_x_at(e, T), uy = T;
        else
            ux = e.tx, uy = e.ty;
        if (e.by < B)
            lx = edge_x_at(e, B), ly = B, e.cy = B, e.cx = lx;
        else
            lx = e.bx, ly = e.by;
        roto_piece p;
        p.dir = e.dir;
        if (lx < ux) {
            p.lx = lx, p.ly = ly, p.rx = ux, p.ry = uy;
            p.sense = e.dir;
        } else {
            p.lx = ux, p.ly = uy, p.rx = lx, p.ry = ly;
            p.sense = (int16_t)-e.dir;
        }
        pc.push_back(p);
    }
    sort_pieces(pc);

    int32_t max_r = pc[0].rx;
    for (const roto_piece &p : pc)
        max_r = std::max(max_r, p.rx);
    int c = pc[0].lx >> 8;
    const int c_end = (max_r + 255) >> 8; // exclusive
    *s0 = std::max(c, wcol0);
    *s1 = std::min(c_end, wcol1);

    const size_t n = pc.size();
    size_t next = 0;
    std::vector<int32_t> &act = ctx->act; // front of the list is the back of the vector
    act.clear();
    int64_t G = 0;

    auto activate_at = [&](int32_t m) {
        while (next < n && pc[next].lx == m) {
            act.push_back((int32_t)next);
            if (pc[next].ly == T)
                G += pc[next].dir;
            next++;
        }
    };
    auto deactivate_at = [&](int32_t m) {
        size_t w = 0;
        for (size_t k = 0; k < act.size(); k++) {
            const roto_piece &p = pc[(size_t)act[k]];
            if (p.rx == m) {
                if (p.ry == T)
                    G += p.dir;
            } else {
                act[w++] = act[k];
            }
        }
        act.resize(w);
    };

    // A pixel's value, written or added (saturating).
    auto put = [&](int col, uint8_t v) {
        uint8_t &d = rowbuf[col - origin];
        if (add) {
            const unsigned t = (unsigned)d + v;
            d = (uint8_t)(t > 255 ? 255 : t);
        } else {
            d = v;
        }
    };

    // Columns left of the write range only drive G: run their events (up to and including the
    // range's left edge, where the pixel left of it would end) without the areas.
    const int32_t x_start = (int32_t)wcol0 * 256;
    if (c < wcol0) {
        for (;;) {
            int32_t m = INT32_MAX;
            if (next < n)
                m = pc[next].lx;
            for (int32_t k : act)
                m = std::min(m, pc[(size_t)k].rx);
            if (m > x_start)
                break;
            activate_at(m);
            deactivate_at(m);
        }
        c = wcol0;
    }
    const int c_stop = std::min(c_end, wcol1);

    while (c < c_stop) {
        const int32_t L = c * 256, R = L + 256;
        if (act.empty() && (next >= n || pc[next].lx > R)) {
            // Whole pixels between pieces: decided by G alone, written as one run.
            int run_end = (next >= n) ? c_stop : std::min(c_stop, (int)((pc[next].lx - 1) >> 8));
            if (!add || G)
                std::memset(rowbuf + (c - origin), G ? 255 : 0, (size_t)(run_end - c));
            c = run_end;
            continue;
        }
        // A pixel where at most one piece lies over any point and no other piece starts: the
        // commonest edge pixels, swept as the general loop below sweeps them but without its
        // searches.
        if (act.empty()) {
            // (The run above was not taken: a piece starts in this pixel or at its right edge.)
            const roto_piece &p = pc[next];
            if (next + 1 >= n || pc[next + 1].lx > R) {
                // The stretch before the piece, then the piece up to its end or the pixel's.
                int64_t S = flat_area(G, p.lx - L);
                if (p.ly == T)
                    G += p.dir;
                if (p.rx <= R) { // a steep piece: it ends here, then the stretch after it
                    if (p.rx > p.lx)
                        S += piece_area(p, (p.lx + p.rx) / 2, B, G, p.rx - p.lx);
                    if (p.ry == T)
                        G += p.dir;
                    S += flat_area(G, R - p.rx);
                } else {
                    if (p.lx < R)
                        S += piece_area(p, (p.lx + R) / 2, B, G, R - p.lx);
                    act.push_back((int32_t)next);
                }
                next++;
                put(c, area_value(S));
                c++;
                continue;
            }
        } else if (act.size() == 1 && (next >= n || pc[next].lx > R)) {
            const roto_piece &p = pc[(size_t)act[0]];
            if (p.rx > R) {
                // A shallow piece across whole pixels: one sub-interval each, up to the pixel
                // where it ends or the next piece starts.
                const int32_t lim = next < n ? std::min(p.rx, pc[next].lx) : p.rx;
                const int c_last = std::min(c_stop, (int)((lim - 1) >> 8));
                for (; c < c_last; c++)
                    put(c, area_value(piece_area(p, c * 256 + 128, B, G, 256)));
                continue;
            }
            // The piece ends here: the piece, then the stretch after it.
            int64_t S = piece_area(p, (L + p.rx) / 2, B, G, p.rx - L);
            if (p.ry == T)
                G += p.dir;
            act.clear();
            S += flat_area(G, R - p.rx);
            put(c, area_value(S));
            c++;
            continue;
        }
        int32_t h = L;
        int64_t S = 0;
        while (h < R) {
            int32_t m = R;
            if (next < n && pc[next].lx < m)
                m = pc[next].lx;
            for (int32_t k : act)
                m = std::min(m, pc[(size_t)k].rx);
            const int32_t xm = (h + m) / 2;
            int64_t total = 0;
            for (size_t k = act.size(); k-- > 0;)
                total = add_piece(total, pc[(size_t)act[k]], xm, B);
            S += sub_area(total + 256 * G, m - h);
            activate_at(m);
            deactivate_at(m);
            h = m;
        }
        put(c, area_value(S));
        c++;
    }
}

// ---------------------------------------------------------------------------------------------
// The row loop

// The fill consumes the outline; the table stays allocated for the next roto_ctx_init.
static void consume_edges(ROTO_fill_ctx *ctx)
{
    ctx->active.clear();
    ctx->edges.clear();
    std::fill(ctx->head.begin(), ctx->head.end(), -1);
    ctx->row_lo = ctx->height;
    ctx->row_hi = -1;
}

// Sweeps rows row_top down to row_bot of the window, writing columns [col0, col1) of each;
// columns of that range the sweep does not reach, and rows without active edges, are zeroed.
// With `add`, each row's swept columns are added into the window (saturating at 255) instead of
// written, and the rest of the row is left as it is.
static void sweep_rows(ROTO_fill_ctx *ctx, const ROTO_window &win, int row_top, int row_bot,
                       int col0, int col1, bool add = false)
{
    normalise_orientation(ctx);
    ctx->active.clear();
    const int origin = win.col0;
    for (int row = row_top; row >= row_bot; row--) {
        // Move this row's edges to the front of the active list, one by one.
        for (int32_t i = ctx->head[(size_t)row]; i >= 0; i = ctx->edges[(size_t)i].next)
            ctx->active.push_back(i);
        // Drop the edges that ended above this row.
        const int32_t top = (row + 1) * 256;
        size_t w = 0;
        for (size_t k = 0; k < ctx->active.size(); k++) {
            if (ctx->edges[(size_t)ctx->active[k]].by < top)
                ctx->active[w++] = ctx->active[k];
        }
        ctx->active.resize(w);

        // The row's sample at column `origin`.
        uint8_t *rowbuf = roto_window_at(win, row, origin);
        if (ctx->active.empty()) {
            if (col1 > col0 && !add)
                std::memset(rowbuf + (col0 - origin), 0, (size_t)(col1 - col0));
            continue;
        }
        int s0, s1;
        if (add) {
            fill_scanline(ctx, row, rowbuf, origin, col0, col1, &s0, &s1, true);
            continue;
        }
        fill_scanline(ctx, row, rowbuf, origin, col0, col1, &s0, &s1);
        if (s1 <= s0) {
            s0 = s1 = col1;
        }
        if (s0 > col0)
            std::memset(rowbuf + (col0 - origin), 0, (size_t)(s0 - col0));
        if (col1 > s1)
            std::memset(rowbuf + (s1 - origin), 0, (size_t)(col1 - s1));
    }
    consume_edges(ctx);
}

// A plane of the context's raster, as a window over all of it.
static ROTO_window raster_window(const ROTO_fill_ctx *ctx, uint8_t *pix, ptrdiff_t stride)
{
    return ROTO_window{pix, stride, 0, 0, ctx ? ctx->width : 0, ctx ? ctx->height : 0};
}

void roto_ctx_fill(ROTO_fill_ctx *ctx, uint8_t *pix, ptrdiff_t stride)
{
    if (!ctx || !pix || ctx->height <= 0)
        return;
    try {
        sweep_rows(ctx, raster_window(ctx, pix, stride), ctx->height - 1, 0, 0, ctx->width);
    } catch (const std::bad_alloc &) {
        consume_edges(ctx);
        matte_fail(0, "roto ERROR: roto_fill out of memory\n");
    }
}

ROTO_region roto_ctx_region(const ROTO_fill_ctx *ctx)
{
    ROTO_region r = {0, -1, 0, -1};
    if (!ctx || ctx->row_hi < 0 || ctx->width <= 0)
        return r;
    // Nothing nonzero lies left of the leftmost or right of the rightmost edge end, nor below
    // the lowest edge end: every row's sweep stays within the pieces' extent. One column more on
    // each side covers the rounding of the single-precision clipping of very long edges.
    r.col0 = std::max(0, (ctx->min_x >> 8) - 1);
    r.col1 = std::min(ctx->width - 1, ((ctx->max_x + 255) >> 8));
    r.row0 = std::max(0, ctx->min_y >> 8);
    r.row1 = ctx->row_hi;
    if (r.col1 < r.col0 || r.row1 < r.row0)
        return ROTO_region{0, -1, 0, -1};
    return r;
}

// The bounded fill, written or added into a window that must hold the region.
static ROTO_region fill_bounded(ROTO_fill_ctx *ctx, const ROTO_window &win, bool add)
{
    if (!ctx || !win.pix || ctx->row_hi < 0 || ctx->width <= 0)
        return ROTO_region{0, -1, 0, -1};
    const ROTO_region r = roto_ctx_region(ctx);
    if (r.col1 < r.col0 || r.row1 < r.row0) {
        consume_edges(ctx);
        return r;
    }
    if (!roto_window_holds(win, r)) {
        consume_edges(ctx);
        return matte_fail(roto_no_region,
                           "roto ERROR: roto_fill window does not hold the outline\n");
    }
    try {
        sweep_rows(ctx, win, r.row1, r.row0, r.col0, r.col1 + 1, add);
    } catch (const std::bad_alloc &) {
        consume_edges(ctx);
        matte_fail(0, "roto ERROR: roto_fill out of memory\n");
    }
    return r;
}

ROTO_region roto_ctx_fill_region(ROTO_fill_ctx *ctx, uint8_t *pix, ptrdiff_t stride)
{
    return fill_bounded(ctx, raster_window(ctx, pix, stride), false);
}

ROTO_region roto_ctx_fill_window(ROTO_fill_ctx *ctx, const ROTO_window &win)
{
    return fill_bounded(ctx, win, false);
}

ROTO_region roto_ctx_fill_add(ROTO_fill_ctx *ctx, uint8_t *sum, ptrdiff_t stride)
{
    return fill_bounded(ctx, raster_window(ctx, sum, stride), true);
}

ROTO_region roto_ctx_fill_window_add(ROTO_fill_ctx *ctx, const ROTO_window &win)
{
    return fill_bounded(ctx, win, true);
}
