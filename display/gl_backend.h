// Internals of the graphics layer: the one core state record and the small backend interface.
// Not part of the face; only display/ and its tests include it.
#ifndef ROTO_DISPLAY_GL_BACKEND_H
#define ROTO_DISPLAY_GL_BACKEND_H

#include "gl.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct gl_window;

// A rectangle of window pixels, inclusive, origin bottom left.
struct gl_rect {
    int x0, y0, x1, y1;
};

// Pixel layouts a backend can ask the composition for: the core's own 0x00BBGGRR, or 0x00RRGGBB
// (the usual 24-bit TrueColor visual).
enum gl_pixfmt { GL_PIX_XBGR, GL_PIX_XRGB };

// A cursor as the core knows it: 16 rows bottom first, most significant bit leftmost.
struct gl_cursor {
    std::array<uint16_t, 16> rows{};
    int xorigin = 0, yorigin = 0;
};

// What a window system has to do for the core. Backends push input through the gl_core_* entry
// points below, which the headless test API uses too.
class gl_backend
{
  public:
    virtual ~gl_backend() {}
    virtual const char *name() const = 0;
    virtual void screen_size(int *w, int *h) = 0;
    virtual void open_window(gl_window *w) = 0;
    virtual void move_window(gl_window *w) = 0; // geometry, title or constraints changed
    virtual void close_window(gl_window *w) = 0;
    virtual void raise_window(gl_window *w) = 0;
    // Shows the changed parts of the window (outside the rectangles nothing changed since the
    // last presentation): the backend composes them into its own image with gl_compose_rects
    // and sends them.
    virtual void present(gl_window *w, const std::vector<gl_rect> &rects) = 0;
    // How presented pixels travel: "memory" (headless), "shm" or "putimage" (X11).
    virtual const char *transport() const = 0;
    virtual void finish() = 0; // returns when the window system has shown what was presented
    virtual void poll() = 0;   // translate pending native events, without blocking
    // Block until some input arrived or the clock reached `deadline` (ticks; < 0: no deadline).
    // False when nothing can ever arrive (an idle headless display).
    virtual bool wait(long long deadline) = 0;
    virtual long long now() = 0; // clock in ticks (getgdesc(GD_TIMERHZ) per second)
    virtual void bell() = 0;
    virtual void show_cursor(gl_window *w, const gl_cursor *c) = 0; // null: the default cursor
    // True when the core decides which window has the focus from the pointer position
    // (headless); a window system reports focus changes itself.
    virtual bool tracks_pointer() const = 0;
};

std::unique_ptr<gl_backend> gl_make_headless();
std::unique_ptr<gl_backend> gl_make_x11(); // null when no display can be opened

enum { GL_TIMER_HZ = 60 };
enum { GL_TILE_SHIFT = 5, GL_TILE = 1 << GL_TILE_SHIFT };
enum { GL_TILE_DAMAGED = 1, GL_TILE_OVERLAY = 2 };

struct gl_rasterfont {
    int height = 0;
    std::vector<Fontchar> chars;
    std::vector<uint16_t> raster;
};

// Drawing state kept per window, as the workstation library does.
struct gl_drawstate {
    int mode = NORMALDRAW;
    uint32_t rgb = 0;   // current RGB colour (normal planes of an RGB window)
    int index = 0;      // current colour index (colour-index windows)
    int over_index = 0; // overlay plane colour
    int pup_index = 0;  // pop-up plane colour
    int pattern = 0, linestyle = 0, lsrepeat = 1, linewidth = 1;
    int font = 0;
    float cx = 0, cy = 0; // character position in window pixels
    float zoomx = 1, zoomy = 1;
    int stride = 0;    // pixmode PM_STRIDE, 0: the rectangle's width
    bool ttob = false; // pixmode PM_TTOB
    int readsrc = SRC_AUTO;
    // viewport and screen mask, in window pixels, inclusive
    int vl = 0, vr = 0, vb = 0, vt = 0;
    int ml = 0, mr = 0, mb = 0, mt = 0;
    float ol = 0, or_ = 1, ob = 0, ot = 1;          // ortho2
    float tx = 0, ty = 0;                           // translation of the current matrix
    std::vector<std::array<float, 6>> matrix_stack; // ortho2 and translation
};

struct gl_window {
    Int32 id = 0;
    std::string title;
    int x = 0, y = 0, w = 0, h = 0; // screen rectangle, origin bottom left
    bool border = true;
    bool internal = false;         // a pop-up menu: never receives the focus or queue events
    bool rgb = false, dbl = false; // configured
    bool want_rgb = false, want_dbl = false; // requested, applied by gconfig
    int minw = 0, minh = 0, maxw = 0, maxh = 0, stepx = 0, stepy = 0;
    bool fullscreen = false;
    std::vector<uint32_t> front, back; // RGB, or colour indices in a colour-index window
    std::vector<uint8_t> over;
    // Per tile of GL_TILE x GL_TILE pixels (rows of tiles from the bottom), GL_TILE_* flags:
    // what changed since the last presentation, and where the overlay may be non-zero (the
    // overlay is all zero in a tile without GL_TILE_OVERLAY).
    std::vector<uint8_t> tiles;
    int tiles_w = 0, tiles_h = 0;
    bool damaged = true; // some tile is GL_TILE_DAMAGED
    gl_drawstate ds;
    int cursor = 0;
    void *native = nullptr; // the backend's own record
};

