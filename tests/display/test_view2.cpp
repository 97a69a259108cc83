// The image view on the headless display: creation, its events (driven through the window
// manager as the editor drives them), pan, zoom, fit, reset, the keypad moves, the resize on
// REDRAW, the coordinate conversions, and the pixels of every kind of raster display.
#include "gl_fixture.h"
#include "qmgr.h"
#include "view2.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{

// Lines the display library sent to its message sink during the current test, each kept as given
// with its trailing newline; SetUp clears it, and the tests compare it whole, so both order and
// repeats count.
std::vector<std::string> messages;
void collect(const char *line)
{
    messages.push_back(line);
}

// Gives the sample of channel c at image point (x, y); make_ras casts the result to uint8_t or
// uint16_t, so it must already be in the plane's range.
typedef std::function<int(int x, int y, int chan)> sample_fn;

// A raster of box x0, y0 .. x0 + w - 1, y0 + h - 1 whose sample of channel c (0..3) at image
// point (x, y) is f(x, y, c); alpha only when `alpha`.
RAS *make_ras(int x0, int y0, int w, int h, int bpp, bool alpha, const sample_fn &f)
{
    // bpp 2 takes the constructor whose planes are read as plane16, any other bpp the one read as
    // plane8; the box is inclusive, so w = 8 from x0 = 0 gives x1 = 7.
    RAS *r = bpp == 2 ? RAS_new4Ls(x0, y0, x0 + w - 1, y0 + h - 1, 3, alpha ? 1 : 0)
                      : RAS_new4L(x0, y0, x0 + w - 1, y0 + h - 1, 3, alpha ? 1 : 0);
    // Channels 0..2 are always filled and channel 3 only with alpha, matching the channel count
    // given to the constructor.
    for (int c = 0; c < (alpha ? 4 : 3); c++)
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                // Planes are row-major from the box's corner, while f gets absolute image
                // coordinates: with x0 = -100 and y0 = 50, plane index 0 holds f(-100, 50, c).
                size_t i = (size_t)y * w + x;
                if (bpp == 2)
                    r->plane16[c][i] = (uint16_t)f(x0 + x, y0 + y, c);
                else
                    r->plane8[c][i] = (uint8_t)f(x0 + x, y0 + y, c);
            }
    return r;
}

uint32_t packed(int r, int g, int b)
{
    // Red in the low byte, green next, blue in bits 16..23, the form gltest_pixel is compared
    // against: packed(30, 31, 32) is 0x201F1E.
    return (uint32_t)r | (uint32_t)g << 8 | (uint32_t)b << 16;
}

// Holds one window manager, at most one view and the raster its redraw shows; the callbacks are
// plain static functions, so they reach the test through `self`.
class ViewTest : public GlTest
{
  protected:
    QMGR *m = nullptr;
    VIEW2 *v = nullptr;
    RAS *ras = nullptr;            // what the redraw callback shows, when set
    std::vector<std::string> seen; // events that reached the editor's handler after the view's
    // Calls of the redraw callback; tests zero it just before the step they measure.
    int redraws = 0;
    // Set in SetUp before any event is dispatched, because editor and redraw take no pointer to
    // the test they belong to.
    static ViewTest *self;

    void SetUp() override
    {
        GlTest::SetUp();
        // Must come before QMGR_new and any dispatch, since a handler may run on the first event.
        self = this;
        messages.clear();
        gl_set_message_sink(collect);
        m = QMGR_new();
    }
    // v and ras are still null in tests that never make a view or raster.
    void TearDown() override
    {
        // The view goes before the manager it is registered with.
        VIEW2_destroy(v);
        QMGR_destroy(m);
        RAS_destroy(ras);
        gl_set_message_sink(nullptr);
    }

    // The second handler on the view's window: it records every event the manager passes on as
    // "dev:val" so tests can see which events the view left for the editor.
    static int editor(void *, Int16 dev, Int16 val)
    {
        self->seen.push_back(std::to_string(dev) + ":" + std::to_string(val));
        return 0;
    }
    // Counts the call and, when a raster is set, shows it, so a REDRAW leaves real pixels to
    // check.
    static void redraw(VIEW2 *vw)
    {
        self->redraws++;
        if (self->ras)
            VIEW2_ras_display(vw, self->ras);
    }

    // A view registered as the editor registers it, with the pointer (and so the focus) in its
    // window and the queue empty.
    VIEW2 *make(int w, int h)
    {
        v = VIEW2_new(m, w, h, "view");
        // The view's handler goes first and the editor's second on the same window, as the editor
        // registers them; the events tests expect in `seen` are the ones reaching the second.
        QMGR_add(m, v->win, VIEW2_event, v, "View 1");
        QMGR_add(m, v->win, editor, this, "View 2");
        VIEW2_set_redraw_callback(v, redraw, 0);
        // Puts the pointer just inside the window so it has the focus; the dispatch then drains
        // the events this and creation queued, and both counters are reset so a test sees only its
        // own effects.
        gltest_pointer(v->win_x + 1, v->win_y + 1);
        dispatch();
        redraws = 0;
        seen.clear();
        return v;
    }
    void dispatch()
    {
        // Loops on qtest, so events a handler queues while being called are dispatched in the same
        // call.
        while (qtest()) {
            Int16 val;
            Int32 dev = qread(&val);
            QMGR_event(m, (Int16)dev, val);
        }
    }
    void press(Device dev) // with the pointer where it is; tied values follow as for a person
    {
        // Queues the down and the up before dispatching, as a person's key press arrives.
        gltest_button(dev, 1);
        gltest_button(dev, 0);
        dispatch();
    }
    void fill(int r, int g, int b) // the whole window, in a colour
    {
        // Clears the whole window to a known colour so pixels the display does not touch can be
        // told apart.
        winset(v->win);
        RGBcolor(r, g, b);
        clear();
    }
    void set(float zoom, int ox, int oy, float aspect = 1)
    {
        // zoom and aspect are written directly while the offsets go through VIEW2_set_offset.
        v->zoom = zoom;
        v->aspect = aspect;
        VIEW2_set_offset(v, ox, oy);
    }
    uint32_t px(int x, int y, int plane = GLTEST_NORMAL)
    {
        return gltest_pixel(v->win, x, y, plane);
    }
};
ViewTest *ViewTest::self = nullptr;

