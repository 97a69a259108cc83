// glshow: a small example of the graphics layer. Opens a window, draws a few primitives and
// some text, then prints every event it receives until the window is closed or Esc is typed.
//   glshow [-png file]    with -png on the headless display, writes the window and exits
#include "gl.h"
#include "gl_test.h"

#include "fonts.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

// Opens one RGB-mode window, draws a fixed test scene in it and then echoes the event queue. main
// registers the fonts, the stripe pattern and the dashed line style that draw selects by number,
// then opens the window and draws. With -png it writes the composed window, and exits there on the
// headless backend. Otherwise it queues input devices and loops on qread, printing each event
// through device_name, redrawing on REDRAW and acting on choices from the right-button menu.
// device_name turns a device code into a printable name.
static const char *device_name(Int32 dev)
{
    // Only these device codes get a name. Every printed line also shows the numeric code, so other
    // devices can still be told apart.
    switch (dev) {
    case LEFTMOUSE:
        return "LEFTMOUSE";
    case MIDDLEMOUSE:
        return "MIDDLEMOUSE";
    case RIGHTMOUSE:
        return "RIGHTMOUSE";
    case MOUSEX:
        return "MOUSEX";
    case MOUSEY:
        return "MOUSEY";
    case KEYBD:
        return "KEYBD";
    case TIMER0:
        return "TIMER0";
    case REDRAW:
        return "REDRAW";
    case INPUTCHANGE:
        return "INPUTCHANGE";
    case WINFREEZE:
        return "WINFREEZE";
    case WINTHAW:
        return "WINTHAW";
    case WINQUIT:
        return "WINQUIT";
    case F1KEY:
        return "F1KEY";
    case LEFTARROWKEY:
        return "LEFTARROWKEY";
    case RIGHTARROWKEY:
        return "RIGHTARROWKEY";
    }
    // Fallback name for any code not listed above.
    return "device";
}

// menu_hint picks the last text line: the usage hint when nonzero, a row of digits when zero. main
// always passes 1.
static void draw(int menu_hint)
{
    Int32 w, h;
    getsize(&w, &h);
    viewport(0, (Screencoord)(w - 1), 0, (Screencoord)(h - 1));
    // The half-pixel offsets put integer coordinates on pixel centres. For w = 400, x runs from
    // -0.5 to 399.5 over exactly 400 pixels.
    ortho2(-0.5f, w - 0.5f, -0.5f, h - 0.5f);
    RGBcolor(193, 193, 193);
    clear();
    // striped background band, as the image window shows outside the raster
    RGBcolor(48, 48, 48);
    // Pattern 1 is the stripe table defined in main. It is reset to 0 right after the band, or
    // every later fill would be striped.
    setpattern(1);
    rectfi(0, 0, w - 1, 40);
    setpattern(0);
    RGBcolor(200, 30, 30);
    rectfi(20, 60, 120, 140);
    RGBcolor(0, 0, 0);
    recti(20, 60, 120, 140);
    // Line style 1 is the 0x7777 dash from main, used only for the triangle outline and reset
    // after it.
    setlinestyle(1);
    RGBcolor(0, 0, 200);
    bgnclosedline();
    float tri[3][2] = {{150, 60}, {280, 60}, {215, 150}};
    for (auto &v : tri)
        v2f(v);
    endclosedline();
    setlinestyle(0);
    RGBcolor(30, 150, 30);
    // Four vertices in a triangle mesh make two triangles, filling the square 300..380 by 60..140.
    bgntmesh();
    float mesh[4][2] = {{300, 60}, {380, 60}, {300, 140}, {380, 140}};
    for (auto &v : mesh)
        v2f(v);
    endtmesh();
    RGBcolor(0, 0, 0);
    // Fonts 10, 11, 12 and 19 are the numbers main passes to defrasterfont.
    font(10);
    cmov2i(20, 180);
    charstr("Roto: the quick brown fox jumps over the lazy dog 0123456789");
    font(11);
    cmov2i(20, 200);
    charstr("Bold label");
    font(12);
    cmov2i(150, 200);
    charstr("Bold oblique popup entry");
    font(19);
    cmov2i(20, 220);
    charstr(menu_hint ? "Right button: menu.  Esc or close: quit." : "1 2 3 10 20 100");
    // the overlay: a green outline over everything
    drawmode(OVERDRAW);
    mapcolor(1, 0, 255, 0);
    color(0);
    clear();
    color(1);
    recti(10, 50, 390, 160);
    drawmode(NORMALDRAW);
    // Flushes so the scene reaches the display before a PNG is taken or events are read.
    gflush();
}

