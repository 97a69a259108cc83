// Drawing primitives of the software core, checked pixel by pixel on small headless windows.
#include "gl_fixture.h"

#include <vector>

using DrawTest = GlTest;

// Each case draws in red on a new 6 x 5 window and compares the whole composed plane. The expected
// pictures show float corners landing on the nearest pixel: rectf(0.2, 0.4, 1.4, 0.6) covers
// columns 0..1 and rows 0..1.
TEST_F(DrawTest, RectanglesCoverTheirCornerPixels)
{
    // A captureless lambda converts to the plain function pointer in draw. expect is the composed
    // plane with the top row first, so its last line is window row 0.
    static const struct {
        const char *id;
        void (*draw)();
        const char *expect;
    } cases[] = {
        {"rectfi-inclusive", [] { rectfi(1, 1, 3, 2); },
         "......\n"
         "......\n"
         ".###..\n"
         ".###..\n"
         "......\n"},
        {"rectfi-reversed-corners", [] { rectfi(3, 2, 1, 1); },
         "......\n"
         "......\n"
         ".###..\n"
         ".###..\n"
         "......\n"},
        {"recti-outline", [] { recti(0, 0, 4, 3); },
         "......\n"
         "#####.\n"
         "#...#.\n"
         "#...#.\n"
         "#####.\n"},
        {"sboxfi", [] { sboxfi(4, 3, 5, 4); },
         "....##\n"
         "....##\n"
         "......\n"
         "......\n"
         "......\n"},
        {"rectf-float", [] { rectf(0.2f, 0.4f, 1.4f, 0.6f); },
         "......\n"
         "......\n"
         "......\n"
         "##....\n"
         "##....\n"},
        {"translate-push-pop",
         [] {
             // The translated unit rectangle lands at (2, 1). After popmatrix the same call lands
             // at (0, 0), so the pushed transform was restored.
             pushmatrix();
             translate(2, 1, 0);
             rectfi(0, 0, 0, 0);
             popmatrix();
             rectfi(0, 0, 0, 0);
         },
         "......\n"
         "......\n"
         "......\n"
         "..#...\n"
         "#.....\n"},
        {"points",
         [] {
             // The float point (4.4, 0.6) lights pixel (4, 1), which is the fourth picture line.
             pnt2i(2, 3);
             pnt2(4.4f, 0.6f);
         },
         "......\n"
         "..#...\n"
         "......\n"
         "....#.\n"
         "......\n"},
        {"linewidth-3",
         [] {
             // A width of 3 widens the horizontal line at row 2 to rows 1..3, and both ends reach
             // the window edges.
             linewidth(3);
             bgnline();
             Int32 a[2] = {0, 2}, b[2] = {5, 2};
             v2i(a);
             v2i(b);
             endline();
         },
         "......\n"
         "######\n"
         "######\n"
         "######\n"
         "......\n"},
        {"ortho2-scaled", // 3 x 2.5 units onto 6 x 5 pixels: one unit is two pixels
         [] {
             // The rectangle 0.25..1.25 units becomes pixels 0..2 on both axes, the bottom-left 3
             // x 3 block of the picture.
             ortho2(0, 3, 0, 2.5f);
             rectf(0.25f, 0.25f, 1.25f, 1.25f);
         },
         "......\n"
         "......\n"
         "###...\n"
         "###...\n"
         "###...\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        // Cases change lasting state such as the matrix, line width and projection, so each one
        // starts from a fresh display and a new window.
        gltest_reset();
        Int32 win = open(6, 5);
        RGBcolor(255, 0, 0);
        c.draw();
        EXPECT_EQ(picture(win, RED_PX), c.expect);
    }
}

TEST_F(DrawTest, ClearAndPrimitivesAreClippedToViewportAndScreenMask)
{
    Int32 win = open(8, 6);
    RGBcolor(255, 0, 0);
    // clear fills only the viewport, which here is columns 2..5 and rows 1..3.
    viewport(2, 5, 1, 3);
    clear();
    EXPECT_EQ(picture(win, RED_PX), "........\n"
                                    "........\n"
                                    "..####..\n"
                                    "..####..\n"
                                    "..####..\n"
                                    "........\n");
    // the screen mask narrows the viewport without changing the projection
    viewport(0, 7, 0, 5);
    RGBcolor(0, 255, 0);
    // The mask's top of 9 lies above the 6-row window. The full-window rectangle therefore lands
    // only in columns 1..3 and rows 2..5.
    scrmask(1, 3, 2, 9);
    rectfi(0, 0, 7, 5);
    EXPECT_EQ(picture(win, GREEN_PX), ".###....\n"
                                      ".###....\n"
                                      ".###....\n"
                                      ".###....\n"
                                      "........\n"
                                      "........\n");
    // lines outside the window do not wrap or crash
    viewport(0, 7, 0, 5);
    RGBcolor(0, 0, 255);
    bgnline();
    // The end points at x -50 and 50 lie far outside the window, and the line is clipped to
    // columns 0..7 of row 4. It covers all eight columns because the viewport call before it undid
    // the screen mask.
    Int32 a[2] = {-50, 4}, b[2] = {50, 4};
    v2i(a);
    v2i(b);
    endline();
    EXPECT_EQ(picture(win, BLUE_PX), "........\n"
                                     "########\n"
                                     "........\n"
                                     "........\n"
                                     "........\n"
                                     "........\n");
}

TEST_F(DrawTest, LrectwriteEnlargesByThePixelZoomAndClips)
{
    Int32 win = open(8, 6);
    const uint32_t px[4] = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF}; // bottom row first
    rectzoom(3, 2);
    // Each source pixel becomes a 3 x 2 block: px[0] fills x 1..3, y 1..2, and px[3] fills x 4..6,
    // y 3..4.
    lrectwrite(1, 1, 2, 2, px);
    EXPECT_EQ(picture(win, 0x0000FF), "........\n"
                                      "........\n"
                                      "........\n"
                                      ".###....\n"
                                      ".###....\n"
                                      "........\n");
    EXPECT_EQ(picture(win, 0xFFFFFF), "........\n"
                                      "....###.\n"
                                      "....###.\n"
                                      "........\n"
                                      "........\n"
                                      "........\n");
    // partly outside the window and the viewport: only the inside part lands
    rectzoom(1, 1);
    viewport(0, 6, 0, 5);
    std::vector<uint32_t> row(20, 0x00FFFF);
    // The twenty pixels run from x -5 to 14. The window drops the negative part, and the viewport,
    // which ends at column 6, drops column 7 onward, leaving x 0..6 of row 0.
    lrectwrite(-5, 0, 14, 0, row.data());
    EXPECT_EQ(picture(win, 0x00FFFF), "........\n"
                                      "........\n"
                                      "........\n"
                                      "........\n"
                                      "........\n"
                                      "#######.\n");
    // rows given top to bottom, from a wider array
    pixmode(PM_TTOB, 1);
    // Rows go top to bottom with a stride of 3. The first array row, 7 and 8, goes to window row
    // 5; the second, 5 and 6, goes to row 4; each 99 is skipped.
    pixmode(PM_STRIDE, 3);
    const uint32_t rows[6] = {7, 8, 99, 5, 6, 99};
    lrectwrite(0, 4, 1, 5, rows);
    // Both modes are reset so that the read below uses the default layout: bottom row first, with
    // rows packed.
    pixmode(PM_TTOB, 0);
    pixmode(PM_STRIDE, 0);
    uint32_t back[4] = {0, 0, 0, 0};
    // lrectread answers the number of pixels read, here 2 x 2, and gives row 4 before row 5.
    EXPECT_EQ(lrectread(0, 4, 1, 5, back), 4);
    EXPECT_EQ(back[0], 5u);
    EXPECT_EQ(back[1], 6u);
    EXPECT_EQ(back[2], 7u);
    EXPECT_EQ(back[3], 8u);
}