// Each case is a raster size and the zoom and window size creation should pick: 2048 x 1556 halves
// once to 1024 x 778, 1201 wide halves to 600 (600.5 truncated), and 32000 wide stops at 1/16 even
// though 2000 is still wider than the screen.
TEST_F(ViewTest, CreationHalvesTheZoomUntilTheWindowFits)
{
    static const struct {
        const char *id;
        bool centred;
        int w, h;
        float zoom;
        int win_w, win_h;
    } cases[] = {
        {"2k-film", false, 2048, 1556, 0.5f, 1024, 778},
        {"ntsc", false, 720, 486, 1, 720, 486},
        {"just-too-wide", false, 1201, 10, 0.5f, 600, 5},
        {"too-tall", false, 100, 981, 0.5f, 50, 490},
        {"4k-wide", false, 4800, 100, 0.25f, 1200, 25},
        {"huge-stops-at-1/16", false, 32000, 10, 1 / 16.f, 2000, 0},
        {"centred-limit-840", true, 1000, 900, 0.5f, 500, 450},
        {"centred-fits", true, 1200, 840, 1, 1200, 840},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        // Fresh display state per case, so each window is the first one created.
        gltest_reset();
        VIEW2 *w = c.centred ? VIEW2_new_prefposition(m, c.w, c.h, "clip")
                             : VIEW2_new(m, c.w, c.h, "clip");
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->zoom, c.zoom);
        EXPECT_EQ(w->win_width, c.win_w);
        // At 1/16 a 10-pixel height gives 0, and the window is still one pixel tall.
        EXPECT_EQ(w->win_height, std::max(1, c.win_h));
        Int32 sw, sh, ox, oy;
        winset(w->win);
        getsize(&sw, &sh);
        getorigin(&ox, &oy);
        EXPECT_EQ(sw, w->win_width);
        EXPECT_EQ(sh, w->win_height);
        EXPECT_EQ(ox, w->win_x);
        EXPECT_EQ(oy, w->win_y);
        if (c.centred) {
            // Centred windows sit about (640, 512): the 500 x 450 case has its origin at (390,
            // 287).
            EXPECT_EQ(ox, 640 - c.win_w / 2);
            EXPECT_EQ(oy, 512 - c.win_h / 2);
        }
        EXPECT_EQ(w->image_box.x1, c.w - 1);
        EXPECT_EQ(w->image_box.y1, c.h - 1);
        EXPECT_EQ(w->aspect, 1);
        EXPECT_EQ(w->dirty, 1);
        EXPECT_EQ(w->lookup_on, 0);
        EXPECT_EQ(w->lookup_mid, 127.5f);
        EXPECT_EQ(isqueued(F2KEY), 1);
        EXPECT_EQ(isqueued(PAD9), 1);
        EXPECT_EQ(isqueued(SPACEKEY), c.centred ? 0 : 1); // the modifiers only for VIEW2_new
        // Zoom 1 and above shows "1:1" here, below it "1:N" with N = 1 / zoom, so 1/16 gives "clip
        // 1:16".
        std::string zoom = c.zoom >= 1 ? "1:1" : "1:" + std::to_string((int)(1 / c.zoom));
        EXPECT_STREQ(gltest_title(w->win), ("clip " + zoom + "\n").c_str());
        VIEW2_destroy(w);
    }
    // A zero dimension yields no view and exactly one error message.
    EXPECT_EQ(VIEW2_new(m, 0, 10, "empty"), nullptr);
    EXPECT_EQ(messages, std::vector<std::string>{"view2 ERROR: bad image size 0 x 10\n"});
}

