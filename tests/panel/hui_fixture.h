// Shared helpers of the panel tests: a fresh headless display and toolkit per test, run in a
// scratch working directory (the positions file lands there), with helpers that click, type
// and move the pointer by injecting device events and dispatching them through a manager.
#ifndef ROTO_TESTS_PANEL_HUI_FIXTURE_H
#define ROTO_TESTS_PANEL_HUI_FIXTURE_H

#include "gl_test.h"
#include "hui_int.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

// Records the callbacks a test expects, in order, by widget name.
struct callback_log {
    std::vector<std::string> calls;
    static void record(HUI_widget *w, void *data)
    {
        static_cast<callback_log *>(data)->calls.push_back(w->name);
    }
};

class PanelTest : public testing::Test
{
  protected:
    QMGR *m = nullptr;
    std::string old_cwd, scratch;
    callback_log log;

    void SetUp() override
    {
        gltest_reset();
        hui_reset();
        char buf[PATH_MAX];
        old_cwd = getcwd(buf, sizeof buf) ? buf : "/";
        char tmpl[] = "/tmp/hui_test_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        scratch = tmpl;
        ASSERT_EQ(chdir(scratch.c_str()), 0);
        qdevice(INPUTCHANGE);
        qdevice(REDRAW);
        m = QMGR_new();
    }
    void TearDown() override
    {
        hui_reset();
        QMGR_destroy(m);
        if (chdir(old_cwd.c_str()) != 0)
            ADD_FAILURE() << "cannot go back to " << old_cwd;
        std::string cmd = "rm -rf '" + scratch + "'";
        if (system(cmd.c_str()) != 0)
            ADD_FAILURE() << "cannot remove " << scratch;
    }

    HUI *make(const char *desc, const char *name = "test")
    {
        HUI *p = HUI_new(m, desc, name);
        pump();
        return p;
    }

    // Dispatches every queued event; returns the results of the handlers, in order.
    std::vector<int> pump()
    {
        std::vector<int> results;
        while (qtest()) {
            Int16 v = 0;
            Int32 dev = qread(&v);
            results.push_back(QMGR_event(m, (Int16)dev, v));
        }
        return results;
    }

    // Moves the pointer to panel pixel (x, y). A panel without the focus gets it first (the
    // focus arrives after the move that caused it, so the pointer then moves once more).
    void point(HUI *p, int x, int y)
    {
        if (gltest_focus() != p->win) {
            gltest_pointer(p->origin_x + x, p->origin_y + y);
            pump();
            gltest_pointer(p->origin_x + x + 1, p->origin_y + y);
            pump();
        }
        gltest_pointer(p->origin_x + x, p->origin_y + y);
        pump();
    }
    void press(int down)
    {
        gltest_button(LEFTMOUSE, down);
        pump();
    }
    void click_at(HUI *p, int x, int y)
    {
        point(p, x, y);
        press(1);
        press(0);
    }
    static V2L centre(HUI_widget *w)
    {
        return V2L{(w->box.x0 + w->box.x1) / 2, (w->box.y0 + w->box.y1) / 2};
    }
    // Clicks widget `name` in the middle of its box.
    void click(HUI *p, const char *name)
    {
        HUI_widget *w = HUI_find_widget(p, name);
        ASSERT_NE(w, nullptr) << name;
        V2L c = centre(w);
        click_at(p, c.x, c.y);
    }
    void type(const std::string &s)
    {
        for (char ch : s)
            gltest_key((unsigned char)ch);
        pump();
    }
    void key_device(Device d)
    {
        gltest_button(d, 1);
        gltest_button(d, 0);
        pump();
    }
    // Moves the pointer off every window, so the focused panel gets INPUTCHANGE 0.
    void leave()
    {
        gltest_pointer(1279, 0);
        pump();
    }
    static std::string grab_stderr(const std::function<void()> &f)
    {
        testing::internal::CaptureStderr();
        f();
        return testing::internal::GetCapturedStderr();
    }
    static uint32_t grey(int g) { return hui_pack_grey(g); }
    static uint32_t px(HUI *p, int x, int y) { return gltest_pixel(p->win, x, y, GLTEST_COMPOSED); }
};

#endif
