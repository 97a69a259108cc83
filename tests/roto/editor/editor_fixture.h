// Shared helpers of the editor tests: a small shot (SGI plates and a document) in a scratch
// working directory, the editor built on the headless display as the program builds it (main
// panel, document, first frame, image window), and helpers that click widgets, type and press
// keys by injecting device events and dispatching them through the program's manager.
#ifndef ROTO_TESTS_EDITOR_FIXTURE_H
#define ROTO_TESTS_EDITOR_FIXTURE_H

#include "editor.h"
#include "roto_fixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <unistd.h>
#include <vector>

class EditorTest : public testing::Test
{
  public:
    std::string dir, old_cwd;
    std::vector<int> reads; // frames read from files, in order (counted by the sink)

    // Frame options of the program's command line, e.g. {"-a", "1", "-z", "10"}.
    virtual std::vector<const char *> frame_options() { return {"-a", "1", "-z", "10"}; }

    void SetUp() override
    {
        char buf[PATH_MAX];
        old_cwd = getcwd(buf, sizeof buf) ? buf : "/";
        dir = scratch_dir();
        ASSERT_EQ(chdir(dir.c_str()), 0);
        editor_reset();
        hui_reset();
        roto_reset(frame_options());
        qdevice(INPUTCHANGE);
        qdevice(REDRAW);
        editor_queue_devices();
    }
    void TearDown() override
    {
        editor_reset();
        hui_reset();
        roto_reset();
        if (chdir(old_cwd.c_str()) != 0)
            ADD_FAILURE() << "cannot go back to " << old_cwd;
        remove_dir(dir);
    }

    // Plates plate.<f>.rgb, 64 x 48, for frames first..last: red follows x, green the frame.
    void write_plates(int first, int last)
    {
        for (int f = first; f <= last; f++)
            write_sgi(dir + "/plate." + std::to_string(f) + ".rgb", 0, 0, 63, 47, false, false,
                      [f](int x, int, int c) { return c == 0 ? 2 * x : c == 1 ? f : 100; });
    }

    // The editor as the program starts it on shot.mp and the plates: the main panel, the
    // document, the first frame and the image window, its first redraw dispatched.
    void start(const std::vector<KeySpec> &keys, int first = 1, int last = 10)
    {
        write_plates(first, last);
        write_doc(dir + "/shot.mp", keys, make_prefs("plate.", "bg.rgb", "out.", {}, last));
        init_hui();
        ASSERT_NE(hui, nullptr);
        roto_file = strdup("shot.mp");
        ASSERT_EQ(init_mp(roto_file), 0);
        ASSERT_EQ(ras_read_frame(ani->minframe), 0);
        init_view();
        ASSERT_NE(view, nullptr);
        VIEW2_event(view, REDRAW, (Int16)view->win);
        pump();
    }

    // Dispatches every queued event as the event loop does.
    void pump()
    {
        while (qtest())
            editor_event_step();
    }

    // Moves the pointer to pixel (x, y) of a window whose lower left corner is at (ox, oy),
    // giving the window the focus first.
    void point_at(Int32 win, int ox, int oy, int x, int y)
    {
        if (gltest_focus() != win) {
            gltest_pointer(ox + x + 1, oy + y);
            pump();
        }
        gltest_pointer(ox + x, oy + y);
        pump();
    }
    void point(HUI *p, int x, int y) { point_at(p->win, p->origin_x, p->origin_y, x, y); }
    void press(Device d, int down)
    {
        gltest_button(d, down);
        pump();
    }
    // Clicks widget `name` of panel p in the middle of its box.
    void click(HUI *p, const char *name)
    {
        HUI_widget *w = HUI_find_widget(p, name);
        ASSERT_NE(w, nullptr) << name;
        point(p, (w->box.x0 + w->box.x1) / 2, (w->box.y0 + w->box.y1) / 2);
        press(LEFTMOUSE, 1);
        press(LEFTMOUSE, 0);
    }
    // Types `text` into the text field `name` (replacing what it holds) and presses Enter.
    void type_into(HUI *p, const char *name, const std::string &text)
    {
        HUI_widget *w = HUI_find_widget(p, name);
        ASSERT_NE(w, nullptr) << name;
        // A click right of the text puts the caret at its end.
        point(p, w->box.x1 - 3, (w->box.y0 + w->box.y1) / 2);
        press(LEFTMOUSE, 1);
        press(LEFTMOUSE, 0);
        for (size_t i = 0; i < std::string(HUI_get_widget_string(w)).size(); i++)
            gltest_key(8); // backspace
        for (char ch : text)
            gltest_key((unsigned char)ch);
        gltest_key('\r');
        pump();
    }
    // A key pressed with the pointer in the image window.
    void view_key(Device d)
    {
        Int32 ox = 0, oy = 0;
        winset(view->win);
        getorigin(&ox, &oy);
        point_at(view->win, ox, oy, 10, 10);
        press(d, 1);
        press(d, 0);
    }
    // The composed pixel of the image window at image pixel (x, y), at zoom 1.
    uint32_t view_pixel(int x, int y)
    {
        Int32 s[2];
        VIEW2_pos_to_screen(view, (float)x + 0.5f, (float)y + 0.5f, s);
        Int32 ox = 0, oy = 0;
        winset(view->win);
        getorigin(&ox, &oy);
        return gltest_pixel(view->win, s[0] - ox, s[1] - oy, GLTEST_COMPOSED);
    }
    MP_path *key(const char *path, int frame)
    {
        return MP_path_find(head, (std::string(path) + "." + std::to_string(frame)).c_str());
    }
};

#endif
