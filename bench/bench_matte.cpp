// The matte of one frame: ten closed outlines of 40 cubic Bezier points (stars and blobs, each
// covering 10 to 40 % of the frame), flattened by the frame matte's rule (4 to 64 pieces per
// segment, 0.2 pixel), filled, blurred by 8 pixels (In, Mid, Out in turn) and combined with the
// saturating add. Measured side by side with the same shapes filled anti-aliased by Cairo and
// box-blurred (radius 8, two stages), and with a memory floor: one clear and one saturating-add
// pass over the whole frame per shape. All single-threaded. See bench/README.md for figures.
#include "blur.h"
#include "fill.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace
{

struct BezierPoint {
    double x, y;   // the point
    double ix, iy; // incoming handle (absolute)
    double ox, oy; // outgoing handle (absolute)
};

using Shape = std::vector<BezierPoint>; // closed

// The segment from point i to point i + 1 at t in 0..1, by the plain cubic Bezier formula.
void bezier(const Shape &s, size_t i, double t, double *x, double *y)
{
    const BezierPoint &a = s[i], &b = s[(i + 1) % s.size()];
    const double u = 1.0 - t, b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t,
                 b3 = t * t * t;
    *x = b0 * a.x + b1 * a.ox + b2 * b.ix + b3 * b.x;
    *y = b0 * a.y + b1 * a.oy + b2 * b.iy + b3 * b.y;
}

double shoelace(const std::vector<double> &xy)
{
    double a = 0;
    const size_t n = xy.size() / 2;
    for (size_t i = 0; i < n; i++) {
        const size_t j = (i + 1) % n;
        a += xy[2 * i] * xy[2 * j + 1] - xy[2 * j] * xy[2 * i + 1];
    }
    return std::fabs(a) / 2;
}

// Flattens a shape by the frame matte's rule: per segment k = 4, doubled while some piece's
// middle lies more than 0.2 pixel (in x, then y) from the mean of its ends, up to 64.
struct Outline {
    std::vector<float> pts; // x, y pairs, closed
    int x_min, y_min, x_max, y_max;
};

Outline flatten(const Shape &s)
{
    Outline o;
    double x, y;
    bezier(s, 0, 0.0, &x, &y);
    o.x_min = o.x_max = (int)x;
    o.y_min = o.y_max = (int)y;
    for (size_t w = 0; w < s.size(); w++) {
        int k = 4;
        for (; k < 64; k *= 2) {
            bool coarse = false;
            for (int i = 0; i < k && !coarse; i++) {
                double x0, y0, x1, y1, xm, ym;
                bezier(s, w, (double)i / k, &x0, &y0);
                bezier(s, w, (i + 0.5) / k, &xm, &ym);
                bezier(s, w, (double)(i + 1) / k, &x1, &y1);
                coarse = std::fabs(xm - (x0 + x1) / 2) > 0.2 || std::fabs(ym - (y0 + y1) / 2) > 0.2;
            }
            if (!coarse)
                break;
        }
        for (int i = 0; i < k; i++) { // the segment's end is the next segment's start
            bezier(s, w, (double)i / k, &x, &y);
            o.pts.push_back((float)x);
            o.pts.push_back((float)y);
            o.x_min = std::min(o.x_min, (int)x), o.x_max = std::max(o.x_max, (int)x);
            o.y_min = std::min(o.y_min, (int)y), o.y_max = std::max(o.y_max, (int)y);
        }
    }
    return o;
}

// Ten shapes for a W x H frame: even ones stars, odd ones blobs, each scaled to cover
// between 10 and 40 % of the frame.
std::vector<Shape> make_shapes(int W, int H)
{
    std::mt19937 rng(1556);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<Shape> shapes;
    for (int s = 0; s < 10; s++) {
        const bool star = (s % 2) == 0;
        const double cover = 0.10 + 0.30 * s / 9.0;
        const double phase = u(rng) * 6.283, cx = W * (0.35 + 0.3 * u(rng)),
                     cy = H * (0.35 + 0.3 * u(rng));
        // Unit shape, then scaled to the wanted area.
        std::vector<double> r(40), th(40);
        for (int i = 0; i < 40; i++) {
            th[(size_t)i] = 6.283185307 * i / 40.0;
            r[(size_t)i] = star ? ((i % 2) ? 0.6 : 1.0)
                                : 1.0 + 0.22 * std::sin(3 * th[(size_t)i] + phase) +
                                      0.08 * std::sin(7 * th[(size_t)i]);
        }
        std::vector<double> unit;
        for (int i = 0; i < 40; i++) {
            unit.push_back(r[(size_t)i] * std::cos(th[(size_t)i]));
            unit.push_back(r[(size_t)i] * std::sin(th[(size_t)i]));
        }
        const double scale = std::sqrt(cover * W * H / shoelace(unit));
        Shape sh;
        for (int i = 0; i < 40; i++) {
            const double px = cx + scale * unit[2 * (size_t)i] * (double)W / W,
                         py = cy + scale * unit[2 * (size_t)i + 1];
            // Handles along the tangent of the circle: rounded blobs; stars get short handles
            // that bow their edges a little.
            const double t = th[(size_t)i], len = scale * (star ? 0.03 : 0.05) * r[(size_t)i];
            const double tx = -std::sin(t) * len, ty = std::cos(t) * len;
            sh.push_back({px, py, px - tx, py - ty, px + tx, py + ty});
        }
        shapes.push_back(sh);
    }
    return shapes;
}

struct Scene {
    int W, H;
    std::vector<Shape> shapes;
    double coverage_min = 1, coverage_max = 0;
    int edges = 0;
};

Scene make_scene(int W, int H)
{
    Scene sc{W, H, make_shapes(W, H)};
    for (const Shape &s : sc.shapes) {
        Outline o = flatten(s);
        std::vector<double> xy(o.pts.begin(), o.pts.end());
        const double c = shoelace(xy) / ((double)W * H);
        sc.coverage_min = std::min(sc.coverage_min, c);
        sc.coverage_max = std::max(sc.coverage_max, c);
        sc.edges += (int)o.pts.size() / 2;
    }
    return sc;
}

const Scene &scene(int which)
{
    static const Scene s2k = make_scene(2048, 1556), s4k = make_scene(4096, 3112);
    return which ? s4k : s2k;
}

void saturating_add(uint8_t *__restrict m, const uint8_t *__restrict p, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        const unsigned s = (unsigned)m[i] + p[i];
        m[i] = (uint8_t)(s > 255 ? 255 : s);
    }
}