// Zoom at and above 1 reads "N:1" and below it "1:N"; the aspect never enters, so zoom 4 at aspect
// 0.5 is still "4:1".
TEST_F(ViewTest, TitleShowsTheZoomAloneAsARatio)
{
    make(64, 32);
    static const struct {
        float zoom, aspect;
        const char *title;
    } cases[] = {{1, 1, "view 1:1\n"},    {2, 1, "view 2:1\n"},         {32, 1, "view 32:1\n"},
                 {0.5f, 1, "view 1:2\n"}, {1 / 16.f, 1, "view 1:16\n"}, {4, 0.5f, "view 4:1\n"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        set(c.zoom, 0, 0, c.aspect);
        VIEW2_set_title(v);
        EXPECT_STREQ(gltest_title(v->win), c.title);
    }
}

// F2 and keypad plus double the zoom, F3 and keypad minus halve it, within 1/16 .. 32; the offsets
// change so the image point under the pointer stays put.
TEST_F(ViewTest, ZoomKeepsThePointedImagePointAndStopsAtItsLimits)
{
    static const struct {
        const char *id;
        Device key; // F2 in, F3 out
        float zoom, aspect, after;
    } cases[] = {
        {"in", F2KEY, 1, 1, 2},
        {"in-16-to-32", F2KEY, 16, 1, 32},
        {"in-stops-at-32", F2KEY, 32, 1, 32},
        {"out", F3KEY, 1, 1, 0.5f},
        {"out-to-1/16", F3KEY, 0.125f, 1, 1 / 16.f},
        {"out-stops-at-1/16", F3KEY, 1 / 16.f, 1, 1 / 16.f},
        {"in-anamorphic", F2KEY, 2, 0.5f, 4},
        {"out-anamorphic", F3KEY, 2, 0.5f, 1},
        {"keypad-plus-in", PADPLUSKEY, 2, 1, 4},
        {"keypad-minus-out", PADMINUS, 2, 1, 1},
    };
    make(200, 100);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        set(c.zoom, -37, 21, c.aspect);
        int sx = v->win_x + 123, sy = v->win_y + 45;
        gltest_pointer(sx, sy);
        float before[2], after[2];
        VIEW2_screen_to_pos(v, sx, sy, before);
        int ox = v->offset_x, oy = v->offset_y;
        redraws = 0;
        seen.clear();
        press(c.key);
        EXPECT_EQ(v->zoom, c.after);
        VIEW2_screen_to_pos(v, sx, sy, after);
        // At a limit the key changes nothing, so the offsets must be exactly as before.
        if (c.after == c.zoom) {
            EXPECT_EQ(v->offset_x, ox);
            EXPECT_EQ(v->offset_y, oy);
        } else {
            // offsets are truncated to whole pixels: the point moves by less than one pixel
            EXPECT_NEAR(after[0], before[0], 1 / c.after);
            EXPECT_NEAR(after[1], before[1], 1 / (c.after * c.aspect));
            // A zoom that changes redraws once.
            EXPECT_EQ(redraws, 1);
        }
        // the key's tied pointer values are the view's, not stray motion for the editor
        EXPECT_EQ(seen, (std::vector<std::string>{std::to_string(c.key) + ":0",
                                                  "266:" + std::to_string(sx),
                                                  "267:" + std::to_string(sy)}));
    }
    // the offsets of one zoom, by hand: pointer at window (123, 45), offsets (-37, 21), 1 -> 2
    set(1, -37, 21);
    gltest_pointer(v->win_x + 123, v->win_y + 45);
    press(F2KEY);
    // The point under the pointer is x = (123 - (-37)) / 1 = 160; at zoom 2 it must stay at window
    // x 123, so offset_x = 123 - 320 = -197, and likewise offset_y = 45 - 24 * 2 = -3.
    EXPECT_EQ(v->offset_x, 123 - (123 + 37) * 2);
    EXPECT_EQ(v->offset_y, 45 - (45 - 21) * 2);
    EXPECT_STREQ(gltest_title(v->win), "view 2:1\n");
}

// The keypad is laid out like the window: 7, 9, 1 and 3 go to the image's corners, 5 to its
// centre, and 8, 2, 4 and 6 step by 64 window pixels.
TEST_F(ViewTest, KeypadMovesTheImageCornerOrCentreToTheWindow)
{
    static const struct {
        Device key;
        int ox, oy;
    } cases[] = {
        // image box (10, 20) .. (109, 99), zoom 2, window 100 x 80, offsets (5, 7) before
        {PAD1, -10, -20},
        {PAD7, -10, 80 - 99 * 2},
        {PAD3, 100 - 109 * 2, -20},
        {PAD9, 100 - 109 * 2, 80 - 99 * 2},
        {PAD5, 50 - 59 * 2, 40 - 59 * 2},
        {PAD2, 5, 7 - 64},
        {PAD8, 5, 7 + 64},
        {PAD6, 5 + 64, 7},
        {PAD4, 5 - 64, 7},
    };
    make(100, 80);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        v->image_box = {10, 20, 109, 99};
        set(2, 5, 7, 0.5f); // the moves use the zoom, not the aspect
        redraws = 0;
        press(c.key);
        EXPECT_EQ(v->offset_x, c.ox);
        EXPECT_EQ(v->offset_y, c.oy);
        // Every keypad move redraws once.
        EXPECT_EQ(redraws, 1);
    }
}

