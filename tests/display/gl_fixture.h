// Shared helpers of the display tests: a fresh headless display per test, small windows, and
// planes printed as pictures (top row first) for exact comparisons.
#ifndef ROTO_TESTS_DISPLAY_GL_FIXTURE_H
#define ROTO_TESTS_DISPLAY_GL_FIXTURE_H

#include "gl.h"
#include "gl_test.h"

#include <gtest/gtest.h>

#include <string>

class GlTest : public testing::Test
{
  protected:
    void SetUp() override { gltest_reset(); }

    // An RGB window of w x h pixels with its lower left corner at screen (x, y); the REDRAW of
    // its opening is taken off the queue.
    static Int32 open(int w, int h, int x = 96, int y = 192, bool rgb = true)
    {
        prefposition(x, x + w - 1, y, y + h - 1);
        Int32 win = winopen("test");
        if (rgb)
            RGBmode();
        gconfig();
        qreset();
        return win;
    }

    // The plane as rows of '#' (pixel == on) and '.', top row first, rows ended by '\n'.
    static std::string picture(Int32 win, uint32_t on, int plane = GLTEST_COMPOSED)
    {
        Int32 save = winget();
        winset(win);
        Int32 w, h;
        getsize(&w, &h);
        winset(save);
        std::string s;
        for (int y = h - 1; y >= 0; y--) {
            for (int x = 0; x < w; x++)
                s += gltest_pixel(win, x, y, plane) == on ? '#' : '.';
            s += '\n';
        }
        return s;
    }
};

static const uint32_t RED_PX = 0x0000FF, GREEN_PX = 0x00FF00, BLUE_PX = 0xFF0000;

#endif
