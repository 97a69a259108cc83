// The graphics layer: windows, immediate-mode drawing into in-memory planes, pixel writes, raster
// fonts, display lists, pop-up menus, cursors and the one device event queue of the program.
// A portable software core does all drawing; a backend (X11, or headless in memory) shows it.
#ifndef ROTO_DISPLAY_GL_H
#define ROTO_DISPLAY_GL_H

#include "fontchar.h"
#include "msg.h"

#include <cstdint>

typedef int16_t Int16;
typedef int32_t Int32;
typedef uint16_t Device;
typedef uint16_t Colorindex;
typedef int16_t Screencoord;
typedef int16_t Scoord;
typedef int32_t Icoord;
typedef float Coord;
typedef int32_t Object;
typedef uint16_t Pattern16;
typedef uint16_t Linestyle;

// ---- device numbers ----
enum {
    BREAKKEY = 1,
    SETUPKEY = 2,
    LEFTCTRLKEY = 3,
    CTRLKEY = 3,
    CAPSLOCKKEY = 4,
    RIGHTSHIFTKEY = 5,
    LEFTSHIFTKEY = 6,
    ESCKEY = 7,
    ONEKEY = 8,
    TABKEY = 9,
    QKEY = 10,
    AKEY = 11,
    SKEY = 12,
    NOSCRLKEY = 13,
    TWOKEY = 14,
    THREEKEY = 15,
    WKEY = 16,
    EKEY = 17,
    DKEY = 18,
    FKEY = 19,
    ZKEY = 20,
    XKEY = 21,
    FOURKEY = 22,
    FIVEKEY = 23,
    RKEY = 24,
    TKEY = 25,
    GKEY = 26,
    SIXKEY = 27,
    CKEY = 28,
    VKEY = 29,
    SEVENKEY = 30,
    YKEY = 31,
    HKEY = 32,
    EIGHTKEY = 33,
    UKEY = 34,
    KKEY = 35,
    BKEY = 36,
    NKEY = 37,
    JKEY = 38,
    NINEKEY = 39,
    IKEY = 40,
    MKEY = 41,
    ZEROKEY = 42,
    OKEY = 43,
    LKEY = 44,
    COMMAKEY = 45,
    MINUSKEY = 46,
    SEMICOLONKEY = 47,
    PKEY = 48,
    EQUALKEY = 49,
    PERIODKEY = 50,
    RETKEY = 51,
    VIRGULEKEY = 52,
    LEFTBRACKETKEY = 53,
    ACCENTGRAVEKEY = 54,
    QUOTEKEY = 55,
    RIGHTBRACKETKEY = 56,
    BACKSLASHKEY = 57,
    PAD1 = 58,
    PAD0 = 59,
    LINEFEEDKEY = 60,
    BACKSPACEKEY = 61,
    DELKEY = 62,
    PAD4 = 63,
    PAD2 = 64,
    PAD3 = 65,
    PADPERIOD = 66,
    PAD7 = 67,
    PAD8 = 68,
    PAD5 = 69,
    PAD6 = 70,
    PADPF2 = 71,
    PADPF1 = 72,
    LEFTARROWKEY = 73,
    DOWNARROWKEY = 74,
    PAD9 = 75,
    PADMINUS = 76,
    PADCOMMA = 77,
    PADPF4 = 78,
    PADPF3 = 79,
    RIGHTARROWKEY = 80,
    UPARROWKEY = 81,
    PADENTER = 82,
    SPACEKEY = 83,
    RIGHTMOUSE = 101,
    MIDDLEMOUSE = 102,
    LEFTMOUSE = 103,
    LEFTALTKEY = 143,
    RIGHTALTKEY = 144,
    RIGHTCTRLKEY = 145,
    F1KEY = 146,
    F2KEY = 147,
    F3KEY = 148,
    F4KEY = 149,
    F5KEY = 150,
    F6KEY = 151,
    F7KEY = 152,
    F8KEY = 153,
    F9KEY = 154,
    F10KEY = 155,
    F11KEY = 156,
    F12KEY = 157,
    PRINTSCREENKEY = 158,
    SCROLLLOCKKEY = 159,
    PAUSEKEY = 160,
    INSERTKEY = 161,
    HOMEKEY = 162,
    PAGEUPKEY = 163,
    ENDKEY = 164,
    PAGEDOWNKEY = 165,
    NUMLOCKKEY = 166,
    PADVIRGULEKEY = 167,
    PADASTERKEY = 168,
    PADPLUSKEY = 169,
    MAXKBDBUT = 255,
    MOUSEX = 266,
    MOUSEY = 267,
    KEYBD = 513,
    TIMER0 = 515,
    TIMER1 = 516,
    TIMER2 = 517,
    TIMER3 = 518,
    REDRAW = 528,
    INPUTCHANGE = 534,
    WINFREEZE = 539,
    WINTHAW = 540,
    WINSHUT = 541,
    WINQUIT = 542,
    GL_MAXDEVICE = 1023
};