// ---- Ours ----

void BM_matte(benchmark::State &state)
{
    const Scene &sc = scene((int)state.range(0));
    // 0: the frame matte; 1: fill and combine only; 2, 3, 4: every shape blurred In, Mid, Out.
    const int mode = (int)state.range(1);
    const int W = sc.W, H = sc.H;
    std::vector<uint8_t> M((size_t)W * H), P((size_t)W * H, 0);
    ROTO_fill_ctx *ctx = roto_fill_ctx_new();
    ROTO_blur_work *work = roto_blur_work_new();
    const float b = (float)std::pow(0.25, 1.0 / 8.0);
    for (auto _ : state) {
        std::memset(M.data(), 0, M.size());
        int flag = 0;
        for (const Shape &s : sc.shapes) {
            Outline o = flatten(s);
            roto_ctx_init(ctx, 0, 0, W, H);
            const size_t n = o.pts.size() / 2;
            for (size_t i = 0; i < n; i++)
                roto_ctx_edge(ctx, &o.pts[2 * i], &o.pts[2 * ((i + 1) % n)]);
            ROTO_region f = roto_ctx_fill_region(ctx, P.data(), W);
            ROTO_region r = f;
            if (mode != 1) {
                // As the frame matte does it: the blur adds its result into M and clears P.
                const int fl = (mode >= 2) ? mode - 2 : flag;
                ROTO_region d = roto_blur_plane_add(work, P.data(), M.data(), W, H, W, 0, 0, b, b,
                                                    o.x_min, o.y_min, o.x_max, o.y_max, fl);
                const bool all_done =
                    d.col0 <= f.col0 && f.col1 <= d.col1 && d.row0 <= f.row0 && f.row1 <= d.row1;
                r = all_done ? ROTO_region{0, -1, 0, -1} : f;
            }
            flag = (flag + 1) % 3;
            // Combine and clear back what the fill touched and the blur did not take.
            for (int y = r.row0; y <= r.row1; y++) {
                const size_t off = (size_t)y * W + (size_t)r.col0,
                             len = (size_t)(r.col1 - r.col0 + 1);
                saturating_add(&M[off], &P[off], len);
                std::memset(&P[off], 0, len);
            }
        }
        benchmark::DoNotOptimize(M.data());
        benchmark::ClobberMemory();
    }
    roto_blur_work_destroy(work);
    roto_fill_ctx_destroy(ctx);
    state.counters["edges"] = sc.edges;
    state.counters["cover_min_pct"] = 100 * sc.coverage_min;
    state.counters["cover_max_pct"] = 100 * sc.coverage_max;
}

