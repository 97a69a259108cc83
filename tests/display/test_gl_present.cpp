// What the graphics layer presents, and how: only the tiles that changed, the composition of the
// planes into a backend's image, and the one message sink of the display library.
#include "gl_backend.h"
#include "gl_fixture.h"
#include "qmgr.h"

#include <functional>
#include <string>
#include <vector>

namespace
{

using PresentTest = GlTest;

std::vector<std::string> lines;
void collect(const char *line)
{
    lines.push_back(line);
}

// Tiles are 32 x 32 pixels: a 100 x 70 window has 4 x 3 of them, the last column 4 pixels wide
// and the last row 6 pixels high.
TEST_F(PresentTest, OnlyTheTilesThatChangedArePresented)
{
    Int32 win = open(100, 70);
    EXPECT_EQ(gltest_presented_pixels(win), 100 * 70); // a new window shows everything
    EXPECT_EQ(gltest_presented_pixels(win), 0);
    static const struct {
        const char *id;
        std::function<void()> draw;
        long pixels;
    } steps[] = {
        {"one-point", [] { pnt2i(40, 40); }, 1024},
        {"corner-tile", [] { pnt2i(99, 69); }, 4 * 6},
        {"line-across-a-row",
         [] {
             RGBcolor(1, 2, 3);
             recti(0, 33, 99, 33);
         },
         100 * 32},
        {"block-over-four-tiles",
         [] {
             std::vector<uint32_t> px(100, 0x123456);
             lrectwrite(30, 30, 39, 39, px.data());
         },
         4 * 1024},
        {"zoomed-block",
         [] {
             uint32_t px[2] = {1, 2};
             rectzoom(20, 1);
             lrectwrite(0, 0, 1, 0, px); // 40 pixels wide: two tiles
             rectzoom(1, 1);
         },
         2 * 1024},
        {"overlay-mark",
         [] {
             drawmode(OVERDRAW);
             color(1);
             pnt2i(5, 5);
             pnt2i(70, 40);
         },
         2 * 1024},
        {"overlay-colour-unchanged", [] { mapcolor(1, 0, 0, 0); }, 0},
        {"overlay-colour", [] { mapcolor(1, 255, 0, 0); }, 2 * 1024},
        // clearing the overlay touches only the tiles with marks, and then none
        {"overlay-clear",
         [] {
             color(0);
             clear();
         },
         2 * 1024},
        {"overlay-clear-again", [] { clear(); }, 0},
        {"overlay-colour-without-marks", [] { mapcolor(1, 0, 255, 0); }, 0},
        {"normal-clear-in-a-viewport",
         [] {
             drawmode(NORMALDRAW);
             viewport(64, 99, 0, 31);
             clear();
             viewport(0, 99, 0, 69);
         },
         36 * 32},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.id);
        s.draw();
        EXPECT_EQ(gltest_presented_pixels(win), s.pixels);
    }
    // the back buffer shows, all of it, at the swap only
    doublebuffer();
    gconfig();
    gltest_presented_pixels(win);
    pnt2i(1, 1);
    EXPECT_EQ(gltest_presented_pixels(win), 0);
    swapbuffers();
    EXPECT_EQ(gltest_presented_pixels(win), 100 * 70);
}