TEST_F(DrawTest, PatternsAreAlignedToTheScreen)
{
    // a diagonal: row i has only bit 15 - i set, so screen pixel (x, y) is on when x%16 == y%16
    Pattern16 diag[16];
    for (int i = 0; i < 16; i++)
        diag[i] = (Pattern16)(0x8000u >> i);
    // Patterns are anchored to screen coordinates rather than to the window, so the same pattern
    // looks different in windows a and b.
    defpattern(1, 16, diag);
    Int32 a = open(4, 4, 96, 192);     // both multiples of 16
    Int32 b = open(4, 4, 96 + 1, 300); // screen x 97, y 300 = 16 * 18 + 12
    for (Int32 w : {a, b}) {
        winset(w);
        RGBcolor(255, 0, 0);
        setpattern(1);
        clear();
    }
    EXPECT_EQ(picture(a, RED_PX), "...#\n"
                                  "..#.\n"
                                  ".#..\n"
                                  "#...\n");
    // window b: pixel (x, y) is screen (97 + x, 300 + y): on when 1 + x == 12 + y (mod 16)
    EXPECT_EQ(picture(b, RED_PX), "....\n"
                                  "....\n"
                                  "....\n"
                                  "....\n");
    // Window b stays blank because x - y would have to be 11 mod 16, but in a 4 x 4 window x - y
    // only runs from -3 to 3. The pattern is switched off before clearing to black, so the clear
    // covers every pixel.
    winset(b);
    setpattern(0);
    RGBcolor(0, 0, 0);
    clear();
    Pattern16 rows4[16];
    for (int i = 0; i < 16; i++)
        rows4[i] = i % 4 == 0 ? 0xFFFF : 0; // every fourth screen row
    defpattern(2, 16, rows4);
    RGBcolor(255, 0, 0);
    setpattern(2);
    rectfi(0, 0, 3, 3); // screen rows 300..303: 300 % 4 == 0
    EXPECT_EQ(picture(b, RED_PX), "....\n"
                                  "....\n"
                                  "....\n"
                                  "####\n");
    // Selecting an undefined pattern only prints the message, and the captured stderr must match
    // it exactly.
    testing::internal::CaptureStderr();
    setpattern(9);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "setpattern ERROR: pattern 9 is not defined\n");
}