TEST_F(ViewTest, ResetAndFitPlaceTheRaster)
{
    make(200, 100);
    Int32 wx = v->win_x, wy = v->win_y;
    // reset: zoom 1, the raster's corner at the window's corner
    v->image_box = {10, 20, 209, 119};
    set(4, 3, 3, 0.5f);
    // F1 brings the zoom back to 1, retitles the window and redraws once.
    press(F1KEY);
    EXPECT_EQ(v->zoom, 1);
    EXPECT_EQ(v->offset_x, -10);
    EXPECT_EQ(v->offset_y, -10);
    EXPECT_STREQ(gltest_title(v->win), "view 1:1\n");
    EXPECT_EQ(redraws, 1);

    // The window takes the raster's size at the zoom as far as the screen reaches, its upper
    // left corner staying where it is (the screen's origin is at the bottom left).
    const int top = wy + 99;
    // F4 sizes the window to the image box at the zoom and clips it to the screen (0..1279 by
    // 0..1023), keeping the window's top left corner: at zoom 2 the 200 x 100 box needs 400 x 200,
    // so the bottom drops to top - 199.
    const struct {
        const char *id;
        int x, y; // the window's lower left corner before the fit (200 x 100)
        BOX2L box;
        float zoom;
        int ox, oy;
        BOX2L screen; // the window after the fit
        int after_ox, after_oy;
    } cases[] = {
        {"unchanged", wx, wy, {0, 0, 199, 99}, 1, 0, 0, {wx, wy, wx + 199, top}, 0, 0},
        {"box-off-origin",
         wx,
         wy,
         {10, 20, 209, 119},
         1,
         -10,
         -20,
         {wx, wy, wx + 199, top},
         -10,
         -20},
        {"zoomed-grows-right-and-down",
         wx,
         wy,
         {0, 0, 199, 99},
         2,
         -50,
         -20,
         {wx, top - 199, wx + 399, top},
         0,
         0},
        {"half-shrinks-towards-the-top",
         wx,
         wy,
         {0, 0, 199, 99},
         0.5f,
         0,
         0,
         {wx, top - 49, wx + 99, top},
         0,
         0},
        {"beyond-the-screen-stops-at-its-edges",
         wx,
         wy,
         {0, 0, 199, 99},
         16,
         -900,
         -300,
         {wx, 0, 1279, top},
         0,
         0},
        {"corner-off-the-screen-comes-back",
         -50,
         1000,
         {0, 0, 199, 99},
         1,
         0,
         0,
         {0, 924, 199, 1023},
         0,
         0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        winset(v->win);
        // Moving the window directly bypasses the view, so its record of the geometry is set by
        // hand to match before the fit reads it.
        winposition(c.x, c.x + 199, c.y, c.y + 99);
        v->win_x = c.x;
        v->win_y = c.y;
        v->win_width = 200;
        v->win_height = 100;
        v->image_box = c.box;
        set(c.zoom, c.ox, c.oy);
        // The pointer inside the window gives the view the focus, so F4 reaches it.
        gltest_pointer(c.x + 60, c.y + 10); // the view has the focus
        press(F4KEY);
        BOX2L got;
        VIEW2_get_viewport(v, &got);
        EXPECT_EQ(got.x0, c.screen.x0);
        EXPECT_EQ(got.y0, c.screen.y0);
        EXPECT_EQ(got.x1, c.screen.x1);
        EXPECT_EQ(got.y1, c.screen.y1);
        EXPECT_EQ(v->win_width, c.screen.x1 - c.screen.x0 + 1);
        // After the fit the image corner sits at the window corner: offsets are 0 for a box at the
        // origin and -10, -20 for one starting at (10, 20) at zoom 1.
        EXPECT_EQ(v->offset_x, c.after_ox);
        EXPECT_EQ(v->offset_y, c.after_oy);
        EXPECT_EQ(v->zoom, c.zoom);
    }

    // Fit at a high zoom, then reset and fit again: the window comes back to the raster's size
    // where it was, not to the bottom of the screen.
    winset(v->win);
    winposition(wx, wx + 199, wy, wy + 99);
    v->image_box = {0, 0, 199, 99};
    set(8, -700, -300);
    gltest_pointer(wx + 10, wy + 10);
    // Zoom 8 makes the window as big as the screen allows, pinned at the old top.
    press(F4KEY);
    BOX2L big, back;
    VIEW2_get_viewport(v, &big);
    EXPECT_EQ(big.y1, top);
    EXPECT_EQ(big.x0, wx);
    press(F1KEY);
    // After F1 the zoom is 1 again, so this fit shrinks the window back to 200 x 100 under the
    // same top.
    press(F4KEY);
    VIEW2_get_viewport(v, &back);
    EXPECT_EQ((std::vector<int>{back.x0, back.y0, back.x1, back.y1}),
              (std::vector<int>{wx, wy, wx + 199, top}));
}

// Image x = (sx - ox) / zoom and image y = (sy - oy) / (zoom * aspect), sx and sy relative to the
// window: the "anamorphic-zoom-4" case gives (12 + 8) / 4 = 5 and (20 - 2) / 2 = 9.
TEST_F(ViewTest, ConversionsFollowZoomAspectOffsetAndOrigin)
{
    make(64, 32);
    static const struct {
        const char *id;
        float zoom, aspect;
        int ox, oy;
        int sx, sy;   // screen point, relative to the window origin
        float ix, iy; // its image point
    } cases[] = {
        {"unit", 1, 1, 0, 0, 10, 20, 10, 20},
        {"offset", 1, 1, -5, 7, 10, 20, 15, 13},
        {"zoom-2", 2, 1, 4, 6, 10, 20, 3, 7},
        {"zoom-1/4", 0.25f, 1, 0, 0, 10, 20, 40, 80},
        {"anamorphic", 1, 0.5f, 0, 0, 10, 20, 10, 40},
        {"anamorphic-zoom-4", 4, 0.5f, -8, 2, 12, 20, 5, 9},
        {"fraction", 2, 0.5f, 0, 0, 3, 3, 1.5f, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        set(c.zoom, c.ox, c.oy, c.aspect);
        float p[2];
        VIEW2_screen_to_pos(v, v->win_x + c.sx, v->win_y + c.sy, p);
        EXPECT_FLOAT_EQ(p[0], c.ix);
        EXPECT_FLOAT_EQ(p[1], c.iy);
        Int32 s[2];
        VIEW2_pos_to_screen(v, c.ix, c.iy, s);
        EXPECT_EQ(s[0], v->win_x + c.sx);
        EXPECT_EQ(s[1], v->win_y + c.sy);
        // a point inside a pixel goes to the screen pixel it falls in (floor)
        VIEW2_pos_to_screen(v, c.ix + 0.25f / c.zoom, c.iy - 0.25f / (c.zoom * c.aspect), s);
        EXPECT_EQ(s[0], v->win_x + c.sx);
        EXPECT_EQ(s[1], v->win_y + c.sy - 1);
    }
    // Anamorphic on means aspect 0.5.
    VIEW2_set_anamorphic(v, 1);
    EXPECT_EQ(v->aspect, 0.5f);
    EXPECT_EQ(VIEW2_get_anamorphic(v), 1);
    VIEW2_set_anamorphic(v, 0);
    EXPECT_EQ(VIEW2_get_anamorphic(v), 0);
    // centring, and drawing in image coordinates
    set(2, 0, 0, 0.5f);
    // Centring image (10, 4) in the 64 x 32 window at zoom 2 and aspect 0.5: offset_x = 32 - 10 *
    // 2 = 12 and offset_y = 16 - 4 * 2 * 0.5 = 12.
    VIEW2_center(v, 10, 4);
    EXPECT_EQ(v->offset_x, 32 - 20);
    EXPECT_EQ(v->offset_y, 16 - 4);
    // After this, drawing coordinates are image coordinates: x 3.5 maps to 3.5 * 2 + 12 = 19 and y
    // 5.5 to 5.5 + 12 = 17.5, in window row 17.
    VIEW2_setup_lines(v);
    drawmode(OVERDRAW);
    color(2);
    pnt2(3.5f, 5.5f); // the centre of image pixel (3, 5): its cell is x 18..19, y 17
    drawmode(NORMALDRAW);
    EXPECT_EQ(px(19, 17, GLTEST_OVERLAY), 2u);
}

// A REDRAW with a new size scales the zoom with the square root of the area ratio, as these cases
// show (1.2 keeps zoom 1, 1.414 gives 2), and keeps the image point at the old centre at the new
// centre: for "double", 200 - 120 * 2 = -40 and 100 - 40 * 2 = 20.
TEST_F(ViewTest, RedrawAfterAResizeZoomsWithTheAreaAroundTheOldCentre)
{
    static const struct {
        const char *id;
        int w, h;
        float aspect, zoom;
        int ox, oy;
    } cases[] = {
        // window 200 x 100 at zoom 1 and offsets (-20, 10): the centre shows image (120, 40),
        // or (120, 80) squeezed
        {"double", 400, 200, 1, 2, 200 - 240, 100 - 80},
        {"double-anamorphic", 400, 200, 0.5f, 2, 200 - 240, 100 - 80},
        {"grow-20%", 240, 120, 1, 1, -20 + 20, 10 + 10},
        {"halve", 100, 50, 1, 0.5f, 50 - 60, 25 - 20},
        {"quadruple", 800, 400, 1, 4, 400 - 480, 200 - 160},
        {"wider", 300, 100, 1, 1, -20 + 50, 10},
        {"twice-as-wide", 400, 100, 1, 2, 200 - 240, 50 - 80}, // r = 1.41421356
    };
    make(200, 100);
    Int32 wx = v->win_x, wy = v->win_y;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        winset(v->win);
        // Back to 200 x 100 before each case; the dispatch takes that resize, so its REDRAW does
        // not count.
        winposition(wx, wx + 199, wy, wy + 99);
        dispatch();
        set(1, -20, 10, c.aspect);
        redraws = 0;
        winposition(wx, wx + c.w - 1, wy, wy + c.h - 1); // the display announces a REDRAW
        dispatch();
        EXPECT_EQ(v->win_width, c.w);
        EXPECT_EQ(v->win_height, c.h);
        EXPECT_EQ(v->zoom, c.zoom);
        EXPECT_EQ(v->offset_x, c.ox);
        EXPECT_EQ(v->offset_y, c.oy);
        EXPECT_EQ(redraws, 1);
        Screencoord l, r, b, t;
        // The viewport follows the new window size.
        getviewport(&l, &r, &b, &t);
        EXPECT_EQ(r, c.w - 1);
        EXPECT_EQ(t, c.h - 1);
    }
    // a REDRAW of the same size only redraws
    redraws = 0;
    int ox = v->offset_x;
    gltest_event(REDRAW, (Int16)v->win);
    dispatch();
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(v->offset_x, ox);
}

// A middle drag pans only while space or a control key is held, or with pan-middle set; the
// offsets then move by the pointer's whole travel, (30, -20) here.
TEST_F(ViewTest, MiddleDragPansOnlyWithAModifierOrThePanMiddleSetting)
{
    static const struct {
        const char *id;
        Device modifier; // 0 for none
        int pan_middle;
        bool pans;
    } cases[] = {
        {"no-key", 0, 0, false},
        {"space", SPACEKEY, 0, true},
        {"left-ctrl", LEFTCTRLKEY, 0, true},
        {"right-ctrl", RIGHTCTRLKEY, 0, true},
        {"pan-middle", 0, 1, true},
    };
    make(200, 100);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        set(1, 3, 4);
        VIEW2_pan_middle(v, c.pan_middle);
        int sx = v->win_x + 50, sy = v->win_y + 50;
        gltest_pointer(sx, sy);
        if (c.modifier)
            gltest_button(c.modifier, 1);
        gltest_button(MIDDLEMOUSE, 1);
        // the drag arrives while the view follows the pointer
        gltest_script_pointer(sx + 10, sy + 5);
        // A key typed mid-drag; with KEYBD queued it must still reach the editor while the view
        // follows the pointer.
        gltest_script_key('k');
        gltest_script_pointer(sx + 30, sy - 20);
        gltest_script_button(MIDDLEMOUSE, 0);
        redraws = 0;
        seen.clear();
        qdevice(KEYBD);
        if (c.pans) {
            dispatch();
            EXPECT_EQ(v->offset_x, 3 + 30);
            EXPECT_EQ(v->offset_y, 4 - 20);
            EXPECT_GE(redraws, 1);
            // The pointer motion is queued only while the drag lasts.
            EXPECT_EQ(isqueued(MOUSEX), 0); // queued for the drag only
            // typing during the drag still reached the editor's handler
            EXPECT_NE(std::find(seen.begin(), seen.end(), "513:107"), seen.end());
        } else {
            dispatch(); // the press goes on to the editor's handler
            EXPECT_EQ(seen.front(), "102:1");
            // Without panning the scripted motion and release stay unread, so they are drained
            // here before the next case.
            while (gltest_script_left()) // the rest of the scripted drag, unused
                qread(nullptr);
            EXPECT_EQ(v->offset_x, 3);
            EXPECT_EQ(v->offset_y, 4);
        }
        // Releasing the modifier and unqueueing the keyboard leave the next case with no key held.
        unqdevice(KEYBD);
        dispatch();
        if (c.modifier)
            gltest_button(c.modifier, 0);
        dispatch();
    }
}