// The overlay over the normal planes, the pop-up plane over both; in the core's layout and in
// 0x00RRGGBB, bottom row first or top row first, for RGB and colour-index windows.
TEST_F(PresentTest, ComposedRectanglesMatchThePlanes)
{
    Int32 a = open(40, 36, 100, 100);
    Int32 b = open(40, 36, 140, 100, false);
    for (Int32 w : {a, b}) {
        winset(w);
        for (int y = 0; y < 36; y++)
            for (int x = 0; x < 40; x++) {
                uint32_t v = w == a ? (uint32_t)(x * 5 | y * 7 << 8 | (x + y) << 16)
                                    : (uint32_t)((x + y) % 16);
                lrectwrite(x, y, x, y, &v);
            }
        drawmode(OVERDRAW);
        mapcolor(2, 10, 20, 30);
        color(2);
        recti(3, 3, 35, 33);
        drawmode(NORMALDRAW);
    }
    drawmode(PUPDRAW);
    mapcolor(3, 200, 100, 50);
    fullscrn();
    color(3);
    rectfi(130, 110, 150, 120); // over both windows
    endfullscrn();
    drawmode(NORMALDRAW);
    for (Int32 id : {a, b}) {
        gl_window *w = gl_find_window(id);
        for (gl_pixfmt fmt : {GL_PIX_XBGR, GL_PIX_XRGB})
            for (bool top_down : {false, true}) {
                SCOPED_TRACE(std::to_string(id) + (fmt == GL_PIX_XRGB ? " xrgb" : " xbgr") +
                             (top_down ? " top-down" : " bottom-up"));
                size_t pitch = 45;
                std::vector<uint32_t> img(pitch * 36, 0xDEADBEEF);
                std::vector<gl_rect> rs{{20, 20, 38, 34}, {2, 1, 18, 34}, {20, 1, 30, 10}};
                gl_compose_rects(w, rs, img.data(), pitch, top_down, fmt);
                int wrong = 0;
                for (int y = 0; y < 36; y++)
                    for (int x = 0; x < 45; x++) {
                        uint32_t got = img[(size_t)(top_down ? 35 - y : y) * pitch + x];
                        uint32_t want = 0xDEADBEEF; // outside the rectangles: untouched
                        bool in = false;
                        for (const gl_rect &r : rs)
                            in = in || (x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1);
                        if (in) {
                            want = gl_compose_pixel(w, x, y);
                            if (fmt == GL_PIX_XRGB)
                                want = (want & 0xFF) << 16 | (want & 0xFF00) | want >> 16;
                        }
                        wrong += got != want;
                    }
                EXPECT_EQ(wrong, 0);
            }
    }
    // the pop-up and the overlay do show in the composition
    gl_window *w = gl_find_window(a);
    EXPECT_EQ(gl_compose_pixel(w, 35, 15), 0x3264C8u);
    EXPECT_EQ(gl_compose_pixel(w, 3, 10), 0x1E140Au);
}

TEST_F(PresentTest, FractionalPixelZoomFillsEachCellOnce)
{
    Int32 win = open(8, 5);
    const uint32_t px[6] = {0x0000FF, 0x00FF00, 0x0000FF, 0x0000FF, 0x00FF00, 0x0000FF};
    rectzoom(2.5f, 1.5f);
    lrectwrite(0, 1, 2, 1, px); // cells x 0..1, 2..4, 5..6; row 1 only
    lrectwrite(0, 2, 2, 3, px); // rows 2 and 3..4
    EXPECT_EQ(picture(win, GREEN_PX), "..###...\n"
                                      "..###...\n"
                                      "..###...\n"
                                      "..###...\n"
                                      "........\n");
    EXPECT_EQ(picture(win, RED_PX), "##...##.\n"
                                    "##...##.\n"
                                    "##...##.\n"
                                    "##...##.\n"
                                    "........\n");
}

TEST_F(PresentTest, EveryMessageGoesThroughTheSink)
{
    lines.clear();
    gl_set_message_sink(collect);
    winset(12345);
    QMGR *m = QMGR_new();
    QMGR_dialog_win(m, 77);
    EXPECT_EQ(QMGR_get_win(nullptr), -1);
    gl_set_message_sink(nullptr);
    EXPECT_EQ(lines, (std::vector<std::string>{"winset ERROR: no window 12345\n",
                                               "Warning: qmgr cannot find window 77\n",
                                               "qmgr ERROR: QMGR_get_win called on NULL QMGR\n"}));
    // none restores standard error
    testing::internal::CaptureStderr();
    winset(12345);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "winset ERROR: no window 12345\n");
    QMGR_destroy(m);
}

} // namespace
