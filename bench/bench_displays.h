// The displays the graphics benchmarks run on: the headless display, and an X server of their
// own (Xvfb on a free display number, 2560 x 1600 so a whole 2048 x 1556 frame fits on the
// screen) with the pixels going through shared memory ("shm") or XPutImage ("putimage").
#ifndef ROTO_BENCH_BENCH_DISPLAYS_H
#define ROTO_BENCH_BENCH_DISPLAYS_H

#include "gl_test.h"
#include "view2.h"
#include "xvfb.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// The graphics layer started afresh on display `on` ("headless", "shm" or "putimage"); false
// when that display or transport cannot be had.
inline bool bench_open_display(const std::string &on)
{
    if (on == "headless") {
        gltest_reset();
        return true;
    }
    if (on == "putimage")
        setenv("ROTO_NO_SHM", "1", 1);
    else
        unsetenv("ROTO_NO_SHM");
    return gltest_reset_x11() && on == gltest_transport();
}

// The view's window made w x h pixels at zoom 1, the whole frame in it (a new view halves its
// zoom until the window fits 1200 x 980).
inline void bench_view_zoom_1(VIEW2 *v, int w, int h)
{
    winset(v->win);
    winposition(0, w - 1, 0, h - 1);
    v->zoom = 1;
    BOX2L box;
    VIEW2_get_viewport(v, &box);
    viewport(0, (Screencoord)(w - 1), 0, (Screencoord)(h - 1));
}

// A benchmark program's main: `register_all` adds the rows of one display, for the headless
// display and, when `server` starts (display numbers from `first`), for "shm" and "putimage".
inline int bench_displays_main(int argc, char **argv, const char *program, xvfb_server &server,
                               int first, void (*register_all)(const std::string &on))
{
    benchmark::Initialize(&argc, argv);
    register_all("headless");
    if (server.start("2560x1600x24", first, [](const std::string &name) {
            setenv("DISPLAY", name.c_str(), 1);
            return gltest_reset_x11() == 1;
        })) {
        register_all("shm");
        register_all("putimage");
        fprintf(stderr, "%s: X11 rows on Xvfb %s\n", program, getenv("DISPLAY"));
    } else {
        fprintf(stderr, "%s: Xvfb could not start; the X11 rows are left out\n", program);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gltest_reset(); // lets go of the connection before the server goes
    server.stop();
    return 0;
}

#endif