// drawmode planes
enum { NORMALDRAW = 0x10, PUPDRAW = 0x20, OVERDRAW = 0x40 };
// getgdesc inquiries
enum {
    GD_XPMAX = 1,
    GD_YPMAX = 2,
    GD_BITS_NORM_SNG_RED = 5,
    GD_BITS_OVER_SNG_CMODE = 21,
    GD_BITS_PUP_SNG_CMODE = 22,
    GD_TIMERHZ = 66
};
// readsource
enum { SRC_AUTO = 0, SRC_FRONT = 1, SRC_BACK = 2 };
// pixmode
enum {
    PM_SHIFT = 0,
    PM_EXPAND = 1,
    PM_C0 = 2,
    PM_C1 = 3,
    PM_ADD24 = 4,
    PM_SIZE = 5,
    PM_OFFSET = 6,
    PM_STRIDE = 7,
    PM_TTOB = 8,
    PM_RTOL = 9
};
// curstype
enum { C16X1 = 0 };
// the default colour map's first entries
enum { BLACK = 0, RED = 1, GREEN = 2, YELLOW = 3, BLUE = 4, MAGENTA = 5, CYAN = 6, WHITE = 7 };

// ---- windows ----
Int32 winopen(const char *title); // window identifier (>= 1), or -1
void winclose(Int32 win);
void winset(Int32 win);
Int32 winget(void); // current window, 0 when none
void winpop(void);
void winposition(Int32 x1, Int32 x2, Int32 y1, Int32 y2);
void wintitle(const char *title);
void prefsize(Int32 w, Int32 h);
void prefposition(Int32 x1, Int32 x2, Int32 y1, Int32 y2);
void minsize(Int32 w, Int32 h);
void maxsize(Int32 w, Int32 h);
void stepunit(Int32 xunit, Int32 yunit);
void winconstraints(void);
void noborder(void);
void fullscrn(void);
void endfullscrn(void);
void getorigin(Int32 *x, Int32 *y); // screen position of the lower left corner
void getsize(Int32 *w, Int32 *h);
void foreground(void);

// ---- setup ----
void RGBmode(void);
void cmode(void);
void gconfig(void);
void doublebuffer(void);
void singlebuffer(void);
void swapbuffers(void);
void swapinterval(Int16 frames);
Int32 getgdesc(Int32 inquiry); // -1 for an unknown inquiry
void gflush(void);
void finish(void); // gflush, then waits until the window system has shown everything
void readsource(Int32 src);

// ---- input ----
void qdevice(Device dev);
void unqdevice(Device dev);
Int32 isqueued(Device dev);
Int32 qread(Int16 *val); // blocks; serves the window system and the timers while it waits
Int32 qtest(void);       // device of the next entry without taking it, 0 when the queue is empty
void qreset(void);
void qenter(Device dev, Int16 val);
void tie(Device button, Device val1, Device val2);
void noise(Device dev, Int16 delta); // timers: an event every `delta` ticks
Int32 getbutton(Device dev);
Int32 getvaluator(Device dev);

// ---- coordinates ----
void viewport(Screencoord left, Screencoord right, Screencoord bottom, Screencoord top);
void getviewport(Screencoord *left, Screencoord *right, Screencoord *bottom, Screencoord *top);
void scrmask(Screencoord left, Screencoord right, Screencoord bottom, Screencoord top);
void ortho2(Coord left, Coord right, Coord bottom, Coord top);
void pushmatrix(void);
void popmatrix(void);
void translate(Coord x, Coord y, Coord z);