struct gl_menu_item {
    std::string text;
    int value = 0;
    bool line_after = false;
};

struct gl_menu {
    std::string title;
    std::vector<gl_menu_item> items;
};

// A pending modal pop-up menu: raw pointer and button input goes here instead of the queue.
struct gl_menu_run {
    gl_window *win = nullptr;
    const gl_menu *menu = nullptr;
    int hover = -1;
    bool done = false;
};

struct gl_state {
    std::unique_ptr<gl_backend> backend;
    int screen_w = 1280, screen_h = 1024;
    std::map<Int32, std::unique_ptr<gl_window>> windows;
    std::vector<Int32> stacking; // bottom to top
    Int32 cur = 0, next_id = 1;
    // placement requests for the next winopen
    bool pref_pos = false, pref_size = false, next_noborder = false;
    int px1 = 0, px2 = 0, py1 = 0, py2 = 0, pw = 0, ph = 0;
    int pminw = 0, pminh = 0, pmaxw = 0, pmaxh = 0, pstepx = 0, pstepy = 0;
    int cascade = 0;
    // the device queue
    std::deque<std::pair<Device, Int16>> queue;
    std::vector<bool> queued;
    std::vector<uint8_t> button;
    std::map<Device, std::pair<Device, Device>> ties;
    struct timer {
        long long period = 0, next = 0;
    };
    std::map<Device, timer> timers;
    int mousex = 0, mousey = 0;
    Int32 focus = 0;
    // colour maps
    std::vector<uint32_t> cmap;
    std::array<uint32_t, 4> overmap{}, pupmap{};
    std::vector<uint8_t> popup;       // screen-wide pop-up plane
    gl_rect popup_used{0, 0, -1, -1}; // screen box outside which the pop-up plane is all zero
    std::map<int, std::array<uint16_t, 16>> patterns;
    std::map<int, uint16_t> linestyles;
    std::map<int, gl_rasterfont> fonts;
    std::map<Object, std::vector<std::function<void()>>> objects;
    std::vector<std::function<void()>> *rec = nullptr;
    Object rec_id = 0;
    int call_depth = 0;
    std::map<Int32, gl_menu> menus;
    Int32 next_menu = 1;
    gl_menu_run *menu_run = nullptr;
    std::map<int, gl_cursor> cursors;
    int curstype = C16X1;
    long bells = 0;
    // primitive assembly between bgn* and end*
    int prim = 0;
    std::vector<std::array<float, 2>> verts;
};

gl_state &gl_st();

// A drawing coordinate to the nearest pixel, kept within +-1e8 (also infinities and NaN) so
// the conversion to int is always defined.
inline int gl_px(float v)
{
    v = std::max(-1e8f, std::min(1e8f, v)); // NaN ends at 1e8
    return (int)std::floor(v + 0.5f + 1e-4f);
} // creates the state and chooses the backend on first use
void gl_reset_state(std::unique_ptr<gl_backend> backend);

// ---- messages ----
// The display library's pair (the window manager and the image view report through it too):
// one line through the sink of gl_set_message_sink, and `return gl_fail(-1, "...", ...);` to
// report and yield the neutral value in one statement. Where nothing is returned,
// `return gl_msg("...");` is the same single statement.
void gl_msg(const char *fmt, ...) MSG_PRINTF;
#define gl_fail(neutral, ...) (gl_msg(__VA_ARGS__), (neutral))

// Entry points for backends and tests: native input in screen coordinates (origin bottom left).
void gl_core_motion(int sx, int sy);
void gl_core_button(Device dev, bool down);
void gl_core_key(int ch);
void gl_core_focus(Int32 win);
void gl_core_event(Device dev, Int16 val); // enqueued when the device is queued
void gl_core_moved(gl_window *w, int x, int y, int wd, int ht); // the window system moved it
gl_window *gl_window_at(int sx, int sy); // topmost window of ours under a screen point
gl_window *gl_find_window(Int32 id);
uint32_t gl_compose_pixel(const gl_window *w, int x, int y);
// Composes the rectangles of the window into `dst`, an image of the window's size with `pitch`
// pixels a row, rows bottom first or (top_down) top first, in layout `fmt`.
void gl_compose_rects(const gl_window *w, const std::vector<gl_rect> &rects, uint32_t *dst,
                      size_t pitch, bool top_down, gl_pixfmt fmt);
// Marks window pixels x0..x1, y0..y1 (clipped to the window) with GL_TILE_* flags.
void gl_damage(gl_window *w, int x0, int y0, int x1, int y1, uint8_t flags);
void gl_damage_all(gl_window *w);
void gl_present_dirty(); // presents the damaged parts of every window

// Fonts: the default font 0, and glyph pixels for the text code. gl_text_begin aims the text
// pixels at the current plane of `w` (false when nothing can be drawn); gl_plot_text sets one
// pixel in window (or, full screen, screen) coordinates, clipped like every primitive.
void gl_font_install_defaults(gl_state &s);
bool gl_text_begin(gl_window *w);
int gl_font_width(int font, const char *str); // 0 for an undefined font
void gl_plot_text(int x, int y);
gl_window *gl_current(const char *op); // the current window, or a message and null
// While a display list is being compiled, the call is stored instead of run.
bool gl_recording(std::function<void()> f);

#endif