TEST_F(DrawTest, LineStylesRunAlongPolylines)
{
    // style is a 16-bit mask read from its lowest bit, one bit per pixel, with each bit held for
    // repeat pixels. The phase counts from the first vertex, even when that vertex is off screen.
    // Starting at x -17, pixel 0 is step 17, which is bit 1 of 0x7777, giving on, on, off, then
    // on, on, on, off. With 0x0F0F and a repeat of 2, the four low bits give 8 on pixels and then
    // 4 off.
    static const struct {
        const char *id;
        Linestyle style;
        int repeat;
        std::vector<int> xs; // vertices along row 0
        const char *expect;
    } cases[] = {
        {"solid", 0xFFFF, 1, {0, 11}, "############\n"},
        {"dash-7777", 0x7777, 1, {0, 11}, "###.###.###.\n"},
        {"two-segments-keep-phase", 0x7777, 1, {0, 5, 11}, "###.###.###.\n"},
        {"repeat-2", 0x0F0F, 2, {0, 11}, "########....\n"},
        {"sparse", 0x0001, 1, {0, 11}, "#...........\n"},
        {"starts-outside-keeps-phase", 0x7777, 1, {-17, 11}, "##.###.###.#\n"},
        {"far-away-ends", 0xFFFF, 1, {-1000000000, 1000000000}, "############\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        // Line style, repeat and projection persist between calls, so each case resets the display
        // before defining style 1.
        gltest_reset();
        Int32 win = open(12, 1);
        RGBcolor(255, 0, 0);
        deflinestyle(1, c.style);
        setlinestyle(1);
        lsrepeat(c.repeat);
        bgnline();
        for (int x : c.xs) {
            Int32 v[2] = {x, 0};
            v2i(v);
        }
        endline();
        EXPECT_EQ(picture(win, RED_PX), c.expect);
    }
}

TEST_F(DrawTest, LinesAndClosedLinesAndMeshes)
{
    Int32 win = open(6, 5);
    RGBcolor(255, 0, 0);
    bgnclosedline();
    float p[3][2] = {{0, 0}, {4, 0}, {4, 4}};
    for (auto &v : p)
        v2f(v);
    // Closing adds the edge from (4, 4) back to (0, 0), the diagonal in the picture. The two given
    // edges make the bottom row and column 4.
    endclosedline();
    EXPECT_EQ(picture(win, RED_PX), "....#.\n"
                                    "...##.\n"
                                    "..#.#.\n"
                                    ".#..#.\n"
                                    "#####.\n");
    // a strip of two triangles covering pixel centres 1..4 x 1..3 exactly, no seam, no overlap
    RGBcolor(0, 0, 0);
    clear();
    RGBcolor(0, 255, 0);
    bgntmesh();
    float q[4][2] = {{0.5f, 0.5f}, {4.5f, 0.5f}, {0.5f, 3.5f}, {4.5f, 3.5f}};
    for (auto &v : q)
        v2f(v);
    endtmesh();
    EXPECT_EQ(picture(win, GREEN_PX), "......\n"
                                      ".####.\n"
                                      ".####.\n"
                                      ".####.\n"
                                      "......\n");
    testing::internal::CaptureStderr();
    // Both misuses only print a message: endline without bgnline, then a vertex outside any
    // primitive. The message names v2f even for v2i.
    endline();
    Int32 v[2] = {0, 0};
    v2i(v);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "endline ERROR: no matching begin\nv2f ERROR: vertex outside a primitive\n");
}

