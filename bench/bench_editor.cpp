// The image window on a 2048 x 1556 film frame at zoom 1 (a window of the whole frame) with ten
// paths of 40 Bezier points over it, in milliseconds:
//
//   BM_redraw/image    a redraw in Image mode that shows the picture again (as after a pan or a
//                      zoom: the frame converted into the window and presented, the paths drawn)
//   BM_redraw/roto     a redraw in Roto mode after an edit: the plain frame back, the matte of
//                      the ten paths rendered and composited, shown, presented
//   BM_overlay         a redraw that only the overlay needs (a point picked): the paths drawn
//                      again over the picture in the window, presented
//   BM_drag_step       one step of a point drag: the pointer's motion read from the queue, the
//                      point moved, the overlay drawn, presented
//
// Targets: the overlay redraw and the drag step at most 4 ms, the Image-mode redraw at most
// 16 ms, under Xvfb (a display of 60 Hz). Each row runs on the headless display and on an X
// server of its own (Xvfb, through shared memory "shm" and XPutImage "putimage"); without Xvfb
// the X11 rows are left out, with a message. Times are wall-clock, and every row waits until the
// server has shown the picture (finish), so the server's share counts.
#include "bench_displays.h"
#include "bench_scene.h"
#include "document.h"
#include "editor.h"
#include "frames.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace
{

const int kWidth = 2048, kHeight = 1556;

xvfb_server server;

// The editor with the scene: a plate of the frame's size read from a file (so that Roto mode
// reads nothing but composites), the document, the main panel, the image window at zoom 1.
struct scene {
    bool ok = false;
    std::string dir;

    explicit scene(const std::string &on)
    {
        if (!bench_editor_start(on))
            return;
        char tmpl[] = "/tmp/bench_editor_XXXXXX";
        if (!mkdtemp(tmpl))
            return;
        dir = tmpl;
        RAS *plate = RAS_new4L(0, 0, kWidth - 1, kHeight - 1, 3, 0);
        for (int c = 0; c < 3; c++)
            for (int i = 0; i < plate->npixels; i++)
                plate->plane8[c][i] = (uint8_t)(i * (c + 3) >> 9);
        const std::string name = dir + "/plate.1.rgb";
        const bool written = RAS_write_runcoded(plate, name.c_str()) == 0;
        RAS_destroy(plate);
        if (!written)
            return;
        init_hui();
        bench_scene_document(kWidth, kHeight);
        preferences = nullptr;
        ras_prefix = strdup((dir + "/plate.").c_str());
        for (int k = 0; k < 10; k++)
            HUI_scrolling_list_sorted_add(hui, "Path names", ("p" + std::to_string(k)).c_str());
        set_cur_prefix("p3");
        cur_point = 5;
        if (ras_read_frame(1) != 0)
            return;
        init_view();
        if (!view)
            return;
        bench_view_zoom_1(view, kWidth, kHeight);
        VIEW2_set_offset(view, 0, 0);
        view_redraw(view);
        finish();
        ok = true;
    }
    ~scene()
    {
        editor_reset();
        hui_reset();
        document_reset();
        frames_reset();
        if (!dir.empty())
            std::system(("rm -rf '" + dir + "'").c_str());
    }
    void show(int mode)
    {
        HUI_set_int(hui, "show", mode);
        view_redraw(view);
        finish();
    }
};

void BM_redraw(benchmark::State &state, std::string on)
{
    scene s(on);
    if (!s.ok) {
        state.SkipWithError("the display or the scene could not be set up");
        return;
    }
    const bool roto = state.range(0) == 1;
    s.show(roto ? DOC_SHOW_ROTO : DOC_SHOW_IMAGE);
    for (auto _ : state) {
        if (roto)
            changed++; // an edit: the matte is rendered again
        else
            image_window_invalidate(); // a pan or zoom: the picture is shown again
        view_redraw(view);
        finish();
    }
}

void BM_overlay(benchmark::State &state, std::string on)
{
    scene s(on);
    if (!s.ok) {
        state.SkipWithError("the display or the scene could not be set up");
        return;
    }
    s.show(DOC_SHOW_IMAGE);
    for (auto _ : state) {
        mp_draw(1);
        finish();
    }
}

void BM_drag_step(benchmark::State &state, std::string on)
{
    scene s(on);
    if (!s.ok) {
        state.SkipWithError("the display or the scene could not be set up");
        return;
    }
    s.show(DOC_SHOW_IMAGE);
    MP_path *key = mp_get_cur_path();
    qdevice(MOUSEX);
    qdevice(MOUSEY);
    Int32 ox = 0, oy = 0;
    winset(view->win);
    getorigin(&ox, &oy);
    int step = 0;
    for (auto _ : state) {
        // The pointer moves; its two valuators arrive through the queue as in a drag.
        gltest_pointer(ox + 600 + (step % 40), oy + 500 + (step % 17));
        step++;
        Pointer p = {0, 0};
        while (qtest()) {
            Int16 v = 0;
            const Int32 dev = qread(&v);
            (dev == MOUSEX ? p.x : p.y) = v;
        }
        float c[2];
        VIEW2_screen_to_pos(view, p.x, p.y, c);
        MP_value_write(key, 5, "x", c[0]);
        MP_value_write(key, 5, "y", c[1]);
        mp_draw(1);
        finish();
    }
}

void register_all(const std::string &on)
{
    benchmark::RegisterBenchmark(("BM_redraw/" + on).c_str(), BM_redraw, on)
        ->ArgName("image_or_roto")
        ->Arg(0)
        ->Arg(1)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_overlay/" + on).c_str(), BM_overlay, on)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_drag_step/" + on).c_str(), BM_drag_step, on)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char **argv)
{
    return bench_displays_main(argc, argv, "bench_editor", server, 181, register_all);
}
