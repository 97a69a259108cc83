// Raster fonts, display lists, pop-up menus, cursors, the bell and PNG pictures.
#include "gl_fixture.h"

#include "fonts.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

using MiscTest = GlTest;

// A two-glyph font: 'A' a 3 x 2 block with a hole, 'B' one pixel; bitmaps bottom row first.
static const uint16_t tiny_raster[] = {0xA000, 0xE000, 0x8000};
static Fontchar tiny_chars[128];

static void define_tiny_font(Int16 n)
{
    tiny_chars[(int)'A'] = {0, 3, 2, 1, -1, 5};
    tiny_chars[(int)'B'] = {2, 1, 1, 0, 0, 2};
    defrasterfont(n, 4, 128, tiny_chars, 3, tiny_raster);
}

TEST_F(MiscTest, CharstrPlacesGlyphsAtTheirOffsetsAndAdvances)
{
    Int32 win = open(12, 4);
    define_tiny_font(3);
    font(3);
    RGBcolor(255, 0, 0);
    cmov2i(0, 1);
    charstr("AAB?"); // '?' has an empty glyph and no advance
    EXPECT_EQ(picture(win, RED_PX), "............\n"
                                    "............\n"
                                    ".###..###.#.\n"
                                    ".#.#..#.#...\n");
    EXPECT_EQ(strwidth("AAB"), 12);
    EXPECT_EQ(getheight(), 4);
    // text is clipped like every primitive
    RGBcolor(0, 255, 0);
    scrmask(0, 1, 0, 3);
    cmov2i(0, 1);
    charstr("A");
    EXPECT_EQ(picture(win, GREEN_PX), "............\n"
                                      "............\n"
                                      ".#..........\n"
                                      ".#..........\n");
}

TEST_F(MiscTest, DefrasterfontRejectsGlyphsOutsideTheirBitmap)
{
    open(4, 4);
    Fontchar bad[2] = {{0, 1, 1, 0, 0, 1}, {2, 16, 2, 0, 0, 1}}; // needs words 2..3 of 3
    testing::internal::CaptureStderr();
    defrasterfont(5, 4, 2, bad, 3, tiny_raster);
    font(5);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "defrasterfont ERROR: glyph 1 lies outside the bitmap\n"
              "font ERROR: font 5 is not defined\n");
}

TEST_F(MiscTest, TheToolkitFontsAreUsableTables)
{
    struct face {
        const char *id;
        Fontchar *chars;
        uint16_t *raster;
        Int32 n;
        int height;
    } faces[] = {
        {"Helvetica_11", FONTCHAR_Helvetica_11, RASTER_Helvetica_11, NRASTER_Helvetica_11, 14},
        {"Bold_11", FONTCHAR_Helvetica_Bold_11, RASTER_Helvetica_Bold_11, NRASTER_Helvetica_Bold_11,
         14},
        {"BoldOblique_11", FONTCHAR_Helvetica_BoldOblique_11, RASTER_Helvetica_BoldOblique_11,
         NRASTER_Helvetica_BoldOblique_11, 14},
        {"Helvetica_9", FONTCHAR_Helvetica_9, RASTER_Helvetica_9, NRASTER_Helvetica_9, 13},
    };
    Int32 win = open(200, 20);
    int widths[4];
    for (int i = 0; i < 4; i++) {
        const face &f = faces[i];
        SCOPED_TRACE(f.id);
        testing::internal::CaptureStderr();
        defrasterfont((Int16)(10 + i), (Int16)f.height, 256, f.chars, f.n, f.raster);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        font((Int16)(10 + i));
        widths[i] = strwidth("Frame 123");
        EXPECT_GT(widths[i], 30);
        EXPECT_LT(widths[i], 90);
        // every printable glyph fits in the font's height above a baseline 3 rows up
        for (int c = 33; c < 127; c++) {
            EXPECT_GT(f.chars[c].w, 0) << c;
            EXPECT_GE(f.chars[c].yoff, -3) << c;
            EXPECT_LE(f.chars[c].yoff + f.chars[c].h, f.height - 2) << c;
        }
        RGBcolor(0, 0, 0);
        clear();
        RGBcolor(255, 255, 255);
        cmov2i(2, 4);
        charstr("Hg");
        int lit = 0;
        for (int y = 0; y < 20; y++)
            for (int x = 0; x < 200; x++)
                lit += gltest_pixel(win, x, y, GLTEST_COMPOSED) == 0xFFFFFF;
        EXPECT_GT(lit, 20);
    }
    EXPECT_GT(widths[1], widths[0]); // bold is wider
    EXPECT_LT(widths[3], widths[0]); // 9 is smaller than 11
}

