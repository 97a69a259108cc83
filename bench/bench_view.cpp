// The image view's redraws of a 2048 x 1556 film frame (8-bit RGB), in milliseconds per redraw:
//
//   BM_display     VIEW2_ras_display alone: zoom 1 into a window of the whole frame (argument 0),
//                  zoom 1/2 into the 1024 x 778 window a new view opens with (argument 1)
//   BM_redraw      the editor's whole redraw: the surround cleared, the frame displayed, the
//                  overlay cleared and ten path outlines of 320 vertices drawn in it
//   BM_overlay     the overlay-only redraw of a drag: overlay cleared, the ten outlines drawn
//   BM_present     the presentation of the whole window alone (X11 only)
//   BM_packed      lrectwrite of the frame already packed (headless, zoom 1): what a cache of
//                  packed pixels would leave of BM_display
//
// Each runs on the headless display, and on an X server (Xvfb started here on a free display
// number, 2560 x 1600 so the whole frame fits on the screen) with the pixels going through shared
// memory ("shm") and through XPutImage ("putimage"); every redraw ends with finish(), so the time
// includes the presentation until the server has shown it. Without Xvfb the X11 rows are left
// out, with a message.
#include "bench_displays.h"
#include "gl.h"
#include "gl_test.h"
#include "qmgr.h"
#include "ras.h"
#include "view2.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

const int kWidth = 2048, kHeight = 1556;

xvfb_server server;

// A frame with the texture of a real one: gradients, flat areas and a noisy band.
RAS *make_frame()
{
    RAS *r = RAS_new4L(0, 0, kWidth - 1, kHeight - 1, 3, 0);
    unsigned seed = 12345;
    for (int c = 0; c < 3; c++)
        for (int y = 0; y < kHeight; y++)
            for (int x = 0; x < kWidth; x++) {
                unsigned v;
                if (y < kHeight / 3)
                    v = (unsigned)(x / 8 + y / 8 + c * 40);
                else if (y < 2 * kHeight / 3)
                    v = (unsigned)(c * 80 + x / 256 * 16);
                else
                    v = (seed = seed * 1103515245u + 12345u) >> 16;
                r->plane8[c][(size_t)y * kWidth + x] = (uint8_t)v;
            }
    return r;
}

// Ten closed outlines of 40 curve points at 8 samples each, over 10 % to 40 % of the frame.
std::vector<std::vector<float>> make_paths()
{
    std::vector<std::vector<float>> paths;
    for (int k = 0; k < 10; k++) {
        float cx = kWidth * (0.2f + 0.06f * k), cy = kHeight * (0.3f + 0.04f * k);
        float radius = kHeight * (0.2f + 0.02f * (k % 5));
        std::vector<float> p;
        for (int i = 0; i < 320; i++) {
            float t = 6.2831853f * i / 320, r = radius * (1 + 0.25f * std::sin(5 * t + k));
            p.push_back(cx + r * std::cos(t));
            p.push_back(cy + r * std::sin(t));
        }
        paths.push_back(p);
    }
    return paths;
}

// A view of the frame as the editor has it, after one whole redraw.
struct scene {
    QMGR *m = nullptr;
    VIEW2 *v = nullptr;
    RAS *ras = nullptr;
    std::vector<std::vector<float>> paths;

    // on: "headless", "shm" or "putimage" (both X11)
    scene(const std::string &on, int zoom_arg)
    {
        if (!bench_open_display(on))
            return;
        m = QMGR_new();
        v = VIEW2_new(m, kWidth, kHeight, "bench"); // zoom 1/2 in 1024 x 778
        if (zoom_arg == 0)
            bench_view_zoom_1(v, kWidth, kHeight);
        VIEW2_set_offset(v, 0, 0);
        ras = make_frame();
        paths = make_paths();
        drawmode(OVERDRAW);
        mapcolor(1, 255, 0, 0);
        mapcolor(2, 0, 255, 0);
        mapcolor(3, 255, 255, 0);
        drawmode(NORMALDRAW);
        redraw();
        finish();
    }
    ~scene()
    {
        VIEW2_destroy(v);
        QMGR_destroy(m);
        RAS_destroy(ras);
    }
    bool ok() const { return v != nullptr; }

