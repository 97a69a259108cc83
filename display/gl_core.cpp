// The software core of the graphics layer.
//
//   1. State, errors, backend choice
//   2. Windows and their planes
//   3. Composition and presentation
//   4. The device queue, ties and timers
//   5. Coordinates and drawing state
//   6. Pixel targets and primitives
//   7. Pixel rectangles
//   8. Display lists
//   9. Pop-up menus, cursors, bell
#include "gl_backend.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

// ---------------------------------------------------------------------------------------------
// 1. State, errors, backend choice

static gl_state *g_state = nullptr;

// Fills all 4096 colour-map entries, packed 0x00BBGGRR like every RGB value of the core; entries
// 256 and up stay black until mapcolor sets them.
static void default_colormap(std::vector<uint32_t> &m)
{
    // Red goes in the low byte and blue in the third, so pack(255, 0, 0) is 0x0000FF.
    auto pack = [](int r, int g, int b) {
        return (uint32_t)r | ((uint32_t)g << 8) | ((uint32_t)b << 16);
    };
    m.assign(4096, 0);
    // 0..7: black, red, green, yellow, blue, magenta, cyan, white; 8..15 softer versions of
    // them (8 a dark grey)
    for (int i = 0; i < 8; i++) {
        // Bits 0, 1 and 2 of the index pick red, green and blue: 3 (binary 011) is red plus green,
        // which is yellow, and 6 is green plus blue, which is cyan.
        int r = (i & 1) ? 255 : 0, g = (i & 2) ? 255 : 0, b = (i & 4) ? 255 : 0;
        m[i] = pack(r, g, b);
        // The softer set halves each channel and adds 64, so yellow 3 becomes entry 11 = (191,
        // 191, 64); black would become (64, 64, 64), so entry 8 gets its own dark grey instead.
        m[8 + i] = i == 0 ? pack(85, 85, 85) : pack(r / 2 + 64, g / 2 + 64, b / 2 + 64);
    }
    // Steps of 17 run from 0 at entry 16 to 255 at entry 31.
    for (int i = 16; i < 32; i++) // a 16-step grey ramp
        m[i] = pack((i - 16) * 17, (i - 16) * 17, (i - 16) * 17);
    for (int i = 32; i < 56; i++) { // a 24-step grey ramp, used for bevels and backgrounds
        // Integer division spreads 24 entries over 0..255: entry 32 is 0, entry 33 is 11 and entry
        // 55 is 255.
        int v = (i - 32) * 255 / 23;
        m[i] = pack(v, v, v);
    }
    for (int i = 56; i < 236; i++) { // a 6 x 6 x 5 colour cube
        // k runs 0..179. Red changes fastest in six steps of 51, then green in six steps, and blue
        // slowest in five steps of 255 / 4 (0, 63, 127, 191, 255). Entry 100 gives k = 44: red 2 *
        // 51 = 102, green 1 * 51 = 51, blue 1 * 63 = 63.
        int k = i - 56;
        m[i] = pack((k % 6) * 51, ((k / 6) % 6) * 51, (k / 36) * 255 / 4);
    }
    for (int i = 236; i < 256; i++) {
        // The last 20 entries form another grey ramp, from black at 236 to white at 255.
        int v = (i - 236) * 255 / 19;
        m[i] = pack(v, v, v);
    }
}

// Discards any existing state, with its windows, queue, menus and objects, and builds a fresh one
// on `backend`. The backend must not be null, because its screen_size is called at once.
void gl_reset_state(std::unique_ptr<gl_backend> backend)
{
    if (g_state) {
        // close native windows before the backend goes
        if (g_state->backend)
            for (auto &kv : g_state->windows)
                g_state->backend->close_window(kv.second.get());
        // Deleting the record also destroys its backend through the unique_ptr, which is why the
        // native windows were closed first.
        delete g_state;
    }
    g_state = new gl_state();
    gl_state &s = *g_state;
    s.backend = std::move(backend);
    // The screen size read here sizes the pop-up plane below and bounds full-screen drawing and
    // pop-up menu placement.
    s.backend->screen_size(&s.screen_w, &s.screen_h);
    // Both tables are indexed directly by device number, so they hold GL_MAXDEVICE + 1 entries and
    // index 0 goes unused.
    s.queued.assign(GL_MAXDEVICE + 1, false);
    s.button.assign(GL_MAXDEVICE + 1, 0);
    // REDRAW and INPUTCHANGE are queued from the start: the window manager relies on them
    s.queued[REDRAW] = true;
    s.queued[INPUTCHANGE] = true;
    default_colormap(s.cmap);
    s.popup.assign((size_t)s.screen_w * s.screen_h, 0);
    // Line style 0 is the solid style that every window starts with, since a drawstate's linestyle
    // starts at 0. deflinestyle refuses n <= 0, so this entry cannot be redefined.
    s.linestyles[0] = 0xFFFF;
    // The text code installs the default font 0 here, so charstr works before any defrasterfont.
    gl_font_install_defaults(s);
}

// Every entry point reaches the state through here, so the first call of any of them chooses the
// backend.
gl_state &gl_st()
{
    if (!g_state) {
        const char *want = getenv("ROTO_GL_BACKEND");
        std::unique_ptr<gl_backend> b;
        // ROTO_GL_BACKEND=headless forces the in-memory backend even when DISPLAY is set; any
        // other value leaves the choice to DISPLAY.
        bool headless = want && strcmp(want, "headless") == 0;
        // An unset or empty DISPLAY skips X11 entirely. A display that fails to open falls back to
        // headless with one message, so the program still draws.
        if (!headless && getenv("DISPLAY") && *getenv("DISPLAY")) {
            b = gl_make_x11();
            if (!b)
                gl_msg("gl ERROR: cannot open display %s, drawing without one\n",
                       getenv("DISPLAY"));
        }
        if (!b)
            b = gl_make_headless();
        gl_reset_state(std::move(b));
    }
    return *g_state;
}

// Outside the state record: a test's sink outlives gltest_reset.
MSG_DEFINE(gl_msg, gl_set_message_sink)

gl_window *gl_find_window(Int32 id)
{
    gl_state &s = gl_st();
    auto it = s.windows.find(id);
    // Returns null for 0 and for closed windows. Ids are not reused within one state, because
    // next_id only grows, so a stale id cannot reach a newer window.
    return it == s.windows.end() ? nullptr : it->second.get();
}

gl_window *gl_current(const char *op)
{
    gl_window *w = gl_find_window(gl_st().cur);
    // Null, with a message, when cur is 0 or names a closed window; every caller then returns
    // without drawing.
    return w ? w : gl_fail(nullptr, "gl ERROR: %s called with no current window\n", op);
}

bool gl_recording(std::function<void()> f)
{
    gl_state &s = gl_st();
    // Outside makeobj..closeobj the caller runs the operation itself. Inside, the closure is
    // appended to the open object, and the caller must return without drawing.
    if (!s.rec)
        return false;
    s.rec->push_back(std::move(f));
    return true;
}

// ---------------------------------------------------------------------------------------------
// 2. Windows and their planes

static void reset_view(gl_window *w)
{
    gl_drawstate &d = w->ds;
    d.vl = d.ml = 0;
    d.vr = d.mr = w->w - 1;
    d.vb = d.mb = 0;
    d.vt = d.mt = w->h - 1;
    // The projection runs from -0.5 to size - 0.5, so object coordinate n lands on pixel centre n.
    // Through to_px, x = 3 gives (3 + 0.5) * w / w - 0.5 = 3.
    d.ol = -0.5f;
    d.or_ = w->w - 0.5f;
    d.ob = -0.5f;
    d.ot = w->h - 0.5f;
}

// Every tile gets `flags`; the tile grid follows the window's size.
static void reset_tiles(gl_window *w, uint8_t flags)
{
    // Rounds up, so a partial tile at the right or top edge still has an entry: a 400-pixel-wide
    // window has 13 tile columns, and the last covers 16 pixels.
    w->tiles_w = (w->w + GL_TILE - 1) >> GL_TILE_SHIFT;
    w->tiles_h = (w->h + GL_TILE - 1) >> GL_TILE_SHIFT;
    w->tiles.assign((size_t)w->tiles_w * w->tiles_h, flags);
    // damaged mirrors whether any tile has GL_TILE_DAMAGED, which lets gl_present_dirty skip
    // undamaged windows without scanning their tiles.
    w->damaged = (flags & GL_TILE_DAMAGED) != 0;
}

// The planes take the new size, keeping what lies inside both sizes.
static void resize_planes(gl_window *w, int nw, int nh)
{
    // Only the overlap of the old and new sizes is copied, and new rows and columns start at 0.
    // Rows keep their index from the bottom, so the content stays anchored to the lower left
    // corner.
    int cw = std::min(nw, w->w), ch = std::min(nh, w->h);
    auto keep = [&](auto &v) {
        // The new plane has the vector type of the one it replaces, so the same lambda serves the
        // 32-bit planes and the 8-bit overlay.
        typename std::remove_reference<decltype(v)>::type n((size_t)nw * nh, 0);
        for (int y = 0; y < ch; y++)
            std::copy_n(v.begin() + (size_t)y * w->w, cw, n.begin() + (size_t)y * nw);
        v.swap(n);
    };
    keep(w->front);
    keep(w->back);
    keep(w->over);
    // The width changes only after all three planes were copied, because keep reads the old width
    // as the source row pitch.
    w->w = nw;
    w->h = nh;
    // where the kept overlay has marks is not worth finding out: the next clear finds them
    reset_tiles(w, GL_TILE_DAMAGED | GL_TILE_OVERLAY);
}

void gl_damage(gl_window *w, int x0, int y0, int x1, int y1, uint8_t flags)
{
    // Clipping first keeps tile indices inside the grid. A rectangle wholly outside the window
    // changes nothing, not even the damaged flag.
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, w->w - 1);
    y1 = std::min(y1, w->h - 1);
    if (x0 > x1 || y0 > y1)
        return;
    // Pixel rows 30..70 touch tile rows 0, 1 and 2, since 30 >> 5 = 0 and 70 >> 5 = 2.
    for (int ty = y0 >> GL_TILE_SHIFT; ty <= y1 >> GL_TILE_SHIFT; ty++) {
        uint8_t *row = &w->tiles[(size_t)ty * w->tiles_w];
        for (int tx = x0 >> GL_TILE_SHIFT; tx <= x1 >> GL_TILE_SHIFT; tx++)
            row[tx] |= flags;
    }
    // Only GL_TILE_DAMAGED sets the window's flag; marking GL_TILE_OVERLAY alone asks for no
    // presentation.
    w->damaged = w->damaged || (flags & GL_TILE_DAMAGED);
}

void gl_damage_all(gl_window *w)
{
    // Marks every tile for the next presentation and leaves the overlay flags as they are.
    gl_damage(w, 0, 0, w->w - 1, w->h - 1, GL_TILE_DAMAGED);
}

// Windows never exceed this in either direction: far beyond any screen, small enough that a
// wrong size cannot ask for gigabytes of planes.
static const int MAX_WINDOW_SIDE = 8192;

static bool size_ok(const char *op, int wd, int ht)
{
    // Shared by winopen and winposition: 0, negative sizes and sides past 8192 are refused with a
    // message.
    if (wd >= 1 && ht >= 1 && wd <= MAX_WINDOW_SIDE && ht <= MAX_WINDOW_SIDE)
        return true;
    return gl_fail(false, "%s ERROR: bad window size %d x %d\n", op, wd, ht);
}

static void focus_from_pointer()
{
    gl_state &s = gl_st();
    // A window system reports focus changes through gl_core_focus, so focus is derived from the
    // pointer only for backends that track it themselves.
    if (!s.backend->tracks_pointer())
        return;
    gl_window *w = gl_window_at(s.mousex, s.mousey);
    // With no window of ours under the pointer the focus becomes 0. gl_core_focus ignores an
    // unchanged focus and pop-up menu windows.
    gl_core_focus(w ? w->id : 0);
}

// Creates a window with zeroed planes and full damage, puts it on top of the stacking order and
// makes it current. dopup restores cur afterwards, because a menu must not take over the program's
// drawing.
static gl_window *new_window(int x, int y, int wd, int ht, const char *title, bool border,
                             bool internal)
{
    gl_state &s = gl_st();
    auto up = std::make_unique<gl_window>();
    gl_window *w = up.get();
    w->id = s.next_id++;
    w->title = title ? title : "";
    w->x = x;
    w->y = y;
    // Sizes below 1 are raised to 1, so the planes and the tile grid are never empty.
    w->w = std::max(1, wd);
    w->h = std::max(1, ht);
    w->border = border;
    w->internal = internal;
    w->front.assign((size_t)w->w * w->h, 0);
    w->back.assign((size_t)w->w * w->h, 0);
    w->over.assign((size_t)w->w * w->h, 0);
    reset_tiles(w, GL_TILE_DAMAGED);
    reset_view(w);
    // From here the map owns the record; `w` stays valid until close_window erases it. The window
    // is in windows and stacking before open_window runs.
    s.windows[w->id] = std::move(up);
    s.stacking.push_back(w->id);
    s.cur = w->id;
    s.backend->open_window(w);
    return w;
}

