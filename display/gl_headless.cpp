// The headless display: windows live in memory, the clock moves only when asked, and input
// comes from the test hooks. Chosen when there is no DISPLAY, or with ROTO_GL_BACKEND=headless.
#include "gl_backend.h"
#include "gl_test.h"

#include <png.h>

#include <cstdio>
#include <deque>

namespace
{

// One queued input. For POINTER, a and b are x and y. For BUTTON, they are the device and a down
// flag. For KEY, a is the character and b is unused.
struct step {
    enum { POINTER, BUTTON, KEY } kind;
    int a, b;
};

class headless_backend : public gl_backend
{
  public:
    std::deque<step> script;
    // Ticks. The clock moves only through a wait deadline or gltest_advance.
    long long clock = 0;

    const char *name() const override { return "headless"; }
    void screen_size(int *w, int *h) override
    {
        *w = 1280;
        *h = 1024;
    }
    void open_window(gl_window *w) override
    {
        // There is no window system to expose a new window, so each window that is not internal
        // gets a REDRAW event at once.
        if (!w->internal)
            gl_core_event(REDRAW, (Int16)w->id);
    }
    void move_window(gl_window *) override {}
    void close_window(gl_window *) override {}
    void raise_window(gl_window *) override {}
    // Counts accumulate per window id until gltest_presented_pixels reads and clears them.
    std::map<Int32, long> presented; // pixels per window, for the tests

    // the planes are the picture: nothing to send anywhere, only counted
    void present(gl_window *w, const std::vector<gl_rect> &rects) override
    {
        // Rectangle bounds are inclusive: x0=0, x1=9, y0=0, y1=1 counts 10*2 = 20 pixels.
        for (const gl_rect &r : rects)
            presented[w->id] += (long)(r.x1 - r.x0 + 1) * (r.y1 - r.y0 + 1);
    }
    const char *transport() const override { return "memory"; }
    void finish() override {}
    void poll() override {}
    bool wait(long long deadline) override
    {
        // Each wait feeds at most one scripted step to the core and reports activity; the deadline
        // is ignored when a step is taken.
        if (!script.empty()) {
            step s = script.front();
            script.pop_front();
            if (s.kind == step::POINTER)
                gl_core_motion(s.a, s.b);
            else if (s.kind == step::BUTTON)
                gl_core_button((Device)s.a, s.b != 0);
            else
                gl_core_key(s.a);
            return true;
        }
        // With the script empty, a non-negative deadline jumps the clock there, never backward, so
        // timers due by then are ready. A negative deadline with nothing queued returns false.
        if (deadline >= 0) {
            if (deadline > clock)
                clock = deadline;
            return true;
        }
        return false;
    }
    long long now() override { return clock; }
    void bell() override {}
    void show_cursor(gl_window *, const gl_cursor *) override {}
    bool tracks_pointer() const override { return true; }
};

// Null when the active backend is of another kind, which is how the test hooks tell the headless
// display apart.
headless_backend *headless()
{
    return dynamic_cast<headless_backend *>(gl_st().backend.get());
}

} // namespace

std::unique_ptr<gl_backend> gl_make_headless()
{
    return std::make_unique<headless_backend>();
}

void gltest_reset(void)
{
    gl_reset_state(gl_make_headless());
}

// Returns 0 and leaves the current state untouched when no X11 backend can be made.
int gltest_reset_x11(void)
{
    std::unique_ptr<gl_backend> b = gl_make_x11();
    if (!b)
        return 0;
    gl_reset_state(std::move(b));
    return 1;
}

const char *gltest_backend(void)
{
    return gl_st().backend->name();
}

const char *gltest_transport(void)
{
    return gl_st().backend->transport();
}

// The direct hooks deliver input to the core at once, unlike the scripted ones, which wait in the
// queue until the next wait.
void gltest_pointer(int sx, int sy)
{
    gl_core_motion(sx, sy);
}
void gltest_button(Device dev, int down)
{
    gl_core_button(dev, down != 0);
}
void gltest_key(int ch)
{
    gl_core_key(ch);
}
void gltest_event(Device dev, Int16 val)
{
    gl_core_event(dev, val);
}

void gltest_expose(Int32 win)
{
    // Marks the whole window damaged; an unknown id is ignored.
    if (gl_window *w = gl_find_window(win))
        gl_damage_all(w);
}

static void script(step s)
{
    if (headless_backend *b = headless())
        b->script.push_back(s);
    else
        gl_msg("gltest ERROR: scripted input needs the headless display\n");
}

void gltest_script_pointer(int sx, int sy)
{
    script({step::POINTER, sx, sy});
}
void gltest_script_button(Device dev, int down)
{
    script({step::BUTTON, dev, down});
}
void gltest_script_key(int ch)
{
    script({step::KEY, ch, 0});
}

int gltest_script_left(void)
{
    headless_backend *b = headless();
    return b ? (int)b->script.size() : 0;
}

