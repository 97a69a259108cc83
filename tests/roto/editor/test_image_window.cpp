// The image window: what a redraw reads and renders (the cache of the shown raster), the show
// modes, and what the overlay draws.
#include "editor_fixture.h"

#include <algorithm>
#include <cstdio>

namespace
{

class ImageWindow : public EditorTest
{
  protected:
    // The overlay plane's colour index where a line along y = `y` through image column x lies:
    // the larger of the two rows that meet at y.
    uint32_t overlay(int x, int y)
    {
        Int32 ox = 0, oy = 0;
        winset(view->win);
        getorigin(&ox, &oy);
        uint32_t found = 0;
        for (float row : {(float)y - 0.5f, (float)y + 0.5f}) {
            Int32 s[2];
            VIEW2_pos_to_screen(view, (float)x + 0.5f, row, s);
            found = std::max(found, gltest_pixel(view->win, s[0] - ox, s[1] - oy, GLTEST_OVERLAY));
        }
        return found;
    }
    void show(int mode)
    {
        HUI_widget *w = HUI_find_widget(hui, "show");
        // Entries are drawn bottom to top: Roto (0) at the bottom, Image (2) at the top.
        point(hui, w->box.x0 + 7, w->box.y0 + 7 + 20 * mode);
        press(LEFTMOUSE, 1);
        press(LEFTMOUSE, 0);
        ASSERT_EQ(HUI_get_int(hui, "show"), mode);
    }
};

const uint32_t red_at_x5 = 10; // plate red = 2 x

TEST_F(ImageWindow, BackToImageShowsThePlainFrameWithoutReadingIt)
{
    start({{"a", 1, box_path(2, 2, 20, 20)}});
    EXPECT_EQ(view_pixel(5, 30) & 0xff, red_at_x5);
    show(DOC_SHOW_ROTO);
    // Over black: outside the path the frame is gone.
    EXPECT_EQ(view_pixel(5, 30), 0u);
    EXPECT_EQ(view_pixel(5, 5) & 0xff, red_at_x5);
    std::remove("plate.1.rgb"); // any read from now on would fail and say so
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    show(DOC_SHOW_IMAGE);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(view_pixel(5, 30) & 0xff, red_at_x5);
    EXPECT_EQ((view_pixel(5, 30) >> 8) & 0xff, 1u) << "frame 1's green";
}

TEST_F(ImageWindow, MatteModeRendersANewFrameWithoutReadingItsPlate)
{
    start({{"a", 1, box_path(2, 2, 20, 20)}, {"a", 3, box_path(30, 2, 50, 20)}});
    show(DOC_SHOW_MATTE);
    EXPECT_EQ(view_pixel(10, 10), 0xffffffu);
    std::remove("plate.3.rgb");
    testing::internal::CaptureStdout();
    setframe(3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(view_pixel(10, 10), 0u);
    EXPECT_EQ(view_pixel(40, 10), 0xffffffu);
}

TEST_F(ImageWindow, AnExposeRedrawsWithoutReadingOrRendering)
{
    start({{"a", 1, box_path(2, 2, 20, 20)}});
    show(DOC_SHOW_ROTO);
    std::remove("plate.1.rgb");
    RAS *before = ras;
    testing::internal::CaptureStdout();
    qenter(REDRAW, (Int16)view->win);
    pump();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(ras, before);
    EXPECT_EQ(view_pixel(5, 5) & 0xff, red_at_x5);
}

TEST_F(ImageWindow, OverlayDrawsValidPathsInTheirColours)
{
    // "a" is current and keyed at frames 1 and 5; "b" is another path; "gone" is invalid between
    // its keys at 1 and 5 (after its first key, code 3; before its second, code 2).
    KeySpec gone = {"gone", 1, box_path(40, 30, 60, 44)};
    gone.valid = 3;
    KeySpec gone5 = {"gone", 5, box_path(40, 30, 60, 44)};
    gone5.valid = 2;
    start({{"a", 1, box_path(4, 4, 20, 20)},
           {"a", 5, box_path(4, 4, 20, 20)},
           {"b", 1, box_path(30, 4, 50, 20)},
           gone,
           gone5});
    set_cur_prefix("a");
    setframe(2);
    ASSERT_EQ(mp_is_valid("gone", 2), DOC_INVALID);
    mp_draw(0);
    EXPECT_EQ(overlay(12, 4), 2u) << "the current path between keys";
    EXPECT_EQ(overlay(40, 4), 1u) << "another path";
    EXPECT_EQ(overlay(50, 30), 0u) << "an invalid path is not drawn";
    setframe(1);
    mp_draw(0);
    EXPECT_EQ(overlay(12, 4), 3u) << "the current path on its key";
    EXPECT_EQ(overlay(50, 30), 1u) << "valid on its key";
}

TEST_F(ImageWindow, InteriorPathsAreDashed)
{
    KeySpec hole = {"h", 1, box_path(10, 10, 50, 30)};
    hole.interior = 1;
    start({hole});
    mp_draw(0);
    int on = 0, off = 0;
    for (int x = 12; x < 48; x++)
        (overlay(x, 10) ? on : off)++;
    EXPECT_GT(on, 10);
    EXPECT_GT(off, 4) << "gaps of the dash pattern";
}

// The right button's menu goes away on Escape with nothing done, even when the button is then
// released over an entry; the keypad's plus and minus zoom the view as F2 and F3 do.
TEST_F(ImageWindow, EscapeClosesTheMenuAndTheKeypadZooms)
{
    start({{"a", 1, box_path(2, 2, 20, 20)}});
    Int32 ox = 0, oy = 0;
    winset(view->win);
    getorigin(&ox, &oy);
    point_at(view->win, ox, oy, 30, 30);
    copy_frame = -99999;
    gltest_script_pointer(ox + 30, oy + 30 - 18 * 5); // over the menu's "C   Copy"
    gltest_script_button(ESCKEY, 1);
    gltest_script_button(RIGHTMOUSE, 0);
    press(RIGHTMOUSE, 1);
    EXPECT_EQ(copy_frame, -99999) << "the menu chose an entry";
    ASSERT_EQ(gltest_script_left(), 1) << "the release went to the menu";
    Int16 v = 1;
    EXPECT_EQ(qread(&v), RIGHTMOUSE);
    EXPECT_EQ(v, 0);
    pump();
    EXPECT_EQ(copy_frame, -99999);

    const float zoom = view->zoom;
    point_at(view->win, ox, oy, 30, 30); // back from the menu below the window
    press(PADPLUSKEY, 1);
    press(PADPLUSKEY, 0);
    EXPECT_EQ(view->zoom, 2 * zoom);
    press(PADMINUS, 1);
    press(PADMINUS, 0);
    EXPECT_EQ(view->zoom, zoom);
}

} // namespace