// Space or a control key held sets VIEW2_CURSOR on the window and releasing it restores 0; each
// press and release still reaches the editor, four events in all.
TEST_F(ViewTest, AModifierKeySetsTheCursorAndStillReachesTheEditor)
{
    make(64, 32);
    gltest_button(SPACEKEY, 1);
    dispatch();
    EXPECT_EQ(gltest_cursor(v->win), VIEW2_CURSOR);
    gltest_button(SPACEKEY, 0);
    gltest_button(LEFTCTRLKEY, 1);
    dispatch();
    EXPECT_EQ(gltest_cursor(v->win), VIEW2_CURSOR);
    gltest_button(LEFTCTRLKEY, 0);
    dispatch();
    EXPECT_EQ(gltest_cursor(v->win), 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"83:1", "83:0", "3:1", "3:0"}));
}

// Once frozen, neither a redraw nor a direct raster display draws anything, and the owed redraw
// stays marked dirty until the window is thawed and redrawn.
TEST_F(ViewTest, AnIconifiedViewDrawsNothingUntilRestored)
{
    make(8, 4);
    ras = make_ras(0, 0, 8, 4, 1, false, [](int, int, int) { return 200; });
    gltest_event(WINFREEZE, (Int16)v->win);
    dispatch();
    EXPECT_EQ(v->frozen, 1);
    VIEW2_ras_display(v, ras);
    v->dirty = 1;
    VIEW2_redraw(v);
    EXPECT_EQ(redraws, 0);
    EXPECT_EQ(v->dirty, 1); // still owed
    EXPECT_EQ(px(0, 0), 0u);
    gltest_event(WINTHAW, (Int16)v->win);
    gltest_event(REDRAW, (Int16)v->win);
    dispatch();
    EXPECT_EQ(v->frozen, 0);
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(v->dirty, 0);
    // After the thaw the redraw callback shows the raster, so the far corner holds its grey.
    EXPECT_EQ(px(7, 3), packed(200, 200, 200));
}