TEST_F(DrawTest, OverlayAndPopupPlanesComposeOverTheNormalPlanes)
{
    Int32 a = open(4, 3, 100, 100);
    Int32 b = open(4, 3, 104, 100); // right beside a
    for (Int32 w : {a, b}) {
        winset(w);
        RGBcolor(255, 0, 0);
        clear();
    }
    winset(a);
    drawmode(OVERDRAW);
    mapcolor(1, 0, 255, 0);
    color(1);
    // Overlay index 1 is mapped to green and marks (1, 1) and (2, 1). Writing index 0 over (2, 1)
    // clears it, so only (1, 1) shows green over the red normal planes.
    rectfi(1, 1, 2, 1);
    color(0);
    rectfi(2, 1, 2, 1); // index 0 is transparent again
    drawmode(NORMALDRAW);
    RGBcolor(0, 0, 255);
    rectfi(0, 0, 0, 0); // normal drawing leaves the overlay alone
    EXPECT_EQ(gltest_pixel(a, 1, 1, GLTEST_OVERLAY), 1u);
    EXPECT_EQ(picture(a, GREEN_PX), "....\n"
                                    ".#..\n"
                                    "....\n");
    // The red picture lacks (1, 1), which the overlay hides, and (0, 0), which is now blue.
    EXPECT_EQ(picture(a, RED_PX), "####\n"
                                  "#.##\n"
                                  ".###\n");
    // the pop-up plane spans the screen: an outline drawn full screen shows in both windows
    drawmode(PUPDRAW);
    mapcolor(1, 255, 255, 255);
    fullscrn();
    color(1);
    // In full-screen coordinates the outline spans screen x 102..105 and y 100..102. That is
    // columns 2..3 of a and columns 0..1 of b, with the middle row lit only at the ends, x 102 and
    // 105.
    recti(102, 100, 105, 102);
    endfullscrn();
    drawmode(NORMALDRAW);
    EXPECT_EQ(picture(a, 0xFFFFFF), "..##\n"
                                    "..#.\n"
                                    "..##\n");
    EXPECT_EQ(picture(b, 0xFFFFFF), "##..\n"
                                    ".#..\n"
                                    "##..\n");
    EXPECT_EQ(gltest_pixel(b, 1, 1, GLTEST_POPUP), 1u);
    // pop-up drawing from a window without fullscrn is clipped to that window
    winset(b);
    drawmode(PUPDRAW);
    color(2);
    // Without fullscrn the rectangle is clipped to b. b's (3, 0) takes index 2, while a's (3, 0),
    // screen (103, 100) on the earlier outline, keeps 1.
    rectfi(-10, 0, 10, 0);
    drawmode(NORMALDRAW);
    EXPECT_EQ(gltest_pixel(a, 3, 0, GLTEST_POPUP), 1u);
    EXPECT_EQ(gltest_pixel(b, 3, 0, GLTEST_POPUP), 2u);
}