TEST_F(MiscTest, DisplayListsRecordInsteadOfDrawingAndReplay)
{
    Int32 win = open(4, 2);
    Object key = genobj();
    makeobj(key);
    RGBcolor(255, 0, 0);
    rectfi(0, 0, 1, 0);
    pushmatrix();
    translate(2, 1, 0);
    rectfi(0, 0, 0, 0);
    popmatrix();
    closeobj();
    EXPECT_EQ(picture(win, RED_PX), "....\n....\n"); // nothing drawn while recording
    EXPECT_EQ(isobj(key), 1);
    callobj(key);
    EXPECT_EQ(picture(win, RED_PX), "..#.\n##..\n");
    // an object that calls itself stops at the nesting limit instead of overflowing the stack
    makeobj(key + 1);
    callobj(key + 1);
    closeobj();
    testing::internal::CaptureStderr();
    callobj(key + 1);
    callobj(77);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "callobj ERROR: objects nested too deeply\ncallobj ERROR: no object 77\n");
    delobj(key);
    EXPECT_EQ(isobj(key), 0);
}

TEST_F(MiscTest, PopupMenusFollowThePointerUntilTheButtonIsReleased)
{
    Int32 win = open(300, 300, 100, 100);
    unqdevice(INPUTCHANGE);
    Int32 menu = defpup("roto%t|F1  Reset View%x146|F2  Zoom in%l%x147|Copy|Paste%x29");
    // the menu opens around the pointer, with the title under it; items are 18 pixels high
    static const struct {
        const char *id;
        int dy; // pointer offset below the start when the button is released
        int expect;
    } cases[] = {
        {"title", 0, -1},    {"first", 18, 146},
        {"second", 36, 147}, {"unnumbered-third-is-3", 54, 3},
        {"fourth", 72, 29},  {"below", 200, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        gltest_pointer(250, 250);
        gltest_button(RIGHTMOUSE, 1);
        gltest_script_pointer(250, 250 - c.dy);
        gltest_script_button(RIGHTMOUSE, 0);
        qdevice(RIGHTMOUSE);
        EXPECT_EQ(dopup(menu), c.expect);
        unqdevice(RIGHTMOUSE);
        EXPECT_EQ(qtest(), 0); // the release belongs to the menu
        EXPECT_EQ(winget(), win);
        EXPECT_EQ(getbutton(RIGHTMOUSE), 0);
    }
    // nothing will ever release the button: the menu is dismissed
    EXPECT_EQ(dopup(menu), -1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(dopup(menu + 1), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "dopup ERROR: no menu 2\n");
}

// Escape closes the menu with nothing chosen, whatever is under the pointer; the right button,
// still held, is released to the program afterwards.
TEST_F(MiscTest, EscapeClosesAPopupMenu)
{
    Int32 win = open(300, 300, 100, 100);
    unqdevice(INPUTCHANGE);
    Int32 menu = defpup("roto%t|F1  Reset View%x146|F2  Zoom in%x147");
    qdevice(RIGHTMOUSE);
    gltest_pointer(250, 250);
    gltest_button(RIGHTMOUSE, 1);
    ASSERT_EQ(qread(nullptr), RIGHTMOUSE);
    gltest_script_pointer(250, 250 - 18); // over "F1  Reset View"
    gltest_script_button(ESCKEY, 1);
    gltest_script_button(RIGHTMOUSE, 0);
    EXPECT_EQ(dopup(menu), -1);
    EXPECT_EQ(gltest_script_left(), 1) << "the release is not the menu's";
    EXPECT_EQ(winget(), win);
    Int16 v = 1;
    EXPECT_EQ(qread(&v), RIGHTMOUSE);
    EXPECT_EQ(v, 0);
    unqdevice(RIGHTMOUSE);
}

TEST_F(MiscTest, CursorsAndBell)
{
    Int32 win = open(10, 10);
    uint16_t shape[16] = {0xFFFF};
    curstype(C16X1);
    defcursor(17, shape);
    curorigin(17, 7, 7);
    setcursor(17, 0, 0);
    EXPECT_EQ(gltest_cursor(win), 17);
    testing::internal::CaptureStderr();
    setcursor(18, 0, 0);
    curorigin(17, 16, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "setcursor ERROR: cursor 18 is not defined\n"
              "curorigin ERROR: bad cursor 17 or origin 16 0\n");
    EXPECT_EQ(gltest_cursor(win), 17);
    setcursor(0, 0, 0);
    EXPECT_EQ(gltest_cursor(win), 0);
    ringbell();
    ringbell();
    EXPECT_EQ(gltest_bells(), 2);
}

TEST_F(MiscTest, WritesAnyPlaneAsPng)
{
    Int32 win = open(5, 3);
    RGBcolor(10, 20, 30);
    clear();
    RGBcolor(255, 0, 0);
    rectfi(0, 2, 0, 2); // top left
    std::string path = testing::TempDir() + "gl_png_" + std::to_string(getpid()) + ".png";
    ASSERT_EQ(gltest_write_png(win, path.c_str(), GLTEST_COMPOSED), 1);
    png_image img;
    memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&img, path.c_str()));
    img.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> buf(PNG_IMAGE_SIZE(img));
    ASSERT_TRUE(png_image_finish_read(&img, nullptr, buf.data(), 0, nullptr));
    EXPECT_EQ(img.width, 5u);
    EXPECT_EQ(img.height, 3u);
    EXPECT_EQ(buf[0], 255); // first PNG row is the top row
    EXPECT_EQ(buf[3], 10);
    EXPECT_EQ(buf[4], 20);
    EXPECT_EQ(buf[5], 30);
    unlink(path.c_str());
    testing::internal::CaptureStderr();
    EXPECT_EQ(gltest_write_png(win, "/nonexistent-dir/x.png", GLTEST_OVERLAY), 0);
    EXPECT_EQ(gltest_write_png(99, path.c_str(), GLTEST_OVERLAY), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "gltest ERROR: cannot write /nonexistent-dir/x.png\n"
              "gltest ERROR: cannot take the picture of window 99\n");
}