// Rasters smaller than the window, shown at zoom 1 and below: window pixel (x0 + i, y0 + j)
// shows image pixel (c0 + i * e, r0 + j * d), for cols x rows pixels; nothing else is drawn.
TEST_F(ViewTest, ZoomsBelowOneTakeEveryNthPixel)
{
    static const struct {
        const char *id;
        float zoom, aspect;
        int ox, oy;
        int x0, y0, cols, rows, c0, e, r0, d;
    } cases[] = {
        {"unit", 1, 1, 0, 0, 0, 0, 64, 32, 0, 1, 0, 1},
        {"half", 0.5f, 1, 0, 0, 0, 0, 32, 16, 0, 2, 0, 2},
        {"half-cut", 0.5f, 1, -5, -3, 0, 0, 27, 13, 10, 2, 6, 2},
        {"quarter", 0.25f, 1, 3, 2, 3, 2, 16, 8, 0, 4, 0, 4},
        {"anamorphic", 1, 0.5f, 0, 0, 0, 0, 64, 16, 0, 1, 0, 2},
        {"quarter-anamorphic", 0.25f, 0.5f, 1, 1, 1, 1, 16, 4, 0, 4, 0, 8},
    };
    make(64, 32);
    for (int bpp : {1, 2}) {
        RAS_destroy(ras);
        int scale = bpp == 2 ? 256 : 1; // a 16-bit sample shows its high byte
        ras = make_ras(0, 0, 64, 32, bpp, false, [&](int x, int y, int c) {
            // Red is x * 4, green y * 8 and blue 7; a 16-bit sample is that times 256 plus 255, so
            // x = 3 gives 3327 with high byte 12, the same 12 as the 8-bit raster.
            return (c == 0 ? x * 4 : c == 1 ? y * 8 : 7) * scale + (scale - 1);
        });
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.id) + (bpp == 2 ? " 16-bit" : ""));
            fill(0, 0, 0);
            set(c.zoom, c.ox, c.oy, c.aspect);
            // In "half-cut" offsets (-5, -3) at zoom 0.5 start the window at image column 10 and
            // row 6, leaving (64 - 10) / 2 = 27 columns and (32 - 6) / 2 = 13 rows.
            VIEW2_ras_display(v, ras);
            int wrong = 0;
            for (int y = 0; y < 32; y++)
                for (int x = 0; x < 64; x++) {
                    int i = x - c.x0, j = y - c.y0;
                    uint32_t want = 0;
                    if (i >= 0 && i < c.cols && j >= 0 && j < c.rows)
                        want = packed((c.c0 + i * c.e) * 4, (c.r0 + j * c.d) * 8, 7);
                    wrong += px(x, y) != want;
                }
            EXPECT_EQ(wrong, 0);
        }
    }
}