TEST_F(DrawTest, DoubleBufferShowsOnlyAfterSwap)
{
    Int32 win = open(3, 2);
    doublebuffer();
    // doublebuffer takes effect at gconfig. After that, clear draws into the back buffer, so the
    // composed front stays black until swapbuffers.
    gconfig();
    RGBcolor(255, 0, 0);
    clear();
    EXPECT_EQ(picture(win, RED_PX), "...\n...\n");
    EXPECT_EQ(picture(win, RED_PX, GLTEST_BACK), "###\n###\n");
    swapbuffers();
    EXPECT_EQ(picture(win, RED_PX), "###\n###\n");
    // lrectread reads the back buffer by default, the front on request
    RGBcolor(0, 255, 0);
    clear();
    uint32_t px = 0;
    // The second clear went only to the back buffer, so the back reads green while the front still
    // holds the red shown at the swap.
    lrectread(0, 0, 0, 0, &px);
    EXPECT_EQ(px, GREEN_PX);
    readsource(SRC_FRONT);
    lrectread(0, 0, 0, 0, &px);
    EXPECT_EQ(px, RED_PX);
}

TEST_F(DrawTest, ColourIndexWindowsKeepIndicesAndUseTheColourMap)
{
    // Passing rgb false leaves the window in colour-index mode. The normal plane keeps the index
    // 51, and the composed plane looks it up in the colour map, packed as r | g << 8 | b << 16.
    Int32 win = open(3, 2, 96, 192, false);
    color(51);
    clear();
    Int16 r, g, b;
    getmcolor(51, &r, &g, &b);
    EXPECT_EQ(gltest_pixel(win, 0, 0, GLTEST_NORMAL), 51u);
    EXPECT_EQ(gltest_pixel(win, 0, 0, GLTEST_COMPOSED), (uint32_t)(r | g << 8 | b << 16));
    EXPECT_EQ(r, g);
    EXPECT_EQ(g, b); // 32..55 are greys
    Int16 r49, g49, b49;
    getmcolor(49, &r49, &g49, &b49);
    EXPECT_LT(r49, r); // the highlight is darker than the background
    // changing the map recolours what is already drawn
    mapcolor(51, 10, 20, 30);
    // Pixel (2, 1) still holds index 51 from the clear. Remapping 51 to 10, 20, 30 changes its
    // composed value to 0x1E140A without any redraw.
    EXPECT_EQ(gltest_pixel(win, 2, 1, GLTEST_COMPOSED), 0x1E140Au);
    const Colorindex idx[2] = {0, 7};
    // Indices 0 and 7 compose to black and white at (1, 1) and (2, 1).
    rectwrite(1, 1, 2, 1, idx);
    EXPECT_EQ(gltest_pixel(win, 1, 1, GLTEST_COMPOSED), 0x000000u);
    EXPECT_EQ(gltest_pixel(win, 2, 1, GLTEST_COMPOSED), 0xFFFFFFu);
}