// Text in the toolkit's three faces over the image window's stripe pattern, against a reference
// picture checked by eye when it was made (tests/display/data/text_pattern.png). A change in
// the font tables, glyph placement or pattern alignment shows here.
TEST_F(MiscTest, TextAndPatternMatchTheReferencePicture)
{
    Int32 win = open(150, 48, 96, 192);
    defrasterfont(10, 14, 256, FONTCHAR_Helvetica_11, NRASTER_Helvetica_11, RASTER_Helvetica_11);
    defrasterfont(11, 14, 256, FONTCHAR_Helvetica_Bold_11, NRASTER_Helvetica_Bold_11,
                  RASTER_Helvetica_Bold_11);
    defrasterfont(12, 14, 256, FONTCHAR_Helvetica_BoldOblique_11, NRASTER_Helvetica_BoldOblique_11,
                  RASTER_Helvetica_BoldOblique_11);
    const Pattern16 stripes[16] = {0xe000, 0x7000, 0x3800, 0x1818, 0x0038, 0x0070, 0x00e0, 0x01c0,
                                   0x0380, 0x0700, 0x0e00, 0x0c0c, 0x000e, 0x0007, 0x8003, 0xc001};
    defpattern(1, 16, stripes);
    RGBcolor(193, 193, 193);
    clear();
    RGBcolor(48, 48, 48);
    setpattern(1);
    rectfi(0, 0, 149, 9);
    setpattern(0);
    RGBcolor(0, 0, 0);
    static const struct {
        Int16 font;
        int y;
        const char *text;
    } lines[] = {{10, 12, "Frame 1024 (g)"}, {11, 24, "Bold_label"}, {12, 36, "Popup entry"}};
    for (const auto &l : lines) {
        font(l.font);
        cmov2i(4, l.y);
        charstr(l.text);
    }
    const std::string ref = std::string(ROTO_DISPLAY_TEST_DATA) + "/text_pattern.png";
    if (getenv("ROTO_UPDATE_REFERENCE")) { // regenerate the reference, then look at it
        ASSERT_EQ(gltest_write_png(win, ref.c_str(), GLTEST_COMPOSED), 1);
    }
    png_image img;
    memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&img, ref.c_str())) << ref;
    img.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> buf(PNG_IMAGE_SIZE(img));
    ASSERT_TRUE(png_image_finish_read(&img, nullptr, buf.data(), 0, nullptr));
    ASSERT_EQ(img.width, 150u);
    ASSERT_EQ(img.height, 48u);
    int differ = 0;
    for (int y = 0; y < 48; y++)
        for (int x = 0; x < 150; x++) {
            const unsigned char *p = &buf[((size_t)(47 - y) * 150 + x) * 3];
            uint32_t want = p[0] | p[1] << 8 | p[2] << 16;
            differ += gltest_pixel(win, x, y, GLTEST_COMPOSED) != want;
        }
    EXPECT_EQ(differ, 0);
}