// ---- drawing state ----
void RGBcolor(Int16 r, Int16 g, Int16 b);
void cpack(uint32_t abgr);
void color(Colorindex c);
void mapcolor(Colorindex c, Int16 r, Int16 g, Int16 b);
void getmcolor(Colorindex c, Int16 *r, Int16 *g, Int16 *b);
void drawmode(Int32 mode);
Int32 getdrawmode(void);
void defpattern(Int16 n, Int16 size, const Pattern16 *mask); // size 16: 16 rows, bottom first
void setpattern(Int16 n);
void deflinestyle(Int16 n, Linestyle ls); // bit 0 is the first pixel of a line
void setlinestyle(Int16 n);
void lsrepeat(Int32 factor);
void linewidth(Int16 w);

// ---- primitives ----
void clear(void);
void bgnline(void);
void endline(void);
void bgnclosedline(void);
void endclosedline(void);
void bgntmesh(void);
void endtmesh(void);
void bgnpolygon(void);
void endpolygon(void);
void bgnpoint(void);
void endpoint(void);
void pnt2(Coord x, Coord y);
void pnt2i(Icoord x, Icoord y);
void pnt2s(Scoord x, Scoord y);
void v2f(const float v[2]);
void v2i(const Int32 v[2]);
void v2s(const Int16 v[2]);
void rect(Coord x1, Coord y1, Coord x2, Coord y2);
void recti(Icoord x1, Icoord y1, Icoord x2, Icoord y2);
void rectf(Coord x1, Coord y1, Coord x2, Coord y2);
void rectfi(Icoord x1, Icoord y1, Icoord x2, Icoord y2);
void sbox(Coord x1, Coord y1, Coord x2, Coord y2);
void sboxi(Icoord x1, Icoord y1, Icoord x2, Icoord y2);
void sboxf(Coord x1, Coord y1, Coord x2, Coord y2);
void sboxfi(Icoord x1, Icoord y1, Icoord x2, Icoord y2);

// ---- pixels (window coordinates, packed 0x00BBGGRR; enlarged by rectzoom) ----
void lrectwrite(Screencoord x1, Screencoord y1, Screencoord x2, Screencoord y2,
                const uint32_t *parray);
Int32 lrectread(Screencoord x1, Screencoord y1, Screencoord x2, Screencoord y2,
                uint32_t *parray); // number of pixels read
void rectwrite(Screencoord x1, Screencoord y1, Screencoord x2, Screencoord y2,
               const Colorindex *parray);
void rectzoom(float xfactor, float yfactor);
void pixmode(Int32 mode, Int32 value);

// ---- text (the font's tables are copied) ----
void defrasterfont(Int16 n, Int16 ht, Int32 nc, const Fontchar chars[], Int32 nr,
                   const uint16_t raster[]);
void font(Int16 n);
void cmov2(Coord x, Coord y);
void cmov2i(Icoord x, Icoord y);
void charstr(const char *str);
Int32 strwidth(const char *str);
Int32 getheight(void);

// ---- display lists ----
void makeobj(Object obj);
void closeobj(void);
void callobj(Object obj);
void delobj(Object obj);
Object genobj(void);
Int32 isobj(Object obj);

// ---- pop-up menus ("title%t|item%x7|item%l|..."), cursors, bell ----
Int32 defpup(const char *str);
Int32 dopup(Int32 menu); // the chosen item's value, -1 when none
void freepup(Int32 menu);
void defcursor(Int16 n, const uint16_t cursor[16]); // 16 rows, bottom first
void curstype(Int32 type);
void curorigin(Int16 n, Int16 xorigin, Int16 yorigin);
void setcursor(Int16 index, Colorindex color, Colorindex wtm);
void ringbell(void);

// ---- messages ----
// Every message of the display library (graphics layer, window manager, image view) is one line
// through one sink, standard error by default; none restores it.
void gl_set_message_sink(MSG_sink sink);

#endif