// The placement requests (prefposition, prefsize, minsize, maxsize, stepunit, noborder) apply to
// this one window and are cleared once it is open.
Int32 winopen(const char *title)
{
    gl_state &s = gl_st();
    // The default size is 400 x 300; x and y are always set below.
    int wd = 400, ht = 300, x, y;
    if (s.pref_pos) {
        // prefposition gives inclusive corners in either order: prefposition(100, 499, 50, 349)
        // asks for 400 x 300 at (100, 50).
        wd = std::abs(s.px2 - s.px1) + 1;
        ht = std::abs(s.py2 - s.py1) + 1;
    } else if (s.pref_size) {
        wd = s.pw;
        ht = s.ph;
    } else {
        // Size limits only adjust the default size, and only when no size was preferred; a zero
        // limit means none. With minsize(500, 0) the window opens at 500 x 300.
        if (s.pminw > 0)
            wd = std::max(wd, s.pminw);
        if (s.pminh > 0)
            ht = std::max(ht, s.pminh);
        if (s.pmaxw > 0)
            wd = std::min(wd, s.pmaxw);
        if (s.pmaxh > 0)
            ht = std::min(ht, s.pmaxh);
    }
    // A refused size returns before the requests are cleared, so they still apply to the next
    // winopen.
    if (!size_ok("winopen", wd, ht))
        return -1;
    if (s.pref_pos) {
        x = std::min(s.px1, s.px2);
        y = std::min(s.py1, s.py2);
    } else {
        // no position asked for: cascade from the upper left corner of the screen
        int k = s.cascade++ % 10;
        x = 40 + 30 * k;
        y = std::max(0, s.screen_h - 40 - 30 * k - ht);
    }
    // A preferred size alone fixes the size; with size limits it is only the starting size.
    bool limits = s.pminw > 0 || s.pminh > 0 || s.pmaxw > 0 || s.pmaxh > 0;
    // A preferred size alone sets min = max = that size. With limits as well, the preferred size
    // is only where the window starts, and the limits stay.
    bool fixed = (s.pref_pos || s.pref_size) && !limits;
    gl_window *w = new_window(x, y, wd, ht, title, !s.next_noborder, false);
    w->minw = fixed ? wd : s.pminw;
    w->minh = fixed ? ht : s.pminh;
    w->maxw = fixed ? wd : s.pmaxw;
    w->maxh = fixed ? ht : s.pmaxh;
    w->stepx = s.pstepx;
    w->stepy = s.pstepy;
    // A second backend call after open_window, which passes the constraints that were only set
    // after new_window.
    s.backend->move_window(w);
    s.pref_pos = s.pref_size = s.next_noborder = false;
    s.pminw = s.pminh = s.pmaxw = s.pmaxh = s.pstepx = s.pstepy = 0;
    // A headless display may now find the new window under the pointer and give it the focus.
    focus_from_pointer();
    return w->id;
}

// Removes a window from the backend, then from the stacking order and the map. `w` is destroyed by
// the erase and must not be used after it.
static void close_window(gl_window *w)
{
    gl_state &s = gl_st();
    Int32 id = w->id;
    s.backend->close_window(w);
    s.stacking.erase(std::remove(s.stacking.begin(), s.stacking.end(), id), s.stacking.end());
    s.windows.erase(id);
    // The current window becomes 0, so drawing calls report that there is no current window until
    // the next winset.
    if (s.cur == id)
        s.cur = 0;
    if (s.focus == id) {
        // headless finds the window now under the pointer; a window system reports it
        if (s.backend->tracks_pointer())
            focus_from_pointer();
        else
            gl_core_focus(0);
    }
}

// An unknown id only produces a message.
void winclose(Int32 win)
{
    gl_window *w = gl_find_window(win);
    if (!w)
        return gl_msg("winclose ERROR: no window %d\n", (int)win);
    close_window(w);
}

void winset(Int32 win)
{
    // An unknown id leaves the current window unchanged.
    if (!gl_find_window(win))
        return gl_msg("winset ERROR: no window %d\n", (int)win);
    gl_st().cur = win;
}

Int32 winget(void)
{
    return gl_st().cur;
}

void winpop(void)
{
    gl_state &s = gl_st();
    gl_window *w = gl_current("winpop");
    if (!w)
        return;
    // Moves the id to the end of stacking, which is the top and is searched first by gl_window_at.
    s.stacking.erase(std::remove(s.stacking.begin(), s.stacking.end(), w->id), s.stacking.end());
    s.stacking.push_back(w->id);
    s.backend->raise_window(w);
    focus_from_pointer();
}

// Moves and resizes the current window to an inclusive corner rectangle and keeps the overlapping
// plane contents. Every pixel is damaged afterwards, even for a pure move.
void winposition(Int32 x1, Int32 x2, Int32 y1, Int32 y2)
{
    gl_window *w = gl_current("winposition");
    if (!w)
        return;
    gl_state &s = gl_st();
    int nw = std::abs(x2 - x1) + 1, nh = std::abs(y2 - y1) + 1;
    if (!size_ok("winposition", nw, nh))
        return;
    bool resized = nw != w->w || nh != w->h;
    w->x = std::min(x1, x2);
    w->y = std::min(y1, y2);
    if (resized) {
        resize_planes(w, nw, nh);
        // the window now has this size whatever its former constraints said
        if (w->minw > nw || (w->maxw && w->maxw < nw))
            w->minw = w->maxw = 0;
        if (w->minh > nh || (w->maxh && w->maxh < nh))
            w->minh = w->maxh = 0;
    }
    s.backend->move_window(w);
    // A REDRAW, whose value is the window id, is posted here only for a backend that tracks the
    // pointer itself, only after a resize, and only while REDRAW is queued.
    if (resized && s.backend->tracks_pointer() && s.queued[REDRAW])
        gl_core_event(REDRAW, (Int16)w->id);
    gl_damage_all(w);
    focus_from_pointer();
}

// Records a move or resize that the window system made. A size out of range keeps the old planes,
// and only the position changes; nothing is damaged or queued here.
void gl_core_moved(gl_window *w, int x, int y, int wd, int ht)
{
    w->x = x;
    w->y = y;
    if (wd > 0 && ht > 0 && wd <= MAX_WINDOW_SIDE && ht <= MAX_WINDOW_SIDE &&
        (wd != w->w || ht != w->h))
        resize_planes(w, wd, ht);
}

void wintitle(const char *title)
{
    gl_window *w = gl_current("wintitle");
    if (!w)
        return;
    // A null title becomes an empty string.
    w->title = title ? title : "";
    gl_st().backend->move_window(w);
}

// prefsize and prefposition cancel each other, so the last one called wins.
void prefsize(Int32 w, Int32 h)
{
    gl_state &s = gl_st();
    s.pref_size = true;
    s.pref_pos = false;
    s.pw = w;
    s.ph = h;
}

void prefposition(Int32 x1, Int32 x2, Int32 y1, Int32 y2)
{
    gl_state &s = gl_st();
    s.pref_pos = true;
    s.pref_size = false;
    s.px1 = x1;
    s.px2 = x2;
    s.py1 = y1;
    s.py2 = y2;
}

// Values of 0 or below mean no limit, because winopen applies only positive ones.
void minsize(Int32 w, Int32 h)
{
    gl_state &s = gl_st();
    s.pminw = w;
    s.pminh = h;
}

void maxsize(Int32 w, Int32 h)
{
    gl_state &s = gl_st();
    s.pmaxw = w;
    s.pmaxh = h;
}

void stepunit(Int32 xunit, Int32 yunit)
{
    // Kept until the next winopen or winconstraints, whichever comes first.
    gl_state &s = gl_st();
    s.pstepx = xunit;
    s.pstepy = yunit;
}

// Applies the constraints asked for since the window opened; with none, the window becomes
// freely resizable.
void winconstraints(void)
{
    gl_state &s = gl_st();
    gl_window *w = gl_current("winconstraints");
    if (!w)
        return;
    // A preferred size, or the size of a preferred position, fixes the window at exactly that size
    // and overrides any limits asked for. The position itself is not applied here.
    if (s.pref_size || s.pref_pos) {
        int nw = s.pref_pos ? std::abs(s.px2 - s.px1) + 1 : s.pw;
        int nh = s.pref_pos ? std::abs(s.py2 - s.py1) + 1 : s.ph;
        w->minw = w->maxw = nw;
        w->minh = w->maxh = nh;
    } else {
        w->minw = s.pminw;
        w->minh = s.pminh;
        w->maxw = s.pmaxw;
        w->maxh = s.pmaxh;
    }
    w->stepx = s.pstepx;
    w->stepy = s.pstepy;
    // As in winopen, the requests are used up.
    s.pref_pos = s.pref_size = false;
    s.pminw = s.pminh = s.pmaxw = s.pmaxh = s.pstepx = s.pstepy = 0;
    s.backend->move_window(w);
}

void noborder(void)
{
    // Applies only to the next winopen.
    gl_st().next_noborder = true;
}

// Full-screen drawing: coordinates become screen pixels and clipping the whole screen, until
// endfullscrn. It serves drawing into the pop-up planes over every window.
void fullscrn(void)
{
    gl_state &s = gl_st();
    gl_window *w = gl_current("fullscrn");
    // A second fullscrn does nothing. The window's own viewport is not saved: endfullscrn restores
    // the whole-window default instead.
    if (!w || w->fullscreen)
        return;
    w->fullscreen = true;
    gl_drawstate &d = w->ds;
    // The viewport, mask and projection now span the screen with the half-pixel projection of
    // reset_view, so object coordinates are screen pixels.
    d.vl = d.ml = 0;
    d.vr = d.mr = s.screen_w - 1;
    d.vb = d.mb = 0;
    d.vt = d.mt = s.screen_h - 1;
    d.ol = -0.5f;
    d.or_ = s.screen_w - 0.5f;
    d.ob = -0.5f;
    d.ot = s.screen_h - 0.5f;
}

void endfullscrn(void)
{
    gl_window *w = gl_current("endfullscrn");
    if (!w || !w->fullscreen)
        return;
    w->fullscreen = false;
    // A viewport or screen mask set before fullscrn is lost.
    reset_view(w);
}

void getorigin(Int32 *x, Int32 *y)
{
    // Without a current window both outputs are 0 after the message. Null output pointers are
    // skipped.
    gl_window *w = gl_current("getorigin");
    if (x)
        *x = w ? w->x : 0;
    if (y)
        *y = w ? w->y : 0;
}

void getsize(Int32 *wd, Int32 *ht)
{
    gl_window *w = gl_current("getsize");
    if (wd)
        *wd = w ? w->w : 0;
    if (ht)
        *ht = w ? w->h : 0;
}

// The program never detaches from its terminal, so there is nothing to do.
void foreground(void) {}

void RGBmode(void)
{
    // Only a request: the window keeps its colour mode until gconfig.
    if (gl_window *w = gl_current("RGBmode"))
        w->want_rgb = true;
}

void cmode(void)
{
    if (gl_window *w = gl_current("cmode"))
        w->want_rgb = false;
}

void doublebuffer(void)
{
    if (gl_window *w = gl_current("doublebuffer"))
        w->want_dbl = true;
}

void singlebuffer(void)
{
    if (gl_window *w = gl_current("singlebuffer"))
        w->want_dbl = false;
}

void gconfig(void)
{
    gl_window *w = gl_current("gconfig");
    if (!w)
        return;
    // Entering double buffering copies the front buffer into the back, so drawing continues from
    // what is shown.
    if (w->want_dbl && !w->dbl)
        w->back = w->front;
    w->rgb = w->want_rgb;
    w->dbl = w->want_dbl;
    // Everything is damaged, because composition reads an RGB plane and a colour-index plane
    // differently.
    gl_damage_all(w);
}

void swapbuffers(void)
{
    gl_window *w = gl_current("swapbuffers");
    // In single buffering, swapbuffers does nothing, not even a presentation.
    if (!w || !w->dbl)
        return;
    // The back buffer keeps its contents, which is what redraw-everything callers expect anyway.
    w->front = w->back;
    // Presents at once instead of waiting for the next qread, qtest or gflush.
    gl_damage_all(w);
    gl_present_dirty();
}

// Presentation is immediate on swap; there is no vertical retrace to wait for.
void swapinterval(Int16 frames)
{
    // Any interval of 1 or more is accepted and has no effect.
    if (frames < 1)
        gl_msg("swapinterval ERROR: bad interval %d\n", (int)frames);
}

Int32 getgdesc(Int32 inquiry)
{
    gl_state &s = gl_st();
    // Fixed answers: 8 bits per colour channel, 2 bitplanes for the overlay and for the pop-up
    // plane (their 4-entry maps), and 60 timer ticks a second.
    switch (inquiry) {
    case GD_XPMAX:
        return s.screen_w;
    case GD_YPMAX:
        return s.screen_h;
    case GD_BITS_NORM_SNG_RED:
        return 8;
    case GD_BITS_OVER_SNG_CMODE:
    case GD_BITS_PUP_SNG_CMODE:
        return 2;
    case GD_TIMERHZ:
        return GL_TIMER_HZ;
    }
    return -1;
}

void gflush(void)
{
    gl_present_dirty();
}

void finish(void)
{
    gl_present_dirty();
    gl_st().backend->finish();
}

void readsource(Int32 src)
{
    gl_window *w = gl_current("readsource");
    if (!w)
        return;
    // The source only matters to lrectread, through make_target's for_read.
    if (src != SRC_AUTO && src != SRC_FRONT && src != SRC_BACK)
        return gl_msg("readsource ERROR: bad source %d\n", (int)src);
    w->ds.readsrc = src;
}

