// Preview playback on a 2048 x 1556 film frame shown at zoom 1 (a window of the whole frame), in
// milliseconds:
//
//   BM_generate   one preview frame made: the paths drawn (argument 0: solid, the mattes filled,
//                 blurred and shown through the image view; 1: wireframe, the outlines), the
//                 frame number written, the window read back and dithered into its tiles.
//                 Four frames per iteration; the counter frames is the rate (per second).
//   BM_play       one frame of playback (preview_show_frame): the frame's one-bit tiles expanded
//                 and written, the buffers swapped and (X11) presented until the server has
//                 shown it.
//                 Argument 0: a solid preview of the scene (grey mattes dithered, about a third
//                 of the bits set); 1: a frame of all bits set, the most a frame can cost.
//                 The counter fps is 1000 / ms; playback must hold 60.
//
// The scene: ten closed paths of 40 Bezier points, five with an 8-pixel edge blur and one an
// interior path, covering 10 % to 40 % of the frame. Each benchmark runs on the headless display
// and on an X server (Xvfb started here on a free display number, 2560 x 1600 so the whole frame
// fits) through shared memory ("shm") and XPutImage ("putimage"). Without Xvfb the X11 rows are
// left out, with a message. Times are wall-clock: the X server's share of the work counts.
#include "bench_displays.h"
#include "bench_scene.h"
#include "document.h"
#include "editor.h"
#include "frames.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

const int kWidth = 2048, kHeight = 1556;

xvfb_server server;

// The editor as preview playback needs it: the document of the scene, a frame raster of the
// frame's size, the image window at zoom 1 over the whole frame, and the preview dialog.
struct scene {
    bool ok = false;

    // on: "headless", "shm" or "putimage" (both X11)
    explicit scene(const std::string &on)
    {
        if (!bench_editor_start(on))
            return;
        bench_scene_document(kWidth, kHeight);
        frames_set_placeholder(RAS_new4L(0, 0, kWidth - 1, kHeight - 1, 3, 0));
        view = VIEW2_new(qmgr, kWidth, kHeight, "bench");
        bench_view_zoom_1(view, kWidth, kHeight);
        VIEW2_set_offset(view, 0, 0);
        define_preview_font();
        preview_callback(nullptr, nullptr);
        ok = view && hui_preview;
    }
    ~scene()
    {
        if (view)
            VIEW2_destroy(view);
        view = nullptr;
        editor_reset();
        hui_reset();
        document_reset();
        frames_reset();
    }

    void generate(int lo, int hi, int mode)
    {
        HUI_set_int(hui_preview, "min", lo);
        HUI_set_int(hui_preview, "max", hi);
        HUI_set_int(hui_preview, "step", 1);
        HUI_set_int(hui_preview, "render_flag", mode);
        preview_generate();
    }
};

void BM_generate(benchmark::State &state, std::string on)
{
    scene s(on);
    if (!s.ok) {
        state.SkipWithError("the display could not be opened");
        return;
    }
    const int mode = (int)state.range(0);
    const int frames = 4;
    for (auto _ : state) {
        s.generate(1, frames, mode);
        finish();
    }
    if (pb_n_frame != frames)
        state.SkipWithError("the preview was not generated");
    state.counters["frames"] =
        benchmark::Counter((double)frames, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_play(benchmark::State &state, std::string on)
{
    scene s(on);
    if (!s.ok) {
        state.SkipWithError("the display could not be opened");
        return;
    }
    s.generate(1, 2, 0);
    if (state.range(0) == 1) {
        std::vector<uint32_t> white((size_t)kWidth * kHeight, 0xffffffu);
        rasfont_image(0, white.data(), kWidth, kHeight);
    }
    // As playback draws: double buffered, each frame drawn and swapped.
    winset(view->win);
    doublebuffer();
    gconfig();
    for (auto _ : state) {
        preview_show_frame(1);
        finish();
    }
    state.counters["fps"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

void register_all(const std::string &on)
{
    static const struct {
        const char *name, *arg;
        void (*fn)(benchmark::State &, std::string);
    } rows[] = {{"BM_generate/", "solid_or_wireframe", BM_generate},
                {"BM_play/", "scene_or_all_set", BM_play}};
    for (const auto &r : rows)
        benchmark::RegisterBenchmark((r.name + on).c_str(), r.fn, on)
            ->ArgName(r.arg)
            ->Arg(0)
            ->Arg(1)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char **argv)
{
    return bench_displays_main(argc, argv, "bench_preview", server, 161, register_all);
}