int main(int argc, char **argv)
{
    const char *png = nullptr;
    // Only "-png FILE" is accepted. Any other argument, or -png with no file after it, prints the
    // usage and exits with 2.
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "-png") && i + 1 < argc)
            png = argv[++i];
        else {
            fprintf(stderr, "usage: glshow [-png file]\n");
            return 2;
        }
    }
    defrasterfont(10, 14, 256, FONTCHAR_Helvetica_11, NRASTER_Helvetica_11, RASTER_Helvetica_11);
    defrasterfont(11, 14, 256, FONTCHAR_Helvetica_Bold_11, NRASTER_Helvetica_Bold_11,
                  RASTER_Helvetica_Bold_11);
    defrasterfont(12, 14, 256, FONTCHAR_Helvetica_BoldOblique_11, NRASTER_Helvetica_BoldOblique_11,
                  RASTER_Helvetica_BoldOblique_11);
    defrasterfont(19, 13, 256, FONTCHAR_Helvetica_9, NRASTER_Helvetica_9, RASTER_Helvetica_9);
    // Sixteen 16-bit rows make pattern 1, the band at the foot of draw's scene.
    Pattern16 stripes[16] = {0xe000, 0x7000, 0x3800, 0x1818, 0x0038, 0x0070, 0x00e0, 0x01c0,
                             0x0380, 0x0700, 0x0e00, 0x0c0c, 0x000e, 0x0007, 0x8003, 0xc001};
    defpattern(1, 16, stripes);
    deflinestyle(1, 0x7777);
    // Fixes the window at x 100..499, y 300..539, which is 400 by 240 pixels.
    prefposition(100, 499, 300, 539);
    Int32 win = winopen("glshow");
    // The colour mode takes effect only at gconfig, so RGBcolor in draw needs both calls in this
    // order first.
    RGBmode();
    gconfig();
    printf("glshow: window %d on the %s display\n", (int)win, gltest_backend());
    draw(1);
    if (png) {
        if (!gltest_write_png(win, png, GLTEST_COMPOSED))
            return 1;
        printf("glshow: wrote %s\n", png);
        // On any other backend the program goes on to the interactive loop after writing the file.
        if (!strcmp(gltest_backend(), "headless"))
            return 0;
    }
    // %t makes the title, %x gives the value dopup returns for an entry, and %l draws a separator
    // line under the entry.
    Int32 menu = defpup("glshow%t|Redraw%x1|Ring the bell%x2%l|Quit%x3");
    for (Device d : {LEFTMOUSE, MIDDLEMOUSE, RIGHTMOUSE, KEYBD, WINQUIT, WINFREEZE, WINTHAW, F1KEY,
                     LEFTARROWKEY, RIGHTARROWKEY})
        qdevice(d);
    // Ties the pointer position to the left button, so each LEFTMOUSE event is followed in the
    // queue by MOUSEX and MOUSEY.
    tie(LEFTMOUSE, MOUSEX, MOUSEY);
    qdevice(TIMER0);
    // TIMER0 posts once every 5 × GD_TIMERHZ ticks, about every five seconds.
    noise(TIMER0, (Int16)(5 * getgdesc(GD_TIMERHZ)));
    for (;;) {
        Int16 val;
        Int32 dev = qread(&val);
        if (dev == 0)
            return 0; // nothing more can arrive (headless)
        printf("%-12s %4d  %d\n", device_name(dev), (int)dev, (int)val);
        fflush(stdout);
        // A REDRAW event carries the window id, so only this window's redraws repaint.
        if (dev == REDRAW && val == win)
            draw(1);
        else if (dev == WINQUIT || (dev == KEYBD && val == 27))
            return 0;
        else if (dev == RIGHTMOUSE && val) {
            Int32 choice = dopup(menu);
            printf("menu choice %d\n", (int)choice);
            // Choices other than 1..3, such as when nothing is picked, are printed and ignored.
            if (choice == 1)
                draw(1);
            else if (choice == 2)
                ringbell();
            else if (choice == 3)
                return 0;
        }
    }
}