// ---- Cairo: fill anti-aliased, box blur radius 8 in two stages, ADD into the frame matte ----

const int BOX_R = 8;

// One box pass along rows y0..y1 over columns x0..x1 of an A8 plane, border repeated.
void box_rows(uint8_t *pix, int stride, int x0, int x1, int y0, int y1, std::vector<uint8_t> &tmp)
{
    const int len = x1 - x0 + 1;
    tmp.resize((size_t)len);
    for (int y = y0; y <= y1; y++) {
        uint8_t *row = pix + (size_t)y * stride + x0;
        std::memcpy(tmp.data(), row, (size_t)len);
        auto v = [&](int i) { return (int)tmp[(size_t)std::clamp(i, 0, len - 1)]; };
        int sum = 0;
        for (int i = -BOX_R; i < BOX_R; i++)
            sum += v(i);
        for (int i = 0; i < len; i++) {
            sum += v(i + BOX_R);
            row[i] = (uint8_t)(sum / (2 * BOX_R + 1));
            sum -= v(i - BOX_R);
        }
    }
}

// One box pass along columns x0..x1 over rows y0..y1, all columns of a row at once.
void box_cols(uint8_t *pix, int stride, int x0, int x1, int y0, int y1, std::vector<uint8_t> &tmp,
              std::vector<int> &sum)
{
    const int w = x1 - x0 + 1, h = y1 - y0 + 1;
    tmp.resize((size_t)w * h);
    for (int y = 0; y < h; y++)
        std::memcpy(&tmp[(size_t)y * w], pix + (size_t)(y0 + y) * stride + x0, (size_t)w);
    auto row = [&](int i) { return &tmp[(size_t)std::clamp(i, 0, h - 1) * w]; };
    sum.assign((size_t)w, 0);
    for (int i = -BOX_R; i < BOX_R; i++) {
        const uint8_t *r = row(i);
        for (int x = 0; x < w; x++)
            sum[(size_t)x] += r[x];
    }
    for (int y = 0; y < h; y++) {
        const uint8_t *add = row(y + BOX_R), *sub = row(y - BOX_R);
        uint8_t *out = pix + (size_t)(y0 + y) * stride + x0;
        for (int x = 0; x < w; x++) {
            sum[(size_t)x] += add[x];
            out[x] = (uint8_t)(sum[(size_t)x] / (2 * BOX_R + 1));
            sum[(size_t)x] -= sub[x];
        }
    }
}