// At zoom 4 each column is 4 window pixels wide; a first column cut by the window's left edge
// shows only its visible pixels.
TEST_F(ViewTest, ZoomedColumnsAndAPartlyVisibleFirstColumn)
{
    // With ox = -2 image column 0 starts at window column -2, so only its last two pixels show;
    // with ox = -7 column 1 spans -3..0 and shows one.
    static const struct {
        int ox;
        const char *row; // window columns 0..39: the image column shown, '.' none
    } cases[] = {
        {-2, "001111222233334444555566667777.........."},
        {-4, "1111222233334444555566667777............"},
        {-7, "1222233334444555566667777..............."},
        {3, "...00001111222233334444555566667777....."},
    };
    make(64, 32);
    // Only red varies, 10 + the column, so a pixel's packed value minus 10 is the image column it
    // shows.
    ras = make_ras(0, 0, 8, 4, 1, false, [](int x, int, int c) { return c == 0 ? 10 + x : 0; });
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ox);
        fill(0, 0, 0);
        set(4, c.ox, 0);
        VIEW2_ras_display(v, ras);
        for (int y : {0, 15, 16}) {
            std::string row;
            for (int x = 0; x < 40; x++) {
                uint32_t p = px(x, y);
                row += p ? (char)('0' + (int)p - 10) : '.';
            }
            // Four rows of 4 pixels each fill window rows 0..15; row 16 must stay empty.
            EXPECT_EQ(row, y < 16 ? c.row : std::string(40, '.')) << "window row " << y;
        }
    }
}

// 800 x 600 pixels go in two bands; every pixel lands, at both depths and through a lookup.
TEST_F(ViewTest, LargeDisplaysAreWrittenInBandsAtTheirPlace)
{
    make(800, 600);
    static const struct {
        const char *id;
        int bpp;
        float low, mid, high;
    } cases[] = {
        {"8-bit", 1, 0, 127.5f, 255}, {"16-bit", 2, 0, 127.5f, 255}, {"lookup", 1, 10, 60, 110}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        RAS_destroy(ras);
        int scale = c.bpp == 2 ? 256 : 1;
        // The pattern changes with every pixel and channel; the 16-bit raster holds it times 256,
        // so its high byte is the same value.
        auto byte = [](int x, int y, int ch) { return (x * 7 + y * 3 + ch * 50) & 0xFF; };
        ras = make_ras(-100, 50, 800, 600, c.bpp, false,
                       [&](int x, int y, int ch) { return byte(x, y, ch) * scale; });
        // The first two cases give the identity lookup, so lookup_on stays 0 and the pixels are
        // the raw samples; the third turns it on.
        VIEW2_set_lookup(v, c.low, c.mid, c.high);
        set(1, 100, -50);
        VIEW2_ras_display(v, ras);
        EXPECT_EQ(v->image_box.x0, -100);
        // Displaying a raster takes its box as the image box: 50 + 600 - 1 = 649.
        EXPECT_EQ(v->image_box.y1, 649);
        int wrong = 0;
        for (int y = 0; y < 600; y++)
            for (int x = 0; x < 800; x++) {
                int r = byte(x - 100, y + 50, 0), g = byte(x - 100, y + 50, 1),
                    b = byte(x - 100, y + 50, 2);
                // With the lookup on, all three channels go through the same 256-entry table.
                uint32_t want = v->lookup_on ? packed(v->lookup[r], v->lookup[g], v->lookup[b])
                                             : packed(r, g, b);
                wrong += px(x, y) != want;
            }
        EXPECT_EQ(wrong, 0);
    }
}

// low maps to 0, high to 255 and mid to 128: in "linear" 35, halfway from 10 to 60, gives 64;
// "inverted" swaps the ends, so 51 gives 204; "step" makes everything from 100 up white.
TEST_F(ViewTest, LookupMapsLowToBlackHighToWhiteAndMidToGrey)
{
    static const struct {
        const char *id;
        float low, mid, high;
        int on;
        std::vector<std::pair<int, int>> entries; // i, lookup[i]
    } cases[] = {
        {"identity", 0, 127.5f, 255, 0, {{0, 0}, {77, 77}, {255, 255}}},
        {"nearly-identity", 0.05f, 127.45f, 254.95f, 0, {{1, 1}, {254, 254}}},
        {"linear", 10, 60, 110, 1, {{0, 0}, {10, 0}, {35, 64}, {60, 128}, {110, 255}, {200, 255}}},
        {"gamma", 0, 63.75f, 255, 1, {{0, 0}, {16, 64}, {64, 128}, {255, 255}}},
        {"inverted", 255, 127.5f, 0, 1, {{0, 255}, {255, 0}, {51, 204}}},
        {"step", 100, 100, 100, 1, {{99, 0}, {100, 255}, {255, 255}}},
        {"mid-outside", 0, 300, 255, 1, {{51, 51}, {204, 204}}},
        {"not-a-number", NAN, 1, 2, 1, {{0, 0}, {128, 0}}},
    };
    make(8, 4);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        VIEW2_set_lookup(v, c.low, c.mid, c.high);
        EXPECT_EQ(v->lookup_on, c.on);
        for (auto &e : c.entries)
            EXPECT_EQ(v->lookup[e.first], e.second) << "entry " << e.first;
        for (int i = 0; i < 256; i++)
            ASSERT_TRUE(v->lookup[i] >= 0 && v->lookup[i] <= 255);
        float l, md, h;
        VIEW2_get_lookup(v, &l, &md, &h);
        // The getter returns the values last set, NaN as NaN.
        EXPECT_TRUE(l == c.low || (std::isnan(l) && std::isnan(c.low)));
        EXPECT_EQ(md, c.mid);
        EXPECT_EQ(h, c.high);
    }
}