gl_window *gl_window_at(int sx, int sy)
{
    gl_state &s = gl_st();
    // Searches from the top of the stacking order, pop-up menu windows included. Edges are
    // half-open, so a 400-wide window at x = 100 covers screen columns 100..499.
    for (auto it = s.stacking.rbegin(); it != s.stacking.rend(); ++it) {
        gl_window *w = gl_find_window(*it);
        if (w && sx >= w->x && sx < w->x + w->w && sy >= w->y && sy < w->y + w->h)
            return w;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// 3. Composition and presentation: normal planes, then the overlay, then the pop-up plane.

uint32_t gl_compose_pixel(const gl_window *w, int x, int y)
{
    const gl_state &s = gl_st();
    size_t i = (size_t)y * w->w + x;
    uint32_t v = w->front[i];
    // RGB windows keep the low 24 bits; colour-index windows look up the low 12 bits in the
    // 4096-entry map. The normal planes are always read from the front buffer.
    v = w->rgb ? (v & 0xFFFFFF) : s.cmap[v & 0xFFF];
    // Later layers win: a non-zero overlay value replaces the normal colour. Zero is transparent
    // in both small planes.
    if (w->over[i])
        v = s.overmap[w->over[i] & 3];
    int sx = w->x + x, sy = w->y + y;
    // Window pixels off the screen have no pop-up plane under them.
    if (sx >= 0 && sy >= 0 && sx < s.screen_w && sy < s.screen_h) {
        uint8_t p = s.popup[(size_t)sy * s.screen_w + sx];
        if (p)
            v = s.pupmap[p & 3];
    }
    return v;
}

static uint32_t swap_rb(uint32_t v)
{
    // Exchanges the low and third bytes: 0x00112233 becomes 0x00332211, which turns 0x00BBGGRR
    // into 0x00RRGGBB and back.
    return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}

// One row of the normal planes, x0..x1, in the wanted layout: a plain loop the compiler turns
// into vector code.
static void compose_normal(const gl_window *w, const uint32_t *__restrict src,
                           uint32_t *__restrict dst, int n, bool swap)
{
    const gl_state &s = gl_st();
    // The branch is taken once per row, so each loop body is branch-free.
    if (w->rgb && swap) {
        for (int i = 0; i < n; i++)
            dst[i] = swap_rb(src[i]);
    } else if (w->rgb) {
        for (int i = 0; i < n; i++)
            dst[i] = src[i] & 0xFFFFFF;
    } else {
        const uint32_t *cmap = s.cmap.data();
        for (int i = 0; i < n; i++) {
            uint32_t v = cmap[src[i] & 0xFFF];
            dst[i] = swap ? swap_rb(v) : v;
        }
    }
}

namespace
{
// What composing one window takes: the colour maps in the layout asked for, and the part of the
// screen-wide pop-up plane that may hold marks, in window coordinates.
struct composer {
    const gl_window *w;
    bool swap;
    std::array<uint32_t, 4> over, pup;
    // The pop-up plane's used box in window coordinates. When that box is empty (x0 > x1), px0 >
    // px1, and no row reads the pop-up plane.
    int px0, px1, py0, py1;
};
} // namespace

// The marks of overlay or pop-up row `o`, columns a..b, over image row `d`; eight columns at a
// time where there are none, as in most of a picture with a few lines over it.
static void put_marks(const uint8_t *o, uint32_t *d, int a, int b,
                      const std::array<uint32_t, 4> &map)
{
    // `o` and `d` are indexed by the same column, so both must point at column 0 of their rows.
    for (int x = a; x <= b;) {
        // eight stays 1 where fewer than eight columns remain, so those columns are checked one by
        // one.
        uint64_t eight = 1;
        if (x + 7 <= b)
            memcpy(&eight, o + x, 8);
        if (!eight) {
            x += 8;
            continue;
        }
        if (o[x])
            d[x] = map[o[x] & 3];
        x++;
    }
}

// Row y, columns x0..x1 of the composition, into image row `d`.
static void compose_row(const composer &c, int y, int x0, int x1, uint32_t *d)
{
    const gl_window *w = c.w;
    size_t row = (size_t)y * w->w;
    // Normal planes first, then the overlay and pop-up marks are written over the result.
    compose_normal(w, &w->front[row + x0], d + x0, x1 - x0 + 1, c.swap);
    // the overlay, only in tiles that may hold marks
    const uint8_t *trow = &w->tiles[(size_t)(y >> GL_TILE_SHIFT) * w->tiles_w];
    // Tiles without GL_TILE_OVERLAY are skipped. This relies on the invariant that their overlay
    // is all zero. Each tile's columns are clipped to x0..x1.
    for (int tx = x0 >> GL_TILE_SHIFT; tx <= x1 >> GL_TILE_SHIFT; tx++)
        if (trow[tx] & GL_TILE_OVERLAY)
            put_marks(&w->over[row], d, std::max(x0, tx << GL_TILE_SHIFT),
                      std::min(x1, ((tx + 1) << GL_TILE_SHIFT) - 1), c.over);
    // The pop-up row is taken at the window's screen row and shifted by the window's screen x, so
    // window column x meets screen column w->x + x.
    if (y >= c.py0 && y <= c.py1 && std::max(x0, c.px0) <= std::min(x1, c.px1)) {
        const gl_state &s = gl_st();
        put_marks(&s.popup[(size_t)(w->y + y) * s.screen_w + w->x], d, std::max(x0, c.px0),
                  std::min(x1, c.px1), c.pup);
    }
}

// Row after row through all the rectangles, so that planes and image are read and written in
// the order of their addresses.
void gl_compose_rects(const gl_window *w, const std::vector<gl_rect> &rects, uint32_t *dst,
                      size_t pitch, bool top_down, gl_pixfmt fmt)
{
    const gl_state &s = gl_st();
    // The pop-up box is moved into window coordinates once, and the four-entry maps are converted
    // to the target layout once rather than per pixel.
    composer c{w,
               fmt == GL_PIX_XRGB,
               {},
               {},
               s.popup_used.x0 - w->x,
               s.popup_used.x1 - w->x,
               s.popup_used.y0 - w->y,
               s.popup_used.y1 - w->y};
    for (int i = 0; i < 4; i++) {
        c.over[i] = c.swap ? swap_rb(s.overmap[i]) : s.overmap[i];
        c.pup[i] = c.swap ? swap_rb(s.pupmap[i]) : s.pupmap[i];
    }
    // order: the rectangles sorted by bottom row, then by left edge. active: those covering the
    // current row, kept sorted by left edge, so each image row is written left to right.
    std::vector<const gl_rect *> order, active;
    for (const gl_rect &r : rects)
        order.push_back(&r);
    auto before = [](const gl_rect *a, const gl_rect *b) {
        return a->y0 != b->y0 ? a->y0 < b->y0 : a->x0 < b->x0;
    };
    std::sort(order.begin(), order.end(), before);
    size_t next = 0;
    for (int y = 0; next < order.size() || !active.empty(); y++) {
        // With nothing active, the sweep jumps straight to the next rectangle's bottom row and
        // skips the rows in between.
        if (active.empty())
            y = std::max(y, order[next]->y0);
        for (; next < order.size() && order[next]->y0 <= y; next++)
            active.insert(
                std::upper_bound(active.begin(), active.end(), order[next],
                                 [](const gl_rect *a, const gl_rect *b) { return a->x0 < b->x0; }),
                order[next]);
        // Top-down images are flipped: with h = 300, window row 0 goes to image row 299.
        uint32_t *d = dst + (size_t)(top_down ? w->h - 1 - y : y) * pitch;
        for (const gl_rect *r : active) {
            // short pieces of rows a plane-width apart defeat the processor's own prefetching:
            // ask for the pieces two rows on while this one is composed
            if (r->y1 >= y + 2)
                for (int x = r->x0; x <= r->x1; x += 16)
                    __builtin_prefetch(&w->front[(size_t)(y + 2) * w->w + x]);
            compose_row(c, y, r->x0, r->x1, d);
        }
        // A rectangle leaves once its top row y1 has been composed.
        active.erase(std::remove_if(active.begin(), active.end(),
                                    [y](const gl_rect *r) { return r->y1 <= y; }),
                     active.end());
    }
}

// A window system pays for each rectangle sent about what copying this many pixels costs
// (measured with Xvfb and MIT-SHM): sending clean pixels with the damaged ones is cheaper up to
// that much.
static const long RECT_COST_PIXELS = 2048;

// The damaged tiles as few rectangles: runs along each row of tiles (across gaps of clean tiles
// cheaper to send than to skip), joined to runs of the same columns in the row below; or their
// bounding box when that costs less.
static std::vector<gl_rect> damage_rects(const gl_window *w)
{
    std::vector<gl_rect> out;
    // open holds the indices, in out, of the rectangles that reached the previous row of tiles;
    // next collects this row's, and the two are swapped.
    std::vector<size_t> open, next; // rectangles ending at the row of tiles below
    long area = 0;
    // box starts empty (x0 > x1) and grows over every run.
    gl_rect box{w->w, w->h, -1, -1};
    for (int ty = 0; ty < w->tiles_h; ty++) {
        const uint8_t *row = &w->tiles[(size_t)ty * w->tiles_w];
        // The top row of tiles is shorter than 32 pixels when the height is not a multiple of 32.
        int y0 = ty << GL_TILE_SHIFT, y1 = std::min(w->h, (ty + 1) << GL_TILE_SHIFT) - 1;
        // The number of clean tiles that cost no more to send than one extra rectangle: 2048 / (32
        // * 32) = 2 for full rows, and 2048 / (32 * 12) = 5 for a 12-pixel top row.
        int max_gap = (int)(RECT_COST_PIXELS / ((long)GL_TILE * (y1 - y0 + 1)));
        next.clear();
        for (int tx = 0; tx < w->tiles_w;) {
            if (!(row[tx] & GL_TILE_DAMAGED)) {
                tx++;
                continue;
            }
            int end = tx;
            // end jumps to each damaged tile that lies within max_gap clean tiles of the last one.
            // With max_gap 2, damaged tiles 0 and 3 form one run of four tiles, while tiles 0 and
            // 4 stay separate.
            for (int k = tx + 1; k < w->tiles_w && k - end - 1 <= max_gap; k++)
                if (row[k] & GL_TILE_DAMAGED)
                    end = k;
            int x0 = tx << GL_TILE_SHIFT, x1 = std::min(w->w, (end + 1) << GL_TILE_SHIFT) - 1;
            size_t k = out.size();
            // A run with exactly the columns of a rectangle that ended one tile row lower extends
            // that rectangle upward instead of starting a new one.
            for (size_t o : open)
                if (out[o].x0 == x0 && out[o].x1 == x1)
                    k = o;
            if (k == out.size())
                out.push_back({x0, y0, x1, y1});
            else
                out[k].y1 = y1;
            next.push_back(k);
            // area counts the run pixels, bridged clean tiles included, for the bounding-box
            // choice below.
            area += (long)(x1 - x0 + 1) * (y1 - y0 + 1);
            // Rows of tiles are visited bottom up, so the current run's top is always the box's
            // top so far.
            box = {std::min(box.x0, x0), std::min(box.y0, y0), std::max(box.x1, x1), y1};
            tx = end + 1;
        }
        open.swap(next);
    }
    long box_area = (long)(box.x1 - box.x0 + 1) * (box.y1 - box.y0 + 1);
    // The single box wins when its extra clean pixels cost no more than the rectangles it saves.
    // Runs at tile columns 0 and 4 of one full row give a 160 x 32 box of 5120 pixels, 3072 more
    // than the runs, against 2048 for the one rectangle saved, so both runs stay.
    if (out.size() > 1 && box_area - area <= (long)(out.size() - 1) * RECT_COST_PIXELS)
        return {box};
    return out;
}

void gl_present_dirty()
{
    gl_state &s = gl_st();
    // Windows are visited in id order. A window flagged damaged whose tiles produce no rectangle
    // is cleared without a backend call.
    for (auto &kv : s.windows) {
        gl_window *w = kv.second.get();
        if (!w->damaged)
            continue;
        std::vector<gl_rect> rects = damage_rects(w);
        if (!rects.empty())
            s.backend->present(w, rects);
        // GL_TILE_OVERLAY stays, because presenting does not change the overlay plane.
        for (uint8_t &t : w->tiles)
            t &= (uint8_t)~GL_TILE_DAMAGED;
        w->damaged = false;
    }
}

// ---------------------------------------------------------------------------------------------
// 4. The device queue, ties and timers

// A safety limit, not behaviour: a program that never reads its queue must not eat all memory.
static const size_t QUEUE_LIMIT = 100000;

static void enqueue(Device dev, Int16 val)
{
    gl_state &s = gl_st();
    // Past the limit the new event is dropped, not an old one. Every queue path (qenter, input,
    // timers) reports under the qenter name.
    if (s.queue.size() >= QUEUE_LIMIT)
        return gl_msg("qenter ERROR: event queue full, event %d dropped\n", (int)dev);
    s.queue.emplace_back(dev, val);
}

static bool valid_device(Device dev)
{
    // Device 0 is refused: qtest uses 0 for an empty queue, and qread uses it for failure.
    return dev >= 1 && dev <= GL_MAXDEVICE;
}

static bool is_timer(Device dev)
{
    // The four timer devices, TIMER0..TIMER3.
    return dev >= TIMER0 && dev <= TIMER3;
}

void qdevice(Device dev)
{
    gl_state &s = gl_st();
    if (!valid_device(dev))
        return gl_msg("qdevice ERROR: bad device %d\n", (int)dev);
    // Queueing a timer that was not queued restarts its phase, so its first event comes one full
    // period later and not at a deadline that went stale meanwhile.
    if (is_timer(dev) && !s.queued[dev]) {
        auto it = s.timers.find(dev);
        if (it != s.timers.end())
            it->second.next = s.backend->now() + it->second.period;
    }
    s.queued[dev] = true;
}

void unqdevice(Device dev)
{
    gl_state &s = gl_st();
    if (!valid_device(dev))
        return gl_msg("unqdevice ERROR: bad device %d\n", (int)dev);
    // Entries already in the queue stay there.
    s.queued[dev] = false;
}

Int32 isqueued(Device dev)
{
    gl_state &s = gl_st();
    // An invalid device answers 0 without a message.
    return valid_device(dev) && s.queued[dev] ? 1 : 0;
}

void tie(Device button, Device val1, Device val2)
{
    gl_state &s = gl_st();
    // Only buttons and keys, up to MAXKBDBUT, can be tied, and each tied valuator must be MOUSEX,
    // MOUSEY or 0.
    if (!valid_device(button) || button > MAXKBDBUT)
        return gl_msg("tie ERROR: bad button %d\n", (int)button);
    if ((val1 && val1 != MOUSEX && val1 != MOUSEY) || (val2 && val2 != MOUSEX && val2 != MOUSEY))
        return gl_msg("tie ERROR: bad valuators %d %d\n", (int)val1, (int)val2);
    // tie(b, 0, 0) removes the tie.
    if (!val1 && !val2)
        s.ties.erase(button);
    else
        s.ties[button] = {val1, val2};
}

void noise(Device dev, Int16 delta)
{
    gl_state &s = gl_st();
    if (!is_timer(dev))
        return gl_msg("noise ERROR: device %d is not a timer\n", (int)dev);
    if (delta < 1)
        return gl_msg("noise ERROR: bad interval %d\n", (int)delta);
    // Ticks come at GL_TIMER_HZ = 60 a second, so noise(TIMER0, 30) asks for an event every half
    // second; the timer also needs qdevice before it fires.
    auto &t = s.timers[dev];
    t.period = delta;
    t.next = s.backend->now() + delta;
}

// A timer that fell behind sends one event, not one per missed period: the queue holds at most
// one pending event of each timer.
static void fire_timers()
{
    gl_state &s = gl_st();
    long long now = s.backend->now();
    for (auto &kv : s.timers) {
        auto &t = kv.second;
        // Timers without noise, timers not queued and timers not yet due are skipped.
        if (t.period <= 0 || !s.queued[kv.first] || now < t.next)
            continue;
        // next moves to the first due time past now. With period 10, next 100 and now 125, 25 / 10
        // + 1 = 3 periods move it to 130, and one event stands for all three missed ones.
        t.next += t.period * ((now - t.next) / t.period + 1);
        bool pending = false;
        // A linear scan of the queue finds whether an event of this timer is still unread.
        for (auto &e : s.queue)
            pending = pending || e.first == kv.first;
        // No second event while one waits; timer events always carry the value 1.
        if (!pending)
            enqueue(kv.first, 1);
    }
}

static long long next_deadline()
{
    gl_state &s = gl_st();
    // The earliest due time of a running, queued timer, or -1 when there is none; -1 tells wait
    // that there is no deadline.
    long long d = -1;
    for (auto &kv : s.timers)
        if (kv.second.period > 0 && s.queued[kv.first] && (d < 0 || kv.second.next < d))
            d = kv.second.next;
    return d;
}

static void service()
{
    gl_state &s = gl_st();
    // Drawing is presented before input is read, so a program that draws and then blocks in qread
    // shows its picture. Timers fire after poll, so their events follow the native input of the
    // same pass.
    gl_present_dirty();
    s.backend->poll();
    fire_timers();
}

Int32 qread(Int16 *val)
{
    gl_state &s = gl_st();
    // The loop ends with an entry, or with a backend that says nothing can arrive; that case
    // returns 0 and sets *val to 0.
    for (;;) {
        service();
        if (!s.queue.empty()) {
            auto e = s.queue.front();
            s.queue.pop_front();
            if (val)
                *val = e.second;
            return e.first;
        }
        // Waits at most until the next timer is due, so timer events come on time even while the
        // queue is empty.
        if (!s.backend->wait(next_deadline())) {
            if (val)
                *val = 0;
            return gl_fail(0, "qread ERROR: no input can arrive\n");
        }
    }
}

Int32 qtest(void)
{
    gl_state &s = gl_st();
    // Serves once and never blocks; the entry stays in the queue.
    service();
    return s.queue.empty() ? 0 : s.queue.front().first;
}

void qreset(void)
{
    gl_state &s = gl_st();
    // Native input already pending is translated first and then discarded with everything queued,
    // so input from before the reset is not read later.
    s.backend->poll();
    s.queue.clear();
}

void qenter(Device dev, Int16 val)
{
    if (!valid_device(dev))
        return gl_msg("qenter ERROR: bad device %d\n", (int)dev);
    // Any valid device can be entered, queued or not, unlike the input entry points.
    enqueue(dev, val);
}

Int32 getbutton(Device dev)
{
    gl_state &s = gl_st();
    // 1 while down and 0 while up; devices that are not buttons give 0 with a message.
    if (!valid_device(dev) || dev > MAXKBDBUT)
        return gl_fail(0, "getbutton ERROR: bad button %d\n", (int)dev);
    return s.button[dev];
}

Int32 getvaluator(Device dev)
{
    gl_state &s = gl_st();
    // Polls first, so the pointer position is current even in a program that does not read its
    // queue.
    s.backend->poll();
    if (dev == MOUSEX)
        return s.mousex;
    if (dev == MOUSEY)
        return s.mousey;
    // Buttons and keys read as valuators give 0 or 1.
    if (valid_device(dev) && dev <= MAXKBDBUT)
        return s.button[dev];
    return gl_fail(0, "getvaluator ERROR: bad valuator %d\n", (int)dev);
}

static void menu_motion();

void gl_core_motion(int sx, int sy)
{
    gl_state &s = gl_st();
    // A repeated report of the same position queues nothing, but it still updates the focus.
    bool moved = sx != s.mousex || sy != s.mousey;
    s.mousex = sx;
    s.mousey = sy;
    // While a pop-up menu runs, motion only moves its highlight: no valuator events and no focus
    // change.
    if (s.menu_run) {
        menu_motion();
        return;
    }
    if (moved) {
        // both valuators follow every move, x first, so readers can pair them
        if (s.queued[MOUSEX])
            enqueue(MOUSEX, (Int16)sx);
        if (s.queued[MOUSEY])
            enqueue(MOUSEY, (Int16)sy);
    }
    focus_from_pointer();
}

void gl_core_button(Device dev, bool down)
{
    gl_state &s = gl_st();
    if (!valid_device(dev) || dev > MAXKBDBUT)
        return;
    // The state is always recorded, but only a real change is queued, so a second down without an
    // up in between gives no second event.
    bool changed = s.button[dev] != (down ? 1 : 0);
    s.button[dev] = down ? 1 : 0;
    // Buttons reach the menu whatever their queue state. Only the right button's release and
    // Escape's press end it; other buttons just update their state.
    if (s.menu_run) {
        if (!down && dev == RIGHTMOUSE)
            s.menu_run->done = true;
        if (down && dev == ESCKEY) { // the menu goes away with nothing chosen
            s.menu_run->hover = -1;
            s.menu_run->done = true;
        }
        return;
    }
    // Buttons that are not queued update getbutton but produce no events, tied valuators included.
    if (!changed || !s.queued[dev])
        return;
    enqueue(dev, down ? 1 : 0);
    // A tied button is followed at once by the current values of its valuators, first then second,
    // even when those valuators are not queued themselves.
    auto it = s.ties.find(dev);
    if (it != s.ties.end()) {
        for (Device v : {it->second.first, it->second.second})
            if (v)
                enqueue(v, (Int16)(v == MOUSEX ? s.mousex : s.mousey));
    }
}

void gl_core_key(int ch)
{
    gl_state &s = gl_st();
    // The character code becomes the value. Keys typed while a menu runs are dropped.
    if (!s.menu_run && s.queued[KEYBD])
        enqueue(KEYBD, (Int16)ch);
}

void gl_core_focus(Int32 win)
{
    gl_state &s = gl_st();
    // Nothing happens during a menu or for an unchanged focus. A pop-up menu window never takes
    // the focus, which then stays where it was.
    if (s.menu_run || win == s.focus)
        return;
    gl_window *w = gl_find_window(win);
    if (w && w->internal)
        return;
    s.focus = win;
    // INPUTCHANGE carries the window id, or 0 when no window of ours has the focus.
    if (s.queued[INPUTCHANGE])
        enqueue(INPUTCHANGE, (Int16)win);
}

void gl_core_event(Device dev, Int16 val)
{
    gl_state &s = gl_st();
    // Invalid and unqueued devices are dropped silently.
    if (valid_device(dev) && s.queued[dev])
        enqueue(dev, val);
}

// ---------------------------------------------------------------------------------------------
// 5. Coordinates and drawing state

void viewport(Screencoord left, Screencoord right, Screencoord bottom, Screencoord top)
{
    // Each state setter and primitive first offers itself to a display list that is being
    // compiled. The lambda captures the arguments by value and repeats the same call when the
    // object is called.
    if (gl_recording([=] { viewport(left, right, bottom, top); }))
        return;
    gl_window *w = gl_current("viewport");
    if (!w)
        return;
    // Coordinates are inclusive window pixels. The call also sets the screen mask to the new
    // viewport, which undoes any scrmask.
    if (right < left || top < bottom)
        return gl_msg("viewport ERROR: empty viewport %d %d %d %d\n", left, right, bottom, top);
    gl_drawstate &d = w->ds;
    d.vl = d.ml = left;
    d.vr = d.mr = right;
    d.vb = d.mb = bottom;
    d.vt = d.mt = top;
}

void getviewport(Screencoord *left, Screencoord *right, Screencoord *bottom, Screencoord *top)
{
    gl_window *w = gl_current("getviewport");
    // With no current window, a default drawstate supplies zeros.
    gl_drawstate d;
    if (w)
        d = w->ds;
    if (left)
        *left = (Screencoord)d.vl;
    if (right)
        *right = (Screencoord)d.vr;
    if (bottom)
        *bottom = (Screencoord)d.vb;
    if (top)
        *top = (Screencoord)d.vt;
}

void scrmask(Screencoord left, Screencoord right, Screencoord bottom, Screencoord top)
{
    if (gl_recording([=] { scrmask(left, right, bottom, top); }))
        return;
    gl_window *w = gl_current("scrmask");
    if (!w)
        return;
    gl_drawstate &d = w->ds;
    // the mask only ever narrows the viewport
    d.ml = std::max<int>(left, d.vl);
    d.mr = std::min<int>(right, d.vr);
    d.mb = std::max<int>(bottom, d.vb);
    d.mt = std::min<int>(top, d.vt);
}

void ortho2(Coord left, Coord right, Coord bottom, Coord top)
{
    if (gl_recording([=] { ortho2(left, right, bottom, top); }))
        return;
    gl_window *w = gl_current("ortho2");
    if (!w)
        return;
    // A zero-width or zero-height projection would divide by zero in to_px, so it is refused.
    // Reversed ranges are accepted and mirror the drawing.
    if (left == right || bottom == top)
        return gl_msg("ortho2 ERROR: empty projection\n");
    gl_drawstate &d = w->ds;
    d.ol = left;
    d.or_ = right;
    d.ob = bottom;
    d.ot = top;
    // A new projection also drops the accumulated translation, but not the matrix stack.
    d.tx = d.ty = 0;
}

void pushmatrix(void)
{
    if (gl_recording([] { pushmatrix(); }))
        return;
    // Saves the projection and translation as six floats, in the order popmatrix restores them.
    if (gl_window *w = gl_current("pushmatrix"))
        w->ds.matrix_stack.push_back({w->ds.ol, w->ds.or_, w->ds.ob, w->ds.ot, w->ds.tx, w->ds.ty});
}

void popmatrix(void)
{
    if (gl_recording([] { popmatrix(); }))
        return;
    gl_window *w = gl_current("popmatrix");
    if (!w)
        return;
    if (w->ds.matrix_stack.empty())
        return gl_msg("popmatrix ERROR: matrix stack is empty\n");
    const auto &m = w->ds.matrix_stack.back();
    w->ds.ol = m[0];
    w->ds.or_ = m[1];
    w->ds.ob = m[2];
    w->ds.ot = m[3];
    w->ds.tx = m[4];
    w->ds.ty = m[5];
    w->ds.matrix_stack.pop_back();
}

void translate(Coord x, Coord y, Coord z)
{
    (void)z; // drawing is two-dimensional
    if (gl_recording([=] { translate(x, y, z); }))
        return;
    if (gl_window *w = gl_current("translate")) {
        // Translations add up in object units and are added before the projection. z is ignored,
        // but it is still recorded.
        w->ds.tx += x;
        w->ds.ty += y;
    }
}

// Object coordinates to window pixels (pixel centres at integers).
static void to_px(const gl_drawstate &d, float x, float y, float *px, float *py)
{
    *px = d.vl + (x + d.tx - d.ol) * (float)(d.vr - d.vl + 1) / (d.or_ - d.ol) - 0.5f;
    *py = d.vb + (y + d.ty - d.ob) * (float)(d.vt - d.vb + 1) / (d.ot - d.ob) - 0.5f;
}

static int rnd(float v)
{
    // Rounds halves up: a pixel coordinate of 99.5 becomes 100, and -0.5 becomes 0.
    return gl_px(v);
}

static int clampc(int v)
{
    return std::max(0, std::min(255, v));
}

void RGBcolor(Int16 r, Int16 g, Int16 b)
{
    if (gl_recording([=] { RGBcolor(r, g, b); }))
        return;
    // Channels are clamped, not wrapped: RGBcolor(300, -5, 128) stores red 255, green 0, blue 128,
    // which is 0x8000FF.
    if (gl_window *w = gl_current("RGBcolor"))
        w->ds.rgb = clampc(r) | (clampc(g) << 8) | (clampc(b) << 16);
}

void cpack(uint32_t abgr)
{
    if (gl_recording([=] { cpack(abgr); }))
        return;
    // The alpha byte is dropped, leaving the core's 0x00BBGGRR layout.
    if (gl_window *w = gl_current("cpack"))
        w->ds.rgb = abgr & 0xFFFFFF;
}

void color(Colorindex c)
{
    if (gl_recording([=] { color(c); }))
        return;
    gl_window *w = gl_current("color");
    if (!w)
        return;
    gl_drawstate &d = w->ds;
    // Only two bits survive in the small planes: color(5) in overlay mode draws with value 1.
    if (d.mode == OVERDRAW)
        d.over_index = c & 3;
    else if (d.mode == PUPDRAW)
        d.pup_index = c & 3;
    else {
        // an RGB window takes the colour map's entry, so the named colours work there too
        d.index = c & 0xFFF;
        // The colour is copied now, so a later mapcolor of the same entry does not change what an
        // RGB window draws next.
        d.rgb = gl_st().cmap[c & 0xFFF];
    }
}

// Damages only what shows the entry: editors load their overlay colours at every redraw, which
// must not cost a presentation of whole windows.
void mapcolor(Colorindex c, Int16 r, Int16 g, Int16 b)
{
    gl_state &s = gl_st();
    uint32_t v = clampc(r) | (clampc(g) << 8) | (clampc(b) << 16);
    gl_window *w = gl_find_window(s.cur);
    // The map is chosen by the current window's draw mode; with no window, the normal colour map
    // is meant.
    int mode = w ? w->ds.mode : NORMALDRAW;
    if ((mode == OVERDRAW || mode == PUPDRAW) && c > 3)
        return gl_msg("mapcolor ERROR: index %d beyond the %s planes\n", (int)c,
                      mode == OVERDRAW ? "overlay" : "pop-up");
    if (mode == NORMALDRAW && c >= s.cmap.size())
        return gl_msg("mapcolor ERROR: bad index %d\n", (int)c);
    uint32_t &entry = mode == OVERDRAW ? s.overmap[c] : mode == PUPDRAW ? s.pupmap[c] : s.cmap[c];
    if (entry == v)
        return;
    entry = v;
    for (auto &kv : s.windows) {
        gl_window *o = kv.second.get();
        // Overlay colours show only in tiles flagged GL_TILE_OVERLAY, in every window.
        if (mode == OVERDRAW) {
            for (uint8_t &t : o->tiles)
                if (t & GL_TILE_OVERLAY) {
                    t |= GL_TILE_DAMAGED;
                    o->damaged = true;
                }
        } else if (mode == PUPDRAW) {
            const gl_rect &u = s.popup_used;
            // Pop-up colours show only inside the pop-up plane's used box, shifted into each
            // window's coordinates and clipped by gl_damage.
            gl_damage(o, u.x0 - o->x, u.y0 - o->y, u.x1 - o->x, u.y1 - o->y, GL_TILE_DAMAGED);
        } else if (!o->rgb) {
            gl_damage_all(o);
        }
    }
}

void getmcolor(Colorindex c, Int16 *r, Int16 *g, Int16 *b)
{
    gl_state &s = gl_st();
    gl_window *w = gl_find_window(s.cur);
    int mode = w ? w->ds.mode : NORMALDRAW;
    uint32_t v = 0;
    // Indices past the map read as black.
    if (mode == OVERDRAW || mode == PUPDRAW)
        v = c <= 3 ? (mode == OVERDRAW ? s.overmap : s.pupmap)[c] : 0;
    else
        v = c < s.cmap.size() ? s.cmap[c] : 0;
    if (r)
        *r = v & 0xFF;
    if (g)
        *g = (v >> 8) & 0xFF;
    if (b)
        *b = (v >> 16) & 0xFF;
}

void drawmode(Int32 mode)
{
    if (gl_recording([=] { drawmode(mode); }))
        return;
    gl_window *w = gl_current("drawmode");
    if (!w)
        return;
    if (mode != NORMALDRAW && mode != OVERDRAW && mode != PUPDRAW)
        return gl_msg("drawmode ERROR: bad mode %d\n", (int)mode);
    w->ds.mode = mode;
}

Int32 getdrawmode(void)
{
    gl_window *w = gl_find_window(gl_st().cur);
    return w ? w->ds.mode : NORMALDRAW;
}

void defpattern(Int16 n, Int16 size, const Pattern16 *mask)
{
    // Only 16 x 16 patterns numbered from 1 are accepted; pattern 0 stands for a solid fill and
    // cannot be defined.
    if (n <= 0 || size != 16 || !mask)
        return gl_msg("defpattern ERROR: bad pattern %d of size %d\n", (int)n, (int)size);
    std::array<uint16_t, 16> p;
    std::copy(mask, mask + 16, p.begin());
    // Redefining a number replaces the stored copy. Windows using that number get the new rows at
    // their next fill, since make_target looks the pattern up for each primitive.
    gl_st().patterns[n] = p;
}

void setpattern(Int16 n)
{
    if (gl_recording([=] { setpattern(n); }))
        return;
    gl_window *w = gl_current("setpattern");
    if (!w)
        return;
    // Pattern 0 means no pattern and needs no definition.
    if (n != 0 && !gl_st().patterns.count(n))
        return gl_msg("setpattern ERROR: pattern %d is not defined\n", (int)n);
    w->ds.pattern = n;
}

void deflinestyle(Int16 n, Linestyle ls)
{
    // Style 0, the preset solid style, cannot be redefined.
    if (n <= 0)
        return gl_msg("deflinestyle ERROR: bad line style %d\n", (int)n);
    gl_st().linestyles[n] = ls;
}

void setlinestyle(Int16 n)
{
    if (gl_recording([=] { setlinestyle(n); }))
        return;
    gl_window *w = gl_current("setlinestyle");
    if (!w)
        return;
    if (!gl_st().linestyles.count(n))
        return gl_msg("setlinestyle ERROR: line style %d is not defined\n", (int)n);
    w->ds.linestyle = n;
}

void lsrepeat(Int32 factor)
{
    if (gl_recording([=] { lsrepeat(factor); }))
        return;
    gl_window *w = gl_current("lsrepeat");
    if (!w)
        return;
    if (factor < 1 || factor > 255)
        return gl_msg("lsrepeat ERROR: bad factor %d\n", (int)factor);
    w->ds.lsrepeat = factor;
}

void linewidth(Int16 wd)
{
    if (gl_recording([=] { linewidth(wd); }))
        return;
    gl_window *w = gl_current("linewidth");
    if (!w)
        return;
    // Widths of 1 or more are spread across the line by line_px.
    if (wd < 1)
        return gl_msg("linewidth ERROR: bad width %d\n", (int)wd);
    w->ds.linewidth = wd;
}

// ---------------------------------------------------------------------------------------------
// 6. Pixel targets and primitives

namespace
{
// Where a primitive's pixels go: the current plane of a window, clipped to viewport, screen mask
// and the plane. Drawing coordinates are window pixels, or screen pixels in full-screen mode.
// Every pixel written marks its tile with `flags` (none for a back buffer or the pop-up plane,
// whose damage make_target records at once).
struct target {
    gl_window *w = nullptr;
    uint32_t *p32 = nullptr;
    uint8_t *p8 = nullptr;
    int tw = 0, th = 0;                   // plane size
    // Window planes: 0 normally, or minus the window origin in full-screen mode. Pop-up plane: the
    // window origin normally, or 0 in full-screen mode.
    int ox = 0, oy = 0;                   // plane pixel = drawing pixel + (ox, oy)
    // Used only to anchor fill patterns to the screen.
    int sox = 0, soy = 0;                 // screen pixel = drawing pixel + (sox, soy)
    // Starts empty (cr < cl), so a default target draws nothing.
    int cl = 0, cr = -1, cb = 0, ct = -1; // clip, drawing pixels, inclusive
    uint32_t value = 0;
    const std::array<uint16_t, 16> *pat = nullptr;
    // Null when writes need no tile marks; mark then does nothing.
    uint8_t *tiles = nullptr;
    int tiles_w = 0;
    uint8_t flags = 0;

    // Sets `flags` on every tile that plane pixels px0..px1 of row py touch.
    void mark(int px0, int px1, int py) const // plane pixels px0..px1 of row py
    {
        if (!tiles)
            return;
        uint8_t *row = tiles + (size_t)(py >> GL_TILE_SHIFT) * tiles_w;
        for (int tx = px0 >> GL_TILE_SHIFT; tx <= px1 >> GL_TILE_SHIFT; tx++)
            row[tx] |= flags;
    }
    void plot(int x, int y) const
    {
        if (x < cl || x > cr || y < cb || y > ct)
            return;
        if (pat) {
            // Patterns are anchored to the screen, so fills in neighbouring windows line up. The
            // double modulo maps negative coordinates into 0..15, for example x = -1 to column 15.
            int sx = ((x + sox) % 16 + 16) % 16, sy = ((y + soy) % 16 + 16) % 16;
            // Row sy counts from the bottom, and column 0 is the most significant bit.
            if (!(((*pat)[sy] >> (15 - sx)) & 1))
                return;
        }
        // The drawing pixel plus the offset indexes the plane; the clip test above keeps it inside
        // the plane.
        size_t i = (size_t)(y + oy) * tw + (x + ox);
        if (p32)
            p32[i] = value;
        else
            p8[i] = (uint8_t)value;
        mark(x + ox, x + ox, y + oy);
    }
    void span(int x0, int x1, int y) const
    {
        if (y < cb || y > ct)
            return;
        x0 = std::max(x0, cl);
        x1 = std::min(x1, cr);
        if (x0 > x1)
            return;
        if (pat) {
            // With a pattern, each pixel needs its own test, so the span goes through plot.
            for (int x = x0; x <= x1; x++)
                plot(x, y);
            return;
        }
        size_t i = (size_t)(y + oy) * tw + (x0 + ox);
        if (p32)
            std::fill_n(p32 + i, x1 - x0 + 1, value);
        else
            std::fill_n(p8 + i, x1 - x0 + 1, (uint8_t)value);
        // One mark for the whole span sets each tile it crosses once.
        mark(x0 + ox, x1 + ox, y + oy);
    }
};
} // namespace

// The pop-up plane is screen-wide: drawing into it damages every window over the clip box.
static void damage_popup(const target &t)
{
    gl_state &s = gl_st();
    // The clip box in screen pixels, cut to the screen. The whole clip box is damaged and added to
    // popup_used before anything is drawn, since the primitive's extent is not known here.
    gl_rect b{std::max(0, t.cl + t.ox), std::max(0, t.cb + t.oy),
              std::min(s.screen_w - 1, t.cr + t.ox), std::min(s.screen_h - 1, t.ct + t.oy)};
    if (b.x0 > b.x1 || b.y0 > b.y1)
        return;
    gl_rect &u = s.popup_used;
    // popup_used only grows; clearing the pop-up plane later does not shrink it.
    if (u.x0 > u.x1)
        u = b;
    else
        u = {std::min(u.x0, b.x0), std::min(u.y0, b.y0), std::max(u.x1, b.x1),
             std::max(u.y1, b.y1)};
    for (auto &kv : s.windows) {
        gl_window *o = kv.second.get();
        // Each window is damaged where the box falls on it; gl_damage drops windows it misses.
        gl_damage(o, b.x0 - o->x, b.y0 - o->y, b.x1 - o->x, b.y1 - o->y, GL_TILE_DAMAGED);
    }
}

// Prepares `t` for one primitive in the current window's draw mode and returns false when the clip
// is empty. Unless for_read, it also records damage: the window's damaged flag for the normal and
// overlay planes, and damage_popup for the pop-up plane.
static bool make_target(gl_window *w, target &t, bool filled, bool for_read = false)
{
    gl_state &s = gl_st();
    gl_drawstate &d = w->ds;
    // Reset, so that no field of an earlier primitive survives.
    t = target();
    t.w = w;
    // In full-screen mode drawing pixels already are screen pixels.
    t.sox = w->fullscreen ? 0 : w->x;
    t.soy = w->fullscreen ? 0 : w->y;
    if (d.mode == PUPDRAW) {
        t.p8 = s.popup.data();
        t.tw = s.screen_w;
        t.th = s.screen_h;
        t.ox = t.sox;
        t.oy = t.soy;
        t.value = d.pup_index & 3;
    } else {
        if (d.mode == OVERDRAW) {
            t.p8 = w->over.data();
            t.value = d.over_index & 3;
            // Writing 0 into the overlay can only remove marks, so it does not set
            // GL_TILE_OVERLAY; any other value may create marks.
            t.flags = GL_TILE_DAMAGED | (t.value ? GL_TILE_OVERLAY : 0);
        } else {
            bool back = w->dbl;
            // Drawing into a double-buffered window always goes to the back buffer. Reads follow
            // readsource, and SRC_AUTO reads the back buffer only when the window is double
            // buffered.
            if (for_read)
                back = d.readsrc == SRC_BACK || (d.readsrc == SRC_AUTO && w->dbl);
            t.p32 = back ? w->back.data() : w->front.data();
            // A colour-index window stores the index itself; the colour map is applied when
            // composing.
            t.value = w->rgb ? d.rgb : (uint32_t)d.index;
            t.flags = w->dbl ? 0 : GL_TILE_DAMAGED; // the back buffer shows at the swap
        }
        t.tw = w->w;
        t.th = w->h;
        // 0 in window mode; in full-screen mode it is minus the window origin, which maps a screen
        // pixel onto the window's plane.
        t.ox = t.sox - w->x;
        t.oy = t.soy - w->y;
        if (!for_read && t.flags) {
            t.tiles = w->tiles.data();
            t.tiles_w = w->tiles_w;
            // Set eagerly, even when the primitive ends up drawing nothing.
            w->damaged = true;
        }
    }
    // The clip is the intersection of viewport, screen mask and plane, in drawing pixels. In
    // full-screen mode the window plane at x = 100 limits columns to 100..100 + w - 1.
    t.cl = std::max({d.vl, d.ml, -t.ox});
    t.cr = std::min({d.vr, d.mr, t.tw - 1 - t.ox});
    t.cb = std::max({d.vb, d.mb, -t.oy});
    t.ct = std::min({d.vt, d.mt, t.th - 1 - t.oy});
    // Outside full-screen mode, pop-up drawing is also kept to the window's own rectangle,
    // although the plane covers the screen.
    if (d.mode == PUPDRAW && !w->fullscreen) {
        t.cl = std::max(t.cl, 0);
        t.cr = std::min(t.cr, w->w - 1);
        t.cb = std::max(t.cb, 0);
        t.ct = std::min(t.ct, w->h - 1);
    }
    // Only filled primitives use the pattern; lines and points ignore it.
    if (filled && d.pattern) {
        auto it = s.patterns.find(d.pattern);
        if (it != s.patterns.end())
            t.pat = &it->second;
    }
    if (d.mode == PUPDRAW && !for_read)
        damage_popup(t);
    return t.cl <= t.cr && t.cb <= t.ct;
}

// The one target all text pixels go through. It holds pointers into a window's plane and tile
// grid, which a resize replaces, so gl_text_begin is called before each string.
static target g_text;
static bool g_text_ok = false;

bool gl_text_begin(gl_window *w)
{
    g_text_ok = make_target(w, g_text, false);
    return g_text_ok;
}

void gl_plot_text(int x, int y)
{
    // Pixels plotted after a failed gl_text_begin are dropped.
    if (g_text_ok)
        g_text.plot(x, y);
}

// Clearing the overlay to 0 visits only the tiles that may hold marks, so a redraw of a few
// lines over a large picture clears and presents little more than those lines.
static void clear_overlay(const target &t)
{
    gl_window *w = t.w;
    // The clip rectangle in overlay plane pixels.
    int x0 = t.cl + t.ox, x1 = t.cr + t.ox, y0 = t.cb + t.oy, y1 = t.ct + t.oy;
    for (int ty = y0 >> GL_TILE_SHIFT; ty <= y1 >> GL_TILE_SHIFT; ty++) {
        // ta..tb are the pixel rows of tile row ty, shortened at the window's top; a and b are the
        // part of them inside the clip.
        int ta = ty << GL_TILE_SHIFT, tb = std::min(w->h, ta + GL_TILE) - 1;
        int a = std::max(y0, ta), b = std::min(y1, tb);
        uint8_t *row = &w->tiles[(size_t)ty * w->tiles_w];
        for (int tx = x0 >> GL_TILE_SHIFT; tx <= x1 >> GL_TILE_SHIFT; tx++) {
            // Tiles without the flag are already all zero, so they are neither written nor
            // damaged.
            if (!(row[tx] & GL_TILE_OVERLAY))
                continue;
            int la = tx << GL_TILE_SHIFT, lb = std::min(w->w, la + GL_TILE) - 1;
            int l = std::max(x0, la), r = std::min(x1, lb);
            for (int y = a; y <= b; y++)
                std::fill_n(&w->over[(size_t)y * w->w + l], r - l + 1, (uint8_t)0);
            row[tx] |= GL_TILE_DAMAGED;
            // The flag is dropped only when the whole tile was cleared; a tile cleared in part may
            // still hold marks outside the clip.
            if (l == la && r == lb && a == ta && b == tb)
                row[tx] &= (uint8_t)~GL_TILE_OVERLAY;
        }
    }
}

static void fill_rect_px(const target &t, int x0, int y0, int x1, int y1)
{
    // Corners may come in any order: (9, 9, 0, 0) fills the same 10 x 10 pixels as (0, 0, 9, 9).
    if (x0 > x1)
        std::swap(x0, x1);
    if (y0 > y1)
        std::swap(y0, y1);
    // Rows are clipped here and columns by span.
    for (int y = std::max(y0, t.cb); y <= std::min(y1, t.ct); y++)
        t.span(x0, x1, y);
}

// A line of the current style and width; `count` carries the style's phase along a polyline.
// Only the steps near the clip rectangle are visited, so far-away end points cost nothing, and
// the phase still counts the steps that were left out.
static void line_px(const target &t, const gl_drawstate &d, int x0, int y0, int x1, int y1,
                    bool skip_first, long &count)
{
    // A style number without a definition draws solid.
    uint16_t ls = 0xFFFF;
    auto it = gl_st().linestyles.find(d.linestyle);
    if (it != gl_st().linestyles.end())
        ls = it->second;
    long long dx = (long long)x1 - x0, dy = (long long)y1 - y0;
    // len is the number of steps along the major axis, and the line has len + 1 pixels.
    long long len = std::max(std::llabs(dx), std::llabs(dy));
    // base is the style phase of step 0. A skipped first pixel was already counted as the last
    // pixel of the previous segment: after a 10-step segment (phases 0..10, count 11), a 5-step
    // one gets base 10 and draws phases 11..15.
    long base = count - (skip_first ? 1 : 0);
    // The phase advances over the whole segment, even when clipping visits only part of it or
    // returns early.
    count = base + len + 1;
    long long k0 = 0, k1 = len;
    if (len > 0) {
        // Liang-Barsky against the clip rectangle grown by the line width
        double m = d.linewidth + 1.0, lo = 0, hi = 1;
        double p[4] = {-(double)dx, (double)dx, -(double)dy, (double)dy};
        double q[4] = {x0 - (t.cl - m), (t.cr + m) - x0, y0 - (t.cb - m), (t.ct + m) - y0};
        for (int i = 0; i < 4; i++) {
            if (p[i] == 0) {
                // A segment parallel to a side and outside it misses the rectangle entirely.
                if (q[i] < 0)
                    return;
                continue;
            }
            double r = q[i] / p[i];
            if (p[i] < 0)
                lo = std::max(lo, r);
            else
                hi = std::min(hi, r);
        }
        if (lo > hi)
            return;
        // The parameter range becomes steps, widened by one on each side against rounding; plot
        // clips whatever lies outside.
        k0 = std::max(0LL, (long long)std::floor(lo * len) - 1);
        k1 = std::min(len, (long long)std::ceil(hi * len) + 1);
    }
    // flat means at least as wide as tall; the thickness then goes vertically, and otherwise
    // horizontally.
    bool flat = std::llabs(dx) >= std::llabs(dy);
    // The width spreads over wlo..whi around the centre: width 3 gives -1..1 and width 2 gives
    // 0..1, so even widths lean up or right.
    int wlo = -(d.linewidth - 1) / 2, whi = d.linewidth / 2;
    for (long long k = k0; k <= k1; k++) {
        if (k == 0 && skip_first)
            continue;
        // Each style bit covers lsrepeat consecutive steps: style 0x00FF with lsrepeat 2 draws
        // steps 0..15, leaves out 16..31, then repeats.
        int bit = (int)(((base + k) / d.lsrepeat) % 16);
        if (!((ls >> bit) & 1))
            continue;
        // the pixel nearest the exact line at step k, halves rounded up
        long long x = x0, y = y0;
        if (len > 0) {
            // k * dx / len rounded to the nearest pixel in exact integer terms, halves up: dx = 3,
            // len = 6 and k = 1 give floor(12 / 12) = 1 for the exact 0.5.
            x += (long long)std::floor((2.0 * k * dx + len) / (2.0 * len));
            y += (long long)std::floor((2.0 * k * dy + len) / (2.0 * len));
        }
        for (int j = wlo; j <= whi; j++)
            flat ? t.plot((int)x, (int)y + j) : t.plot((int)x + j, (int)y);
    }
}

// Scan conversion of a polygon in window pixels: a pixel is inside when its centre is, with
// half-open edges so that neighbouring polygons share no pixel.
static void fill_poly_px(const target &t, const std::vector<std::array<float, 2>> &p)
{
    if (p.size() < 3)
        return;
    float ymin = p[0][1], ymax = p[0][1];
    for (auto &v : p) {
        ymin = std::min(ymin, v[1]);
        ymax = std::max(ymax, v[1]);
    }
    // Only rows whose centres lie within the polygon's vertical extent, and inside the clip, are
    // scanned.
    int y0 = std::max(gl_px(std::ceil(ymin)), t.cb), y1 = std::min(gl_px(std::floor(ymax)), t.ct);
    std::vector<float> xs;
    for (int y = y0; y <= y1; y++) {
        xs.clear();
        for (size_t i = 0; i < p.size(); i++) {
            const auto &a = p[i], &b = p[(i + 1) % p.size()];
            // Horizontal edges add no crossing; the half-open ranges of their neighbours cover
            // their ends.
            if (a[1] == b[1])
                continue;
            float lo = std::min(a[1], b[1]), hi = std::max(a[1], b[1]);
            // Half-open: an edge covers rows lo <= y < hi, so a vertex shared by two edges counts
            // once, and a rectangle from y = 0 to 10 covers rows 0..9.
            if (y < lo || y >= hi)
                continue;
            xs.push_back(a[0] + (y - a[1]) * (b[0] - a[0]) / (b[1] - a[1]));
        }
        std::sort(xs.begin(), xs.end());
        // Crossings pair up in sorted order (even-odd). Pixel x is filled when xa <= x < xb, so a
        // square from x = 0 to 10 fills columns 0..9.
        for (size_t k = 0; k + 1 < xs.size(); k += 2)
            t.span(gl_px(std::ceil(xs[k])), gl_px(std::ceil(xs[k + 1])) - 1, y);
    }
}

void clear(void)
{
    if (gl_recording([] { clear(); }))
        return;
    gl_window *w = gl_current("clear");
    target t;
    // Fills the whole clip with the current value, and pattern if any, in the current plane.
    if (!w || !make_target(w, t, true))
        return;
    // Clearing the overlay to 0 without a pattern takes the tile-skipping path.
    if (t.p8 == w->over.data() && !t.value && !t.pat)
        return clear_overlay(t);
    fill_rect_px(t, t.cl, t.cb, t.cr, t.ct);
}

enum { PRIM_NONE, PRIM_LINE, PRIM_CLOSED, PRIM_TMESH, PRIM_POLY, PRIM_POINT };

static void bgn(int prim, const char *op)
{
    gl_state &s = gl_st();
    // A begin while another is open reports it but starts over, dropping the earlier vertices.
    if (s.prim != PRIM_NONE)
        gl_msg("%s ERROR: previous primitive not ended\n", op);
    s.prim = prim;
    s.verts.clear();
}

static void end_prim(int prim, const char *op)
{
    gl_state &s = gl_st();
    // An end that does not match the open begin discards the primitive.
    if (s.prim != prim) {
        gl_msg("%s ERROR: no matching begin\n", op);
        s.prim = PRIM_NONE;
        s.verts.clear();
        return;
    }
    s.prim = PRIM_NONE;
    std::vector<std::array<float, 2>> v;
    // The vertices are moved out first, so the state is ready for the next begin whatever happens
    // below.
    v.swap(s.verts);
    gl_window *w = gl_current(op);
    target t;
    if (!w || !make_target(w, t, prim == PRIM_TMESH || prim == PRIM_POLY))
        return;
    const gl_drawstate &d = w->ds;
    std::vector<std::array<float, 2>> px(v.size());
    // Vertices are projected here, with the matrix current at the end call. For ortho2(0, 100, 0,
    // 100) and a viewport 0..199, x = 50 gives 50 * 200 / 100 - 0.5 = 99.5, which rnd makes pixel
    // 100.
    for (size_t i = 0; i < v.size(); i++)
        to_px(d, v[i][0], v[i][1], &px[i][0], &px[i][1]);
    if (prim == PRIM_LINE || prim == PRIM_CLOSED) {
        long count = 0;
        // Consecutive segments share a vertex, and each segment after the first skips it, so the
        // pixel is drawn once and the style runs on without restarting.
        for (size_t i = 0; i + 1 < px.size(); i++)
            line_px(t, d, rnd(px[i][0]), rnd(px[i][1]), rnd(px[i + 1][0]), rnd(px[i + 1][1]), i > 0,
                    count);
        // A closed line of two vertices is drawn as one segment, without a return segment.
        if (prim == PRIM_CLOSED && px.size() > 2)
            line_px(t, d, rnd(px.back()[0]), rnd(px.back()[1]), rnd(px[0][0]), rnd(px[0][1]), true,
                    count);
        // A single-vertex line is one pixel, drawn with style phase 0.
        if (px.size() == 1)
            line_px(t, d, rnd(px[0][0]), rnd(px[0][1]), rnd(px[0][0]), rnd(px[0][1]), false, count);
    } else if (prim == PRIM_TMESH) {
        // Triangle i takes vertices i - 2, i - 1 and i; the half-open fill rules keep shared edges
        // from being filled twice.
        for (size_t i = 2; i < px.size(); i++)
            fill_poly_px(t, {px[i - 2], px[i - 1], px[i]});
    } else if (prim == PRIM_POLY) {
        fill_poly_px(t, px);
    } else {
        // Points are single pixels, unstyled, and ignore the line width.
        for (auto &p : px)
            t.plot(rnd(p[0]), rnd(p[1]));
    }
}

// Both calls of each pair are recorded while a display list compiles, so the primitive is
// assembled again at each replay.
#define GL_PRIM_PAIR(bgnname, endname, kind)                                                       \
    void bgnname(void)                                                                             \
    {                                                                                              \
        if (gl_recording([] { bgnname(); }))                                                       \
            return;                                                                                \
        bgn(kind, #bgnname);                                                                       \
    }                                                                                              \
    void endname(void)                                                                             \
    {                                                                                              \
        if (gl_recording([] { endname(); }))                                                       \
            return;                                                                                \
        end_prim(kind, #endname);                                                                  \
    }

GL_PRIM_PAIR(bgnline, endline, PRIM_LINE)
GL_PRIM_PAIR(bgnclosedline, endclosedline, PRIM_CLOSED)
GL_PRIM_PAIR(bgntmesh, endtmesh, PRIM_TMESH)
GL_PRIM_PAIR(bgnpolygon, endpolygon, PRIM_POLY)
GL_PRIM_PAIR(bgnpoint, endpoint, PRIM_POINT)

static void vertex(float x, float y)
{
    if (gl_recording([=] { vertex(x, y); }))
        return;
    gl_state &s = gl_st();
    // A vertex outside any begin is reported under the v2f name, whichever call made it.
    if (s.prim == PRIM_NONE)
        return gl_msg("v2f ERROR: vertex outside a primitive\n");
    s.verts.push_back({x, y});
}

void v2f(const float v[2])
{
    vertex(v[0], v[1]);
}
void v2i(const Int32 v[2])
{
    vertex((float)v[0], (float)v[1]);
}
void v2s(const Int16 v[2])
{
    vertex((float)v[0], (float)v[1]);
}

void pnt2(Coord x, Coord y)
{
    // While a display list compiles, the three calls are recorded one by one and replay as one
    // point.
    bgnpoint();
    vertex(x, y);
    endpoint();
}

void pnt2i(Icoord x, Icoord y)
{
    pnt2((Coord)x, (Coord)y);
}

void pnt2s(Scoord x, Scoord y)
{
    pnt2((Coord)x, (Coord)y);
}

static void rect_common(float x1, float y1, float x2, float y2, bool filled, const char *op)
{
    gl_window *w = gl_current(op);
    target t;
    if (!w || !make_target(w, t, filled))
        return;
    float ax, ay, bx, by;
    to_px(w->ds, x1, y1, &ax, &ay);
    to_px(w->ds, x2, y2, &bx, &by);
    // Both corners are projected and rounded, and the rectangle includes both corner pixels:
    // rectfi(0, 0, 9, 9) fills 10 x 10 pixels in a default window.
    int l = rnd(ax), b = rnd(ay), r = rnd(bx), tp = rnd(by);
    if (filled) {
        fill_rect_px(t, l, b, r, tp);
        return;
    }
    long count = 0;
    // The outline runs bottom, right, top, left, and each side after the first skips its shared
    // corner, so the style phase runs once around the rectangle.
    line_px(t, w->ds, l, b, r, b, false, count);
    line_px(t, w->ds, r, b, r, tp, true, count);
    line_px(t, w->ds, r, tp, l, tp, true, count);
    line_px(t, w->ds, l, tp, l, b, true, count);
}

#define GL_RECT(name, type, filled)                                                                \
    void name(type x1, type y1, type x2, type y2)                                                  \
    {                                                                                              \
        if (gl_recording([=] { name(x1, y1, x2, y2); }))                                           \
            return;                                                                                \
        rect_common((float)x1, (float)y1, (float)x2, (float)y2, filled, #name);                    \
    }

// The sbox calls draw exactly like the rect calls.
GL_RECT(rect, Coord, false)
GL_RECT(recti, Icoord, false)
GL_RECT(rectf, Coord, true)
GL_RECT(rectfi, Icoord, true)
GL_RECT(sbox, Coord, false)
GL_RECT(sboxi, Icoord, false)
GL_RECT(sboxf, Coord, true)
GL_RECT(sboxfi, Icoord, true)

// Character position, shared with the text code.
void cmov2(Coord x, Coord y)
{
    if (gl_recording([=] { cmov2(x, y); }))
        return;
    gl_window *w = gl_current("cmov2");
    if (!w)
        return;
    // The position is projected now, so a later ortho2 or translate does not move text that was
    // already positioned.
    to_px(w->ds, x, y, &w->ds.cx, &w->ds.cy);
}

void cmov2i(Icoord x, Icoord y)
{
    cmov2((Coord)x, (Coord)y);
}

// ---------------------------------------------------------------------------------------------
// 7. Pixel rectangles (window coordinates, not the projection)

void rectzoom(float xfactor, float yfactor)
{
    if (gl_recording([=] { rectzoom(xfactor, yfactor); }))
        return;
    gl_window *w = gl_current("rectzoom");
    if (!w)
        return;
    // Factors must be positive and at most 4096; the negated comparisons also refuse NaN.
    if (!(xfactor > 0) || !(yfactor > 0) || xfactor > 4096 || yfactor > 4096)
        return gl_msg("rectzoom ERROR: bad zoom %g %g\n", xfactor, yfactor);
    w->ds.zoomx = xfactor;
    w->ds.zoomy = yfactor;
}

void pixmode(Int32 mode, Int32 value)
{
    if (gl_recording([=] { pixmode(mode, value); }))
        return;
    gl_window *w = gl_current("pixmode");
    if (!w)
        return;
    // A stride of 0 means the rectangle's own width.
    if (mode == PM_STRIDE && value >= 0)
        w->ds.stride = value;
    else if (mode == PM_TTOB)
        w->ds.ttob = value != 0;
    else if (mode == PM_SIZE && value == 32)
        ; // packed 32-bit pixels are the only size
    else
        gl_msg("pixmode ERROR: unsupported mode %d value %d\n", (int)mode, (int)value);
}

// Writes block pixels into one plane: block pixel (i, j) fills the cell of columns
// xa(i) .. xa(i + 1) - 1, xa(i) = x1 + floor(i * zoom), and rows likewise, clipped. A block row is
// built once in the first row of its cells and copied to the others.
template <typename P, typename F>
static void put_block(const target &t, P *plane, int x1, int y1, int wd, int ht, F value_of)
{
    const gl_drawstate &d = t.w->ds;
    // The stride counts source pixels per row.
    int stride = d.stride > 0 ? d.stride : wd;
    bool unit = d.zoomx == 1;
    // xa holds wd + 1 cell edges, and cell i spans xa[i]..xa[i + 1] - 1. Zoom 2.5 from x1 = 0
    // gives edges 0, 2, 5, 7, 10, so the cells are 2, 3, 2 and 3 pixels wide.
    std::vector<int> xa(unit ? 0 : wd + 1);
    for (int i = 0; i <= wd && !unit; i++)
        xa[i] = x1 + (int)std::floor(i * d.zoomx);
    auto cell = [&](int i) { return unit ? x1 + i : xa[i]; };
    // the block columns whose cells meet the clip box
    int i0 = 0, i1 = wd - 1;
    // Skips block columns whose cell ends left of the clip, then those whose cell starts right of
    // it.
    while (i0 < wd && cell(i0 + 1) <= t.cl)
        i0++;
    while (i1 >= i0 && cell(i1) > t.cr)
        i1--;
    if (i0 > i1)
        return;
    // xlo..xhi are the drawing columns written in every row.
    int xlo = std::max(cell(i0), t.cl), xhi = std::min(cell(i1 + 1) - 1, t.cr);
    for (int j = 0; j < ht; j++) {
        // ya..yb - 1 are the clipped rows of cell row j. A zoom below 1 leaves some cells empty,
        // and those rows are skipped.
        int ya = std::max(t.cb, y1 + (int)std::floor(j * d.zoomy));
        int yb = std::min(t.ct + 1, y1 + (int)std::floor((j + 1) * d.zoomy));
        if (ya >= yb)
            continue;
        // PM_TTOB reads the source from its last row: block row 0 takes source row ht - 1.
        size_t src = (size_t)(d.ttob ? ht - 1 - j : j) * stride;
        P *dst = plane + (size_t)(ya + t.oy) * t.tw + t.ox; // dst[x]: drawing pixel x
        if (unit) {
            // Source pixel src + x - x1 belongs to drawing column x.
            for (int x = xlo; x <= xhi; x++)
                dst[x] = (P)value_of(src + (size_t)(x - x1));
        } else {
            for (int i = i0; i <= i1; i++) {
                P v = (P)value_of(src + i);
                for (int x = std::max(xa[i], xlo); x <= std::min(xa[i + 1] - 1, xhi); x++)
                    dst[x] = v;
            }
        }
        // The first row of each cell was written above. The other rows copy it, and every row
        // marks its tiles.
        for (int y = ya; y < yb; y++) {
            if (y > ya)
                std::copy(dst + xlo, dst + xhi + 1, dst + (size_t)(y - ya) * t.tw + xlo);
            t.mark(xlo + t.ox, xhi + t.ox, y + t.oy);
        }
    }
}

// lrectwrite and rectwrite: a display list keeps a copy of the pixels; otherwise the block goes
// into the current plane, each pixel through the converter that `converter(window)` makes.
template <typename T, typename F>
static void write_block(const char *op, Screencoord x1, Screencoord y1, Screencoord x2,
                        Screencoord y2, const T *parray, F converter)
{
    gl_state &s = gl_st();
    if (!parray)
        return gl_msg("%s ERROR: no pixels\n", op);
    // A display list cannot keep the caller's pointer, so the pixels are copied now: stride *
    // (rows - 1) + width values, which is 30 + 10 = 40 for a 10 x 4 block without a stride. The
    // replay draws from the copy.
    if (s.rec) {
        gl_window *w = gl_find_window(s.cur);
        // The copy uses the stride of the window that is current while compiling.
        int stride = w && w->ds.stride > 0 ? w->ds.stride : x2 - x1 + 1;
        size_t n = (x2 >= x1 && y2 >= y1) ? (size_t)stride * (y2 - y1) + (x2 - x1 + 1) : 0;
        std::vector<T> copy(parray, parray + n);
        gl_recording([=] { write_block(op, x1, y1, x2, y2, copy.data(), converter); });
        return;
    }
    gl_window *w = gl_current(op);
    target t;
    int wd = x2 - x1 + 1, ht = y2 - y1 + 1;
    // Reversed corners give a non-positive size and write nothing.
    if (!w || wd <= 0 || ht <= 0 || !make_target(w, t, false))
        return;
    // The converter is made for each call, from the window's draw mode and colour mode at that
    // moment.
    auto convert = converter(w);
    auto at = [&](size_t k) { return convert(parray[k]); };
    // Any write into the overlay may leave marks, so its tiles get GL_TILE_OVERLAY.
    if (t.p8 == w->over.data())
        t.flags |= GL_TILE_OVERLAY; // the block's values are not known to be 0
    if (t.p32)
        put_block(t, t.p32, x1, y1, wd, ht, at);
    else
        put_block(t, t.p8, x1, y1, wd, ht, at);
}

void lrectwrite(Screencoord x1, Screencoord y1, Screencoord x2, Screencoord y2,
                const uint32_t *parray)
{
    write_block("lrectwrite", x1, y1, x2, y2, parray, [](const gl_window *w) {
        // Values are masked to what the plane holds: 2 bits in overlay or pop-up mode, 24 bits of
        // colour in an RGB window, and a 12-bit index otherwise.
        uint32_t mask = w->ds.mode != NORMALDRAW ? 3 : w->rgb ? 0xFFFFFF : 0xFFF;
        return [mask](uint32_t v) { return v & mask; };
    });
}

void rectwrite(Screencoord x1, Screencoord y1, Screencoord x2, Screencoord y2,
               const Colorindex *parray)
{
    write_block("rectwrite", x1, y1, x2, y2, parray, [](const gl_window *w) {
        bool normal = w->ds.mode == NORMALDRAW, rgb = w->rgb;
        const uint32_t *cmap = gl_st().cmap.data();
        // Colour indices: an RGB window stores the colour-map entry as it is at write time, and a
        // colour-index window stores the index.
        return [=](Colorindex c) -> uint32_t {
            if (!normal)
                return c & 3;
            return rgb ? cmap[c & 0xFFF] : (uint32_t)(c & 0xFFF);
        };
    });
}

Int32 lrectread(Screencoord x1, Screencoord y1, Screencoord x2, Screencoord y2, uint32_t *parray)
{
    gl_window *w = gl_current("lrectread");
    if (!w || !parray)
        return 0;
    int wd = x2 - x1 + 1, ht = y2 - y1 + 1;
    if (wd <= 0 || ht <= 0)
        return 0;
    target t;
    // The read target picks the plane by draw mode and readsource. Its clip is not used, and it
    // records no damage.
    make_target(w, t, false, true);
    const gl_drawstate &d = w->ds;
    int stride = d.stride > 0 ? d.stride : wd;
    for (int j = 0; j < ht; j++) {
        int row = d.ttob ? ht - 1 - j : j;
        for (int i = 0; i < wd; i++) {
            int x = x1 + i, y = y1 + j;
            uint32_t v = 0;
            // reads see the whole plane, not just the clip rectangle
            int px = x + t.ox, py = y + t.oy;
            // Pixels outside the plane read as 0.
            if (px >= 0 && py >= 0 && px < t.tw && py < t.th) {
                size_t k = (size_t)py * t.tw + px;
                v = t.p32 ? t.p32[k] : t.p8[k];
            }
            // Output rows follow PM_STRIDE and PM_TTOB, like writes.
            parray[(size_t)row * stride + i] = v;
        }
    }
    // The count is the full rectangle, pixels off the plane included.
    return wd * ht;
}

// ---------------------------------------------------------------------------------------------
// 8. Display lists

void makeobj(Object obj)
{
    gl_state &s = gl_st();
    // Only one object compiles at a time. Only calls that pass through gl_recording are stored;
    // others, such as mapcolor, defpattern or winset, act at once even while compiling.
    if (s.rec)
        return gl_msg("makeobj ERROR: object %d is still open\n", (int)s.rec_id);
    // An existing object with that number is emptied and compiled anew.
    auto &list = s.objects[obj];
    list.clear();
    s.rec = &list;
    s.rec_id = obj;
}

void closeobj(void)
{
    gl_state &s = gl_st();
    if (!s.rec)
        return gl_msg("closeobj ERROR: no open object\n");
    s.rec = nullptr;
}

void callobj(Object obj)
{
    if (gl_recording([=] { callobj(obj); }))
        return;
    gl_state &s = gl_st();
    auto it = s.objects.find(obj);
    if (it == s.objects.end())
        return gl_msg("callobj ERROR: no object %d\n", (int)obj);
    // The depth limit stops an object that calls itself, directly or through others, after 64
    // levels.
    if (s.call_depth >= 64)
        return gl_msg("callobj ERROR: objects nested too deeply\n");
    s.call_depth++;
    // a copy, so an object that deletes or redefines objects cannot pull the list away
    std::vector<std::function<void()>> list = it->second;
    for (auto &f : list)
        f();
    s.call_depth--;
}

void delobj(Object obj)
{
    gl_state &s = gl_st();
    // Deleting the open object ends the compilation, because rec would otherwise point into an
    // erased list.
    if (s.rec && s.rec_id == obj)
        s.rec = nullptr;
    s.objects.erase(obj);
}

Object genobj(void)
{
    gl_state &s = gl_st();
    // The smallest free number from 1. It is not reserved, so two genobj calls without a makeobj
    // between them return the same number.
    Object n = 1;
    while (s.objects.count(n))
        n++;
    return n;
}

Int32 isobj(Object obj)
{
    return gl_st().objects.count(obj) ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// 9. Pop-up menus, cursors, bell

Int32 defpup(const char *str)
{
    gl_state &s = gl_st();
    if (!str)
        return gl_fail(-1, "defpup ERROR: no menu text\n");
    gl_menu m;
    std::string all(str);
    size_t pos = 0;
    for (;;) {
        // Entries are split at each '|'; an empty string gives one item with empty text.
        size_t bar = all.find('|', pos);
        std::string entry =
            all.substr(pos, bar == std::string::npos ? std::string::npos : bar - pos);
        gl_menu_item it;
        bool title = false, has_value = false;
        for (size_t i = 0; i < entry.size(); i++) {
            // A '%' as the last character of an entry is kept as text.
            if (entry[i] != '%' || i + 1 >= entry.size()) {
                it.text += entry[i];
                continue;
            }
            char c = entry[++i];
            if (c == 't')
                title = true;
            else if (c == 'l')
                it.line_after = true;
            else if (c == 'x') {
                char *end = nullptr;
                it.value = (int)strtol(entry.c_str() + i + 1, &end, 10);
                // strtol stops at the first non-digit, and i is left just before it, so the loop
                // goes on there: "Cut%x7 now" gives the value 7 and the text "Cut now".
                i = (size_t)(end - entry.c_str()) - 1;
                has_value = true;
            } else if (c == '%')
                it.text += '%';
            else
                gl_msg("defpup ERROR: unknown menu code %%%c\n", c);
        }
        // Trailing spaces are trimmed, so "Cut %x7" shows "Cut".
        while (!it.text.empty() && it.text.back() == ' ')
            it.text.pop_back();
        // A %t entry becomes the title and no item; with several, the last one wins.
        if (title)
            m.title = it.text;
        else {
            if (!has_value)
                it.value = (int)m.items.size() + 1;
            m.items.push_back(it);
        }
        if (bar == std::string::npos)
            break;
        pos = bar + 1;
    }
    // Menu ids only grow, so a freed id is not given out again within one state.
    Int32 id = s.next_menu++;
    s.menus[id] = m;
    return id;
}

void freepup(Int32 menu)
{
    if (!gl_st().menus.erase(menu))
        gl_msg("freepup ERROR: no menu %d\n", (int)menu);
}

// Height of the title row and of each item row, in pixels.
static const int MENU_ROW = 18;

static int menu_rows(const gl_menu &m)
{
    return (int)m.items.size() + (m.title.empty() ? 0 : 1);
}

static void menu_draw(gl_menu_run &r)
{
    // Draws through the public drawing calls, with the menu window current for the duration.
    gl_state &s = gl_st();
    Int32 saved = s.cur;
    s.cur = r.win->id;
    const gl_menu &m = *r.menu;
    int W = r.win->w, H = r.win->h, row = 0;
    RGBcolor(0, 0, 0);
    // Clearing in black leaves a one-pixel black frame around the light grey fill.
    clear();
    RGBcolor(215, 215, 215);
    rectfi(1, 1, W - 2, H - 2);
    if (!m.title.empty()) {
        RGBcolor(80, 80, 110);
        rectfi(1, H - 1 - MENU_ROW, W - 2, H - 2);
        RGBcolor(255, 255, 255);
        cmov2i(8, H - MENU_ROW + 3);
        charstr(m.title.c_str());
        row = 1;
    }
    for (size_t k = 0; k < m.items.size(); k++, row++) {
        // Rows count down from the top inside the frame: row r spans 18 pixels, from H - 2 - 18r
        // downward.
        int top = H - 2 - row * MENU_ROW, bot = top - MENU_ROW + 1;
        if ((int)k == r.hover) {
            RGBcolor(60, 60, 60);
            rectfi(1, bot, W - 2, top);
            RGBcolor(255, 255, 255);
        } else
            RGBcolor(0, 0, 0);
        cmov2i(8, bot + 4);
        charstr(m.items[k].text.c_str());
        if (m.items[k].line_after) {
            RGBcolor(0, 0, 0);
            // The separator is the item's bottom pixel row.
            recti(1, bot, W - 2, bot);
        }
    }
    s.cur = saved;
}

static void menu_motion()
{
    gl_state &s = gl_st();
    gl_menu_run &r = *s.menu_run;
    int lx = s.mousex - r.win->x, ly = s.mousey - r.win->y;
    int hover = -1;
    if (lx >= 0 && lx < r.win->w && ly >= 0 && ly < r.win->h - 2) {
        // The row index counts from the top. With a title and two items H = 58, and ly = 30 gives
        // (56 - 30) / 18 = 1, minus the title row, so item 0. The title, the frame and points
        // outside give -1.
        int k = (r.win->h - 2 - ly) / MENU_ROW - (r.menu->title.empty() ? 0 : 1);
        if (k >= 0 && k < (int)r.menu->items.size())
            hover = k;
    }
    // Redraws only when the highlight changes.
    if (hover != r.hover) {
        r.hover = hover;
        menu_draw(r);
    }
}

// Shows the menu under the pointer and follows it until the right button is released, or until
// Escape is pressed, which chooses nothing (-1).
Int32 dopup(Int32 menu)
{
    gl_state &s = gl_st();
    auto it = s.menus.find(menu);
    if (it == s.menus.end())
        return gl_fail(-1, "dopup ERROR: no menu %d\n", (int)menu);
    // A dopup while a menu runs returns -1 at once.
    if (s.menu_run)
        return -1;
    const gl_menu &m = it->second;
    int wd = 60;
    Int32 saved = s.cur;
    for (auto &item : m.items)
        wd = std::max(wd, gl_font_width(0, item.text.c_str()) + 16);
    wd = std::max(wd, gl_font_width(0, m.title.c_str()) + 16);
    // One row per item and title, plus two pixels of frame at the top and at the bottom.
    int ht = menu_rows(m) * MENU_ROW + 4;
    // Centred on the pointer horizontally and kept on the screen.
    int x = std::max(0, std::min(s.mousex - wd / 2, s.screen_w - wd));
    // the pointer starts on the title, or on the first item when there is none
    int y = std::max(0, std::min(s.mousey + MENU_ROW / 2 - ht + 2, s.screen_h - ht));
    gl_menu_run run;
    run.menu = &m;
    // new_window makes the menu current; cur is restored at once, so the program's drawing state
    // stays with its own window.
    run.win = new_window(x, y, wd, ht, m.title.c_str(), false, true);
    run.win->rgb = run.win->want_rgb = true;
    s.cur = saved;
    // run lives in this stack frame, and menu_run points to it only until the loop ends.
    s.menu_run = &run;
    // The highlight starts on whatever row the pointer is over.
    menu_motion();
    menu_draw(run);
    // During wait, backend input reaches the menu through gl_core_motion and gl_core_button;
    // presenting on each pass shows the new highlight.
    while (!run.done) {
        gl_present_dirty();
        if (!s.backend->wait(-1))
            break; // nothing can arrive: the menu is dismissed
    }
    s.menu_run = nullptr;
    // A dismissal without input (done still false), or a release with the pointer off the items,
    // gives -1.
    Int32 result = run.done && run.hover >= 0 ? m.items[run.hover].value : -1;
    // The menu window is closed before the focus is recomputed, so the focus returns to the window
    // under the pointer.
    close_window(run.win);
    s.cur = saved;
    focus_from_pointer();
    return result;
}

void curstype(Int32 type)
{
    if (type != C16X1)
        return gl_msg("curstype ERROR: unsupported cursor type %d\n", (int)type);
    gl_st().curstype = type;
}

void defcursor(Int16 n, const uint16_t cursor[16])
{
    if (n <= 0 || !cursor)
        return gl_msg("defcursor ERROR: bad cursor %d\n", (int)n);
    gl_cursor &c = gl_st().cursors[n];
    std::copy(cursor, cursor + 16, c.rows.begin());
}

void curorigin(Int16 n, Int16 xorigin, Int16 yorigin)
{
    auto &cs = gl_st().cursors;
    auto it = cs.find(n);
    // The origin must lie inside the 16 x 16 cursor.
    if (it == cs.end() || xorigin < 0 || xorigin > 15 || yorigin < 0 || yorigin > 15)
        return gl_msg("curorigin ERROR: bad cursor %d or origin %d %d\n", (int)n, (int)xorigin,
                      (int)yorigin);
    it->second.xorigin = xorigin;
    it->second.yorigin = yorigin;
}

void setcursor(Int16 index, Colorindex color, Colorindex wtm)
{
    (void)color; // one-colour cursors: the window system's cursor colours are used
    (void)wtm;
    gl_state &s = gl_st();
    auto it = s.cursors.find(index);
    // Index 0, the default cursor, needs no definition and reaches the backend as null.
    if (index != 0 && it == s.cursors.end())
        return gl_msg("setcursor ERROR: cursor %d is not defined\n", (int)index);
    gl_window *w = gl_find_window(s.cur);
    if (!w)
        return; // no window yet: there is nothing to show it in
    w->cursor = index;
    s.backend->show_cursor(w, index ? &it->second : nullptr);
}

void ringbell(void)
{
    gl_state &s = gl_st();
    // Every ring is counted in the state as well as sent to the backend.
    s.bells++;
    s.backend->bell();
}