    void overlay()
    {
        VIEW2_setup_lines(v);
        drawmode(OVERDRAW);
        color(0);
        clear();
        for (size_t k = 0; k < paths.size(); k++) {
            color((Colorindex)(1 + k % 3));
            bgnclosedline();
            for (size_t i = 0; i < paths[k].size(); i += 2)
                v2f(&paths[k][i]);
            endclosedline();
        }
        drawmode(NORMALDRAW);
    }
    void redraw()
    {
        RGBcolor(64, 64, 64);
        VIEW2_clear_outside(v, 0, 0, kWidth - 1, kHeight - 1);
        VIEW2_ras_display(v, ras);
        overlay();
    }
};

// CPU time the X server has used, in milliseconds: the machine is shared, so its share of a
// redraw is counted apart from the wall-clock time.
double server_cpu_ms()
{
    FILE *f = fopen(("/proc/" + std::to_string(server.pid) + "/stat").c_str(), "r");
    if (!f)
        return 0;
    char buf[1024];
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    buf[n] = 0;
    const char *p = strrchr(buf, ')'); // the command name may hold spaces
    unsigned long utime = 0, stime = 0;
    if (!p ||
        sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2)
        return 0;
    return (utime + stime) * 1000.0 / sysconf(_SC_CLK_TCK);
}

template <typename F> void run(benchmark::State &state, const std::string &on, F step)
{
    scene s(on, (int)state.range(0));
    if (!s.ok()) {
        state.SkipWithError("the display could not be opened");
        return;
    }
    double server0 = server_cpu_ms();
    for (auto _ : state) {
        step(s);
        finish();
    }
    state.counters["window_pixels"] = (double)s.v->win_width * s.v->win_height;
    if (on != "headless")
        state.counters["server_cpu_ms"] =
            benchmark::Counter((server_cpu_ms() - server0) / (double)state.iterations());
}

void BM_display(benchmark::State &state, std::string on)
{
    run(state, on, [](scene &s) { VIEW2_ras_display(s.v, s.ras); });
}

void BM_redraw(benchmark::State &state, std::string on)
{
    run(state, on, [](scene &s) { s.redraw(); });
}

void BM_overlay(benchmark::State &state, std::string on)
{
    run(state, on, [](scene &s) { s.overlay(); });
}

// The whole window presented again, nothing drawn: as after an expose.
void BM_present(benchmark::State &state, std::string on)
{
    run(state, on, [](scene &s) { gltest_expose(s.v->win); });
}

void BM_packed(benchmark::State &state)
{
    scene s("headless", 0);
    std::vector<uint32_t> packed((size_t)kWidth * kHeight);
    for (size_t i = 0; i < packed.size(); i++)
        packed[i] = s.ras->plane8[0][i] | s.ras->plane8[1][i] << 8 | s.ras->plane8[2][i] << 16;
    winset(s.v->win);
    rectzoom(1, 1);
    for (auto _ : state) {
        lrectwrite(0, 0, kWidth - 1, kHeight - 1, packed.data());
        finish();
    }
}

// The rows of one display: "headless", or X11 with "shm" or "putimage".
void register_all(const std::string &on)
{
    auto add = [&](const char *name, void (*fn)(benchmark::State &, std::string)) {
        benchmark::RegisterBenchmark((std::string(name) + "/" + on).c_str(), fn, on)
            ->ArgName("zoom_1_or_half")
            ->Arg(0)
            ->Arg(1)
            ->Unit(benchmark::kMillisecond);
    };
    add("BM_display", BM_display);
    add("BM_redraw", BM_redraw);
    add("BM_overlay", BM_overlay);
    if (on != "headless")
        add("BM_present", BM_present);
    else
        benchmark::RegisterBenchmark("BM_packed/headless", BM_packed)
            ->Arg(0)
            ->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char **argv)
{
    return bench_displays_main(argc, argv, "bench_view", server, 151, register_all);
}