// Zero or negative ticks leave the clock where it is, but the timers are still served.
void gltest_advance(long long ticks)
{
    headless_backend *b = headless();
    if (!b)
        return gl_msg("gltest ERROR: the clock moves by itself on a window system\n");
    if (ticks > 0)
        b->clock += ticks;
    qtest(); // serves the timers
}

long long gltest_now(void)
{
    return gl_st().backend->now();
}

// One pixel of a window's plane, as packed RGB (`rgb` true) or as the stored value.
static uint32_t plane_pixel(const gl_window *w, int x, int y, int plane, bool rgb)
{
    // The caller must keep x and y inside the window, because the stored planes are indexed
    // without checks. Colour indices are masked to 0xFFF before the colour map lookup. In the
    // overlay and popup planes a value of 0 gives packed 0. The popup plane is screen sized and is
    // read at the window's screen offset, giving 0 off screen.
    gl_state &s = gl_st();
    size_t i = (size_t)y * w->w + x;
    uint32_t v = 0;
    switch (plane) {
    case GLTEST_COMPOSED:
        return gl_compose_pixel(w, x, y);
    case GLTEST_NORMAL:
    case GLTEST_BACK:
        v = (plane == GLTEST_BACK ? w->back : w->front)[i];
        return rgb ? (w->rgb ? v & 0xFFFFFF : s.cmap[v & 0xFFF]) : v;
    case GLTEST_OVERLAY:
        v = w->over[i];
        return rgb ? (v ? s.overmap[v & 3] : 0) : v;
    default: { // GLTEST_POPUP
        int sx = w->x + x, sy = w->y + y;
        if (sx >= 0 && sy >= 0 && sx < s.screen_w && sy < s.screen_h)
            v = s.popup[(size_t)sy * s.screen_w + sx];
        return rgb ? (v ? s.pupmap[v & 3] : 0) : v;
    }
    }
}

static bool valid_plane(int plane)
{
    return plane >= GLTEST_NORMAL && plane <= GLTEST_COMPOSED;
}

uint32_t gltest_pixel(Int32 win, int x, int y, int plane)
{
    gl_window *w = gl_find_window(win);
    // 0xFFFFFFFF marks a bad window, coordinate or plane, so it never collides with a stored value
    // in the checked range.
    if (!w || x < 0 || y < 0 || x >= w->w || y >= w->h || !valid_plane(plane))
        return 0xFFFFFFFFu;
    return plane_pixel(w, x, y, plane, false);
}

int gltest_write_png(Int32 win, const char *path, int plane)
{
    gl_window *w = gl_find_window(win);
    if (!w || !path || !valid_plane(plane))
        return gl_fail(0, "gltest ERROR: cannot take the picture of window %d\n", (int)win);
    FILE *f = fopen(path, "wb");
    if (!f)
        return gl_fail(0, "gltest ERROR: cannot write %s\n", path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_byte> row((size_t)w->w * 3);
    // libpng jumps back to this setjmp on any later write error, and that branch frees the
    // structures and closes the file.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(f);
        return gl_fail(0, "gltest ERROR: cannot write %s\n", path);
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, w->w, w->h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Window row 0 is the bottom, so rows are written from h-1 down.
    for (int y = w->h - 1; y >= 0; y--) { // PNG rows run top down
        for (int x = 0; x < w->w; x++) {
            uint32_t v = plane_pixel(w, x, y, plane, true);
            // The lowest byte of the packed value goes out first as red, then green, with the top
            // byte as blue.
            row[3 * x] = v & 0xFF;
            row[3 * x + 1] = (v >> 8) & 0xFF;
            row[3 * x + 2] = (v >> 16) & 0xFF;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (fclose(f) != 0)
        return gl_fail(0, "gltest ERROR: cannot write %s\n", path);
    return 1;
}

long gltest_presented_pixels(Int32 win)
{
    // Pending damage is presented first, so it is counted. Reading clears the count, so each call
    // returns the pixels presented since the previous call.
    gl_present_dirty();
    headless_backend *b = headless();
    if (!b)
        return gl_fail(-1, "gltest ERROR: presentations are counted on the headless display\n");
    long n = b->presented[win];
    b->presented.erase(win);
    return n;
}

long gltest_bells(void)
{
    return gl_st().bells;
}

int gltest_cursor(Int32 win)
{
    gl_window *w = gl_find_window(win);
    // -1 for an unknown window.
    return w ? w->cursor : -1;
}

Int32 gltest_focus(void)
{
    return gl_st().focus;
}

const char *gltest_title(Int32 win)
{
    gl_window *w = gl_find_window(win);
    // The pointer stays valid only while the window and its title are unchanged.
    return w ? w->title.c_str() : nullptr;
}

int gltest_has_border(Int32 win)
{
    gl_window *w = gl_find_window(win);
    return w && w->border ? 1 : 0;
}