TEST_F(ViewTest, AlphaShowsAsGreyAndAsOverlayMarks)
{
    make(8, 4);
    // The colour is (30, 31, 32) everywhere; alpha is 90 + x where (x + y) % 3 is 0 and 0
    // elsewhere.
    auto f = [](int x, int y, int c) { return c < 3 ? 30 + c : (x + y) % 3 ? 0 : 90 + x; };
    ras = make_ras(0, 0, 8, 4, 1, true, f);
    VIEW2_ras_display_alpha(v, ras);
    VIEW2_ras_display_overlay(v, ras);
    // The overlay display returns the draw mode to normal.
    EXPECT_EQ(getdrawmode(), NORMALDRAW);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 8; x++) {
            int a = f(x, y, 3);
            // The alpha display shows alpha as grey, and the overlay marks exactly the pixels
            // whose alpha is non-zero with index 1.
            EXPECT_EQ(px(x, y), packed(a, a, a)) << x << "," << y;
            EXPECT_EQ(px(x, y, GLTEST_OVERLAY), a ? 1u : 0u) << x << "," << y;
        }
    EXPECT_TRUE(messages.empty());

    // without alpha: the colour, and the overlay untouched
    RAS *plain = make_ras(0, 0, 8, 4, 1, false, f);
    // Without an alpha channel each call reports once; the alpha display then shows the colour and
    // the overlay keeps the marks already there, so (3, 0), alpha 93 before, still reads 1.
    VIEW2_ras_display_alpha(v, plain);
    VIEW2_ras_display_overlay(v, plain);
    EXPECT_EQ(messages, (std::vector<std::string>{"No alpha channel\n", "No alpha channel\n"}));
    EXPECT_EQ(px(3, 0), packed(30, 31, 32));
    EXPECT_EQ(px(3, 0, GLTEST_OVERLAY), 1u);
    RAS_destroy(plain);
}

// Image box (0, 0)..(9, 4) at zoom 2 and offsets (3, 4) covers window x 3..22 and y 4..13;
// everything else takes the current colour.
TEST_F(ViewTest, ClearOutsideLeavesExactlyTheImageCells)
{
    static const struct {
        const char *id;
        float zoom, aspect;
        int ox, oy;
        int x0, y0, x1, y1; // window pixels of the image cells, inclusive
    } cases[] = {
        {"zoom-2", 2, 1, 3, 4, 3, 4, 22, 13},
        {"anamorphic", 2, 0.5f, 3, 4, 3, 4, 22, 8},
        {"cut-left-and-bottom", 2, 1, -6, -2, 0, 0, 13, 7},
        {"covers-all", 8, 1, -4, -4, -1, -1, -1, -1},
        {"half", 0.5f, 1, 10, 1, 10, 1, 14, 2},
    };
    make(64, 32);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        fill(0, 0, 255);
        set(c.zoom, c.ox, c.oy, c.aspect);
        RGBcolor(255, 0, 0);
        VIEW2_clear_outside(v, 0, 0, 9, 4);
        int wrong = 0;
        for (int y = 0; y < 32; y++)
            for (int x = 0; x < 64; x++) {
                bool inside = c.x0 < 0 || (x >= c.x0 && x <= c.x1 && y >= c.y0 && y <= c.y1);
                // The blue fill survives only on the image cells, the rest is painted red.
                wrong += px(x, y) != (inside ? BLUE_PX : RED_PX);
            }
        EXPECT_EQ(wrong, 0);
        Screencoord l, r, b, t;
        getviewport(&l, &r, &b, &t);
        EXPECT_EQ(r, 63); // the whole window again
        EXPECT_EQ(t, 31);
    }
}

// Destroying the view drops both registrations on its window, the editor's too, and closes the
// window, so a later REDRAW for its id calls nobody.
TEST_F(ViewTest, DestroyDropsTheRegistrationsOfItsWindow)
{
    make(8, 4);
    Int32 win = v->win;
    VIEW2_destroy(v);
    // Cleared so TearDown does not destroy the view again.
    v = nullptr;
    QMGR_event(m, REDRAW, (Int16)win); // neither the view nor the editor is called
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(m->entries, nullptr);
    EXPECT_EQ(gltest_title(win), nullptr);
}

// Each entry point given a null record reports one line naming itself and what was null;
// VIEW2_event then returns 0.
TEST_F(ViewTest, NullRecordsAreReported)
{
    VIEW2_ras_display(nullptr, nullptr);
    make(8, 4);
    VIEW2_ras_display(v, nullptr);
    EXPECT_EQ(VIEW2_event(nullptr, REDRAW, 1), 0);
    VIEW2_zoom_in(nullptr);
    EXPECT_EQ(messages,
              (std::vector<std::string>{"view2 ERROR: VIEW2_ras_display called on NULL VIEW2\n",
                                        "view2 ERROR: VIEW2_ras_display called on NULL RAS\n",
                                        "view2 ERROR: VIEW2_event called on NULL VIEW2\n",
                                        "view2 ERROR: VIEW2_zoom_in called on NULL VIEW2\n"}));
}

} // namespace