void BM_cairo(benchmark::State &state)
{
    const Scene &sc = scene((int)state.range(0));
    const int W = sc.W, H = sc.H;
    cairo_surface_t *ms = cairo_image_surface_create(CAIRO_FORMAT_A8, W, H);
    cairo_surface_t *ps = cairo_image_surface_create(CAIRO_FORMAT_A8, W, H);
    cairo_t *mc = cairo_create(ms), *pc = cairo_create(ps);
    cairo_set_tolerance(pc, 0.2);
    cairo_set_antialias(pc, CAIRO_ANTIALIAS_DEFAULT);
    cairo_set_operator(mc, CAIRO_OPERATOR_ADD); // saturating
    const int stride = cairo_image_surface_get_stride(ps);
    std::vector<uint8_t> tmp;
    std::vector<int> sums;
    for (auto _ : state) {
        cairo_save(mc);
        cairo_set_operator(mc, CAIRO_OPERATOR_CLEAR);
        cairo_paint(mc);
        cairo_restore(mc);
        for (const Shape &s : sc.shapes) {
            // Clear the path plane where the last shape left anything, then fill.
            cairo_surface_flush(ps);
            uint8_t *pix = cairo_image_surface_get_data(ps);
            double bx0 = 1e9, by0 = 1e9, bx1 = -1e9, by1 = -1e9;
            cairo_new_path(pc);
            cairo_move_to(pc, s[0].x, s[0].y);
            for (size_t i = 0; i < s.size(); i++) {
                const BezierPoint &a = s[i], &b = s[(i + 1) % s.size()];
                cairo_curve_to(pc, a.ox, a.oy, b.ix, b.iy, b.x, b.y);
                for (double v : {a.x, a.ox, a.ix})
                    bx0 = std::min(bx0, v), bx1 = std::max(bx1, v);
                for (double v : {a.y, a.oy, a.iy})
                    by0 = std::min(by0, v), by1 = std::max(by1, v);
            }
            cairo_close_path(pc);
            const int reach = 2 * BOX_R + 2;
            const int x0 = std::max(0, (int)bx0 - reach), x1 = std::min(W - 1, (int)bx1 + reach);
            const int y0 = std::max(0, (int)by0 - reach), y1 = std::min(H - 1, (int)by1 + reach);
            for (int y = y0; y <= y1; y++)
                std::memset(pix + (size_t)y * stride + x0, 0, (size_t)(x1 - x0 + 1));
            cairo_surface_mark_dirty(ps);
            cairo_fill(pc);
            cairo_surface_flush(ps);
            for (int stage = 0; stage < 2; stage++) {
                box_rows(pix, stride, x0, x1, y0, y1, tmp);
                box_cols(pix, stride, x0, x1, y0, y1, tmp, sums);
            }
            cairo_surface_mark_dirty(ps);
            cairo_save(mc);
            cairo_rectangle(mc, x0, y0, x1 - x0 + 1, y1 - y0 + 1);
            cairo_clip(mc);
            cairo_set_source_surface(mc, ps, 0, 0);
            cairo_paint(mc);
            cairo_restore(mc);
        }
        cairo_surface_flush(ms);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(ms));
        benchmark::ClobberMemory();
    }
    cairo_destroy(pc);
    cairo_destroy(mc);
    cairo_surface_destroy(ps);
    cairo_surface_destroy(ms);
}

// ---- Memory floor: one clear and one saturating add over the whole frame per shape ----

void BM_floor(benchmark::State &state)
{
    const Scene &sc = scene((int)state.range(0));
    const size_t n = (size_t)sc.W * sc.H;
    std::vector<uint8_t> M(n, 0), P(n, 1);
    for (auto _ : state) {
        for (size_t s = 0; s < sc.shapes.size(); s++) {
            std::memset(P.data(), (int)s, n);
            saturating_add(M.data(), P.data(), n);
        }
        benchmark::DoNotOptimize(M.data());
        benchmark::ClobberMemory();
    }
}

} // namespace

// Argument 0: 2048 x 1556; 1: 4096 x 3112.
BENCHMARK(BM_matte)->Args({0, 0})->Args({1, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cairo)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_floor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// Where the frame matte's time goes, at both sizes.
BENCHMARK(BM_matte)
    ->ArgNames({"frame", "part"})
    ->ArgsProduct({{0, 1}, {1, 2, 3, 4}})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
