// The image view.
//
//   1. Messages and the panning cursor
//   2. Creation and destruction
//   3. Redraw, and the resize on REDRAW
//   4. Events, pan, zoom, fit, reset and the keypad moves
//   5. Coordinates, title and lookup
//   6. Displaying rasters
#include "view2.h"

#include "gl_backend.h"

#include <algorithm>
#include <cmath>
#include <vector>

// ---------------------------------------------------------------------------------------------
// 1. Messages and the panning cursor

#define NULL_VIEW2 "view2 ERROR: %s called on NULL VIEW2\n"

// A four-way arrow, rows bottom first, its hot spot at the centre (7, 7).
static const uint16_t pan_cursor[16] = {0x0000, 0x0100, 0x0380, 0x07C0, 0x0100, 0x1110,
                                        0x3118, 0x7FFC, 0x3118, 0x1110, 0x0100, 0x07C0,
                                        0x0380, 0x0100, 0x0000, 0x0000};

struct view2_pack {
    std::vector<uint32_t> band; // packed pixels of one band of a display
};

// ---------------------------------------------------------------------------------------------
// 2. Creation and destruction

static VIEW2 *new_view(QMGR *qmgr, int w, int h, const char *title, bool centred)
{
    if (w < 1 || h < 1)
        return gl_fail(nullptr, "view2 ERROR: bad image size %d x %d\n", w, h);
    int max_h = centred ? 840 : 980;
    VIEW2 *v = new VIEW2{};
    v->pack = new view2_pack;
    v->zoom = 1;
    // the smallest zoom ends the halving: a wider raster gets a window wider than the limit
    while ((w * v->zoom > 1200 || h * v->zoom > max_h) && v->zoom > 1 / 16.f)
        v->zoom /= 2;
    v->win_width = std::max(1, (int)(w * v->zoom));
    v->win_height = std::max(1, (int)(h * v->zoom));
    v->aspect = 1;
    v->dirty = 1;
    v->image_box = {0, 0, w - 1, h - 1};
    v->qmgr = qmgr;
    v->title = title ? title : "";
    VIEW2_set_lookup(v, 0, 127.5f, 255);
    if (centred) {
        int x0 = 640 - v->win_width / 2, y0 = 512 - v->win_height / 2;
        prefposition(x0, x0 + v->win_width - 1, y0, y0 + v->win_height - 1);
    } else {
        prefsize(v->win_width, v->win_height);
    }
    v->win = winopen(v->title.c_str());
    if (v->win < 0) {
        VIEW2_destroy(v);
        return nullptr;
    }
    RGBmode();
    gconfig();
    for (Device d : {MIDDLEMOUSE, F1KEY, F2KEY, F3KEY, F4KEY, WINFREEZE, WINTHAW, PAD1, PAD4, PAD2,
                     PAD3, PAD7, PAD8, PAD5, PAD6, PAD9, PADPLUSKEY, PADMINUS})
        qdevice(d);
    if (!centred) {
        qdevice(LEFTCTRLKEY);
        qdevice(RIGHTCTRLKEY);
        qdevice(SPACEKEY);
    }
    // the zoom keys zoom about the pointer
    for (Device d : {MIDDLEMOUSE, F2KEY, F3KEY, PADPLUSKEY, PADMINUS})
        tie(d, MOUSEX, MOUSEY);
    winconstraints();
    getorigin(&v->win_x, &v->win_y);
    VIEW2_set_title(v);
    // every view defines it: a test that starts the graphics layer afresh still finds it
    curstype(C16X1);
    defcursor(VIEW2_CURSOR, pan_cursor);
    curorigin(VIEW2_CURSOR, 7, 7);
    return v;
}

VIEW2 *VIEW2_new(QMGR *qmgr, int width, int height, const char *title)
{
    return new_view(qmgr, width, height, title, false);
}

VIEW2 *VIEW2_new_prefposition(QMGR *qmgr, int width, int height, const char *title)
{
    return new_view(qmgr, width, height, title, true);
}

void VIEW2_destroy(VIEW2 *v)
{
    if (!v)
        return;
    if (v->win > 0) {
        // a REDRAW still queued for the window must not reach a freed view
        if (v->qmgr)
            QMGR_delete(v->qmgr, v->win);
        winclose(v->win);
    }
    delete v->pack;
    delete v;
}

// ---------------------------------------------------------------------------------------------
// 3. Redraw, and the resize on REDRAW

void VIEW2_redraw(VIEW2 *v)
{
    if (!v)
        return gl_msg(NULL_VIEW2, __func__);
    if (v->frozen)
        return; // still owed when the window comes back
    v->dirty = 0;
    if (v->redraw_fn) {
        winset(v->win);
        v->redraw_fn(v);
    }
}

void VIEW2_set_redraw_callback(VIEW2 *v, VIEW2_redraw_fn fn, Int32 data)
{
    if (!v)
        return gl_msg(NULL_VIEW2, __func__);
    v->redraw_fn = fn;
    v->redraw_data = data;
    winset(v->win);
    getsize(&v->win_width, &v->win_height);
    if (v->dirty)
        VIEW2_redraw(v);
}

void VIEW2_set_redraw_callback_data(VIEW2 *v, Int32 data)
{
    if (!v)
        return gl_msg(NULL_VIEW2, __func__);
    v->redraw_data = data;
    VIEW2_redraw(v);
}

// The zoom step for a window whose area grew by r squared: the power of two nearest r.
static float zoom_step(float r)
{
    static const float limit[] = {0.17677f, 0.35355f, 0.61237f, 1.41421f, 2.82842f, 5.65685f};
    float t = 1 / 8.f;
    for (float l : limit) {
        if (r < l)
            return t;
        t *= 2;
    }
    return 8;
}

// A REDRAW: a window whose size changed keeps the image point at its centre and zooms with its
// area; then the picture is drawn again.
static void resize_and_redraw(VIEW2 *v)
{
    winset(v->win);
    Int32 nw, nh;
    getsize(&nw, &nh);
    if (nw != v->win_width || nh != v->win_height) {
        viewport(0, nw - 1, 0, nh - 1);
        float p[2];
        VIEW2_screen_to_pos(v, v->win_x + v->win_width / 2, v->win_y + v->win_height / 2, p);
        v->offset_x += (int)((nw - v->win_width) * 0.5f);
        v->offset_y += (int)((nh - v->win_height) * 0.5f);
        float r = 1;
        if (v->win_width > 0 && v->win_height > 0)
            r = sqrtf(((float)nw / v->win_width) * ((float)nh / v->win_height));
        float t = zoom_step(r);
        while (t > 1 && v->zoom * t > 32) // the zoom keeps to its range
            t /= 2;
        while (t < 1 && v->zoom * t < 1 / 16.f)
            t *= 2;
        if (t != 1) {
            v->zoom *= t;
            v->offset_x = (int)(nw / 2 - p[0] * v->zoom);
            v->offset_y = (int)(nh / 2 - p[1] * v->zoom * v->aspect);
            VIEW2_set_title(v);
        }
    }
    v->win_width = nw;
    v->win_height = nh;
    getorigin(&v->win_x, &v->win_y);
    viewport(0, nw - 1, 0, nh - 1);
    VIEW2_redraw(v);
}

// ---------------------------------------------------------------------------------------------
// 4. Events, pan, zoom, fit, reset and the keypad moves

static bool modifier_held()
{
    return getbutton(LEFTCTRLKEY) || getbutton(RIGHTCTRLKEY) || getbutton(SPACEKEY);
}

// The pointer position a tied button or key put in the queue after itself; where it is not
// there (a call that no event started), the pointer's position now.
static void take_tied(Int32 *x, Int32 *y)
{
    Int16 val;
    *x = qtest() == MOUSEX ? (qread(&val), val) : getvaluator(MOUSEX);
    *y = qtest() == MOUSEY ? (qread(&val), val) : getvaluator(MOUSEY);
}

static void keypad_move(VIEW2 *v, int device)
{
    const BOX2L &b = v->image_box;
    float z = v->zoom;
    int right = (int)(v->win_width - b.x1 * z), upper = (int)(v->win_height - b.y1 * z);
    switch (device) {
    case PAD1:
        VIEW2_set_offset(v, -b.x0, -b.y0);
        break;
    case PAD7:
        VIEW2_set_offset(v, -b.x0, upper);
        break;
    case PAD3:
        VIEW2_set_offset(v, right, -b.y0);
        break;
    case PAD9:
        VIEW2_set_offset(v, right, upper);
        break;
    case PAD5:
        VIEW2_set_offset(v, (int)(v->win_width / 2 - ((b.x0 + b.x1) / 2) * z),
                         (int)(v->win_height / 2 - ((b.y0 + b.y1) / 2) * z));
        break;
    case PAD2:
        v->offset_y -= 64;
        break;
    case PAD8:
        v->offset_y += 64;
        break;
    case PAD6:
        v->offset_x += 64;
        break;
    case PAD4:
        v->offset_x -= 64;
        break;
    }
    VIEW2_redraw(v);
}

int VIEW2_event(void *data, Int16 device, Int16 value)
{
    VIEW2 *v = static_cast<VIEW2 *>(data);
    if (!v)
        return gl_fail(0, NULL_VIEW2, __func__);
    bool pressed = value != 0;
    switch (device) {
    case LEFTCTRLKEY:
    case RIGHTCTRLKEY:
    case SPACEKEY:
        // the editor's handler of the window sees the key too
        if (v->qmgr)
            QMGR_setcursor(v->qmgr, pressed ? VIEW2_CURSOR : 0);
        return 0;
    case REDRAW:
        if (value != v->win)
            return 0;
        resize_and_redraw(v);
        return 1;
    case MIDDLEMOUSE:
        if (!pressed || !(v->pan_without_key || modifier_held()))
            return 0;
        VIEW2_pan(v);
        return 1;
    }
    if (!pressed)
        return 0;
    switch (device) {
    case F1KEY:
        VIEW2_reset(v);
        return 1;
    case F2KEY:
    case PADPLUSKEY: // the keypad zooms as it pans
        VIEW2_zoom_in(v);
        return 1;
    case F3KEY:
    case PADMINUS:
        VIEW2_zoom_out(v);
        return 1;
    case F4KEY:
        VIEW2_fit_to_ras(v);
        return 1;
    case WINFREEZE:
        v->frozen = 1;
        return 1;
    case WINTHAW:
        v->frozen = 0;
        return 1;
    case PAD1:
    case PAD7:
    case PAD3:
    case PAD9:
    case PAD5:
    case PAD2:
    case PAD8:
    case PAD6:
    case PAD4:
        keypad_move(v, device);
        return 1;
    }
    return 0;
}

void VIEW2_pan(VIEW2 *v)
{
    if (!v)
        return gl_msg(NULL_VIEW2, __func__);
    Int32 lastx, lasty, dx = 0;
    take_tied(&lastx, &lasty);
    bool had_x = isqueued(MOUSEX), had_y = isqueued(MOUSEY);
    qdevice(MOUSEX);
    qdevice(MOUSEY);
    for (;;) {
        Int16 val;
        Int32 dev = qread(&val);
        if (dev == 0 || (dev == MIDDLEMOUSE && val == 0))
            break; // released, or nothing can arrive any more
        if (dev == MOUSEX) {
            dx = val - lastx;
        } else if (dev == MOUSEY) {
            v->offset_x += dx;
            v->offset_y += val - lasty;
            lastx += dx;
            lasty = val;
            dx = 0;
            // more motion or typing already waiting: draw once it has been taken
            Int32 next = qtest();
            if (next == SPACEKEY || next == MOUSEX || next == MOUSEY || next == KEYBD)
                v->dirty = 1;
            else
                VIEW2_redraw(v);
        } else if (v->qmgr) {
            // a redraw of another window, a focus change, a key: its handlers still get it
            QMGR_event(v->qmgr, (Int16)dev, val);
        }
    }
    take_tied(&lastx, &lasty); // the release's own position, not stray motion for the editor
    if (!had_x)
        unqdevice(MOUSEX);
    if (!had_y)
        unqdevice(MOUSEY);
    if (v->dirty)
        VIEW2_redraw(v);
}

// Zoom by `factor` about the pointer position the key's tie put in the queue (taken whether or
// not the zoom changes): the image point under the pointer stays in place.
static void zoom_by(VIEW2 *v, float factor, const char *op)
{
    if (!v)
        return gl_msg(NULL_VIEW2, op);
    Int32 sx, sy;
    take_tied(&sx, &sy);
    if (factor > 1 ? v->zoom > 16 : v->zoom <= 0.1f)
        return; // 32 and 1/16 are the limits
    float mx = (float)(sx - v->win_x), my = (float)(sy - v->win_y), z = v->zoom, nz = z * factor;
    v->offset_x = (int)(mx - (mx - v->offset_x) / z * nz);
    v->offset_y = (int)(my - (my - v->offset_y) / (z * v->aspect) * (nz * v->aspect));
    v->zoom = nz;
    VIEW2_set_title(v);
    VIEW2_redraw(v);
}

void VIEW2_zoom_in(VIEW2 *v)
{
    zoom_by(v, 2, __func__);
}

void VIEW2_zoom_out(VIEW2 *v)
{
    zoom_by(v, 0.5f, __func__);
}

// The window takes the size of the whole raster at the current zoom, as far as the screen
// reaches, and keeps its upper left corner where it is: the screen's origin is at the bottom,
// so a window that kept its lower left corner would jump down the screen as it shrank, and one
// that grew from there would run over the top of the screen. The raster's lower left corner
// goes to the window's lower left corner.
void VIEW2_fit_to_ras(VIEW2 *v)
{
    if (!v)
        return gl_msg(NULL_VIEW2, __func__);
    const BOX2L &b = v->image_box;
    Int32 lo[2], hi[2];
    VIEW2_pos_to_screen(v, (float)b.x0, (float)b.y0, lo);
    VIEW2_pos_to_screen(v, (float)b.x1 + 1, (float)b.y1 + 1, hi); // past the last pixel
    const int width = hi[0] - lo[0], height = hi[1] - lo[1];
    if (width < 1 || height < 1)
        return; // nothing of the raster is a pixel wide: there is nothing to fit the window to
    winset(v->win);
    Int32 x, y, w, h;
    getorigin(&x, &y);
    getsize(&w, &h);
    const int sw = getgdesc(GD_XPMAX), sh = getgdesc(GD_YPMAX);
    const int left = std::min(std::max(x, 0), sw - 1);
    const int top = std::min(std::max(y + h - 1, 0), sh - 1);
    winposition(left, std::min(left + width - 1, sw - 1), std::max(top - height + 1, 0), top);
    v->offset_x = (int)(-b.x0 * v->zoom);
    v->offset_y = (int)(-b.y0 * v->zoom * v->aspect);
    getsize(&v->win_width, &v->win_height);
    getorigin(&v->win_x, &v->win_y);
    viewport(0, v->win_width - 1, 0, v->win_height - 1);
    VIEW2_set_title(v);
    VIEW2_redraw(v);
}

void VIEW2_reset(VIEW2 *v)
{
    if (!v)
        return gl_msg(NULL_VIEW2, __func__);
    v->zoom = 1;
    v->offset_x = -v->image_box.x0;
    v->offset_y = (int)(-v->image_box.y0 * v->aspect);
    VIEW2_set_title(v);
    VIEW2_redraw(v);
}

void VIEW2_center(VIEW2 *v, float x, float y)
{
    if (!v)
        return gl_msg(NULL_VIEW2, __func__);
    v->offset_x = (int)(v->win_width * 0.5f - x * v->zoom);
    v->offset_y = (int)(v->win_height * 0.5f - y * v->zoom * v->aspect);
}

void VIEW2_set_offset(VIEW2 *v, Int32 x, Int32 y)
{
    if (!v)
        return gl_msg(NULL_VIEW2, __func__);
    v->offset_x = x;
    v->offset_y = y;
}

void VIEW2_pan_middle(VIEW2 *v, int on)
{
    if (!v)
        return gl_msg(NULL_VIEW2, __func__);
    v->pan_without_key = on;
}

// ---------------------------------------------------------------------------------------------
// 5. Coordinates, title and lookup

void VIEW2_screen_to_pos(const VIEW2 *v, Int32 sx, Int32 sy, float pos[2])
{
    if (!v)
        return gl_msg(NULL_VIEW2, __func__);
    pos[0] = (float)(sx - v->win_x - v->offset_x) / v->zoom;
    pos[1] = (float)(sy - v->win_y - v->offset_y) / (v->zoom * v->aspect);
}

void VIEW2_pos_to_screen(const VIEW2 *v, float x, float y, Int32 screen[2])
{
    if (!v)
        return gl_msg(NULL_VIEW2, __func__);
    screen[0] = (Int32)std::floor(v->win_x + x * v->zoom + v->offset_x);
    screen[1] = (Int32)std::floor(v->win_y + y * v->zoom * v->aspect + v->offset_y);
}

void VIEW2_setup_lines(VIEW2 *v)
{
    if (!v)
        return gl_msg(NULL_VIEW2, __func__);
    float lb[2], rt[2];
    VIEW2_screen_to_pos(v, v->win_x, v->win_y, lb);
    VIEW2_screen_to_pos(v, v->win_x + v->win_width, v->win_y + v->win_height, rt);
    winset(v->win);
    ortho2(lb[0], rt[0], lb[1], rt[1]);
}

// Clears, in the current colour and pattern, the window outside the cells of image box
// x0..x1, y0..y1: columns left and right of it, then above and below it between them.
void VIEW2_clear_outside(VIEW2 *v, int x0, int y0, int x1, int y1)
{
    if (!v)
        return gl_msg(NULL_VIEW2, __func__);
    float z = v->zoom, zy = v->zoom * v->aspect;
    int W = v->win_width, H = v->win_height;
    int sx0 = (int)(v->offset_x + x0 * z), sx1 = (int)(v->offset_x + (x1 + 1) * z) - 1;
    int sy0 = (int)(v->offset_y + y0 * zy), sy1 = (int)(v->offset_y + (y1 + 1) * zy) - 1;
    winset(v->win);
    auto area = [&](int l, int r, int b, int t) {
        l = std::max(l, 0);
        r = std::min(r, W - 1);
        b = std::max(b, 0);
        t = std::min(t, H - 1);
        if (l > r || b > t)
            return;
        viewport((Screencoord)l, (Screencoord)r, (Screencoord)b, (Screencoord)t);
        clear();
    };
    if (sx0 >= 1)
        area(0, sx0 - 1, 0, H - 1);
    if (sx1 < W - 1)
        area(sx1 + 1, W - 1, 0, H - 1);
    if (sy0 > 0)
        area(std::max(sx0, 0), sx1, 0, sy0 - 1);
    if (sy1 < H - 1)
        area(std::max(sx0, 0), sx1, sy1 + 1, H - 1);
    viewport(0, (Screencoord)(W - 1), 0, (Screencoord)(H - 1));
}

void VIEW2_get_viewport(VIEW2 *v, BOX2L *box)
{
    if (!v || !box)
        return gl_msg(NULL_VIEW2, __func__);
    winset(v->win);
    getorigin(&v->win_x, &v->win_y);
    getsize(&v->win_width, &v->win_height);
    *box = {v->win_x, v->win_y, v->win_x + v->win_width - 1, v->win_y + v->win_height - 1};
}

void VIEW2_set_anamorphic(VIEW2 *v, int on)
{
    if (!v)
        return gl_msg(NULL_VIEW2, __func__);
    v->aspect = on ? 0.5f : 1;
}

int VIEW2_get_anamorphic(const VIEW2 *v)
{
    if (!v)
        return gl_fail(0, NULL_VIEW2, __func__);
    return v->aspect != 1;
}

void VIEW2_set_title(VIEW2 *v)
{
    if (!v)
        return gl_msg(NULL_VIEW2, __func__);
    float z = v->zoom;
    // a zoom set by hand to 0 or beyond any size still gives a number
    int n = (int)std::min(1e6f, std::floor((z >= 1 ? z : 1 / z) + 0.5f));
    std::string t =
        v->title + " " + (z >= 1 ? std::to_string(n) + ":1\n" : "1:" + std::to_string(n) + "\n");
    winset(v->win);
    wintitle(t.c_str());
}

void VIEW2_set_lookup(VIEW2 *v, float low, float mid, float high)
{
    if (!v)
        return gl_msg(NULL_VIEW2, __func__);
    v->lookup_low = low;
    v->lookup_mid = mid;
    v->lookup_high = high;
    v->lookup_on =
        !(std::fabs(low) < 0.1f && std::fabs(mid - 127.5f) < 0.1f && std::fabs(high - 255) < 0.1f);
    // u = (i - low) / (high - low) raised to the power that takes mid to the middle grey. A
    // mid outside low..high has no such power: the ramp is then straight; with low = high it
    // is a step at low.
    double span = (double)high - low, q = span != 0 ? (mid - low) / span : 0;
    double gamma = q > 0 && q < 1 ? std::log(0.5) / std::log(q) : 1;
    for (int i = 0; i < 256; i++) {
        double e = i;
        if (v->lookup_on) {
            double u = span != 0 ? (i - low) / span : (i >= low ? 1 : 0);
            e = u <= 0 ? 0 : u >= 1 ? 255 : std::floor(std::pow(u, gamma) * 255 + 0.5);
        }
        v->lookup[i] = (Int32)std::min(255.0, std::max(0.0, e)); // NaN parameters give 0
    }
}

void VIEW2_get_lookup(const VIEW2 *v, float *low, float *mid, float *high)
{
    if (!v)
        return gl_msg(NULL_VIEW2, __func__);
    if (low)
        *low = v->lookup_low;
    if (mid)
        *mid = v->lookup_mid;
    if (high)
        *high = v->lookup_high;
}

// ---------------------------------------------------------------------------------------------
// 6. Displaying rasters

namespace
{
// The samples a display shows: three planes (the same one three times for grey) at the
// raster's depth, or alpha plane 0 as overlay values 1 (non-zero) and 0.
struct planes {
    int bpp = 1;
    const void *p[3] = {nullptr, nullptr, nullptr};
    bool overlay = false;
};

bool plane_of(const RAS *ras, int chan, const void **p)
{
    *p = ras->bpp == 2 ? (const void *)ras->plane16[chan] : (const void *)ras->plane8[chan];
    return *p != nullptr;
}

bool grey_planes(const RAS *ras, int chan, planes &pl)
{
    pl.bpp = ras->bpp;
    if (!plane_of(ras, chan, &pl.p[0]))
        return false;
    pl.p[1] = pl.p[2] = pl.p[0];
    return true;
}

// Colour planes 0..2; a raster with only plane 0 shows it as grey, one without colour shows its
// matte as grey.
bool colour_planes(const RAS *ras, planes &pl)
{
    if (!grey_planes(ras, 0, pl))
        return grey_planes(ras, 3, pl);
    const void *g, *b;
    if (plane_of(ras, 1, &g) && plane_of(ras, 2, &b)) {
        pl.p[1] = g;
        pl.p[2] = b;
    }
    return true;
}

inline uint32_t byte_of(uint8_t v)
{
    return v;
}
inline uint32_t byte_of(uint16_t v)
{
    return v >> 8; // the high byte of a 16-bit sample
}

// Packs n pixels, samples at `at`, at + e, ... of each plane: red in bits 0-7, green 8-15, blue
// 16-23, through the lookup when there is one; or overlay values.
template <typename S>
void pack_row(const planes &pl, size_t at, int e, int n, const Int32 *lut, uint32_t *__restrict out)
{
    const S *__restrict r = static_cast<const S *>(pl.p[0]) + at;
    const S *__restrict g = static_cast<const S *>(pl.p[1]) + at;
    const S *__restrict b = static_cast<const S *>(pl.p[2]) + at;
    if (pl.overlay) {
        for (int k = 0; k < n; k++)
            out[k] = r[(size_t)k * e] != 0;
    } else if (lut) {
        for (int k = 0; k < n; k++) {
            size_t i = (size_t)k * e;
            out[k] = (lut[byte_of(r[i])] & 0xFF) | (lut[byte_of(g[i])] & 0xFF) << 8 |
                     (lut[byte_of(b[i])] & 0xFF) << 16;
        }
    } else if (e == 1) { // the common case, in vector code
        for (int k = 0; k < n; k++)
            out[k] = byte_of(r[k]) | byte_of(g[k]) << 8 | byte_of(b[k]) << 16;
    } else {
        for (int k = 0; k < n; k++) {
            size_t i = (size_t)k * e;
            out[k] = byte_of(r[i]) | byte_of(g[i]) << 8 | byte_of(b[i]) << 16;
        }
    }
}

// A block of the raster to write: `cols` columns from c, every e-th, and `rows` rows from r0,
// every d-th, at window column x.
struct block {
    int c, cols, e, r0, rows, d, x;
};

} // namespace

// Packs and writes a block with lrectwrite at the current pixel zoom, in bands of at most
// 400000 pixels, each at the window row where its first image row falls.
static void write_block(VIEW2 *v, const RAS *ras, const planes &pl, const block &b)
{
    long n = (long)b.cols * b.rows;
    int k = n > 399999 ? (int)(n / 400000 + 1) : 1, band = b.rows / k;
    const Int32 *lut = v->lookup_on && !pl.overlay ? v->lookup : nullptr;
    std::vector<uint32_t> &buf = v->pack->band;
    float zy = v->zoom * v->aspect;
    for (int i = 0; i < k; i++) {
        int j0 = i * band, nr = i == k - 1 ? b.rows - j0 : band;
        if (nr <= 0)
            continue;
        buf.resize((size_t)b.cols * nr);
        for (int j = 0; j < nr; j++) {
            int row = b.r0 + (j0 + j) * b.d;
            size_t at =
                (size_t)(row - ras->window.bottom) * ras->width + (size_t)(b.c - ras->window.left);
            uint32_t *out = &buf[(size_t)j * b.cols];
            if (pl.bpp == 2)
                pack_row<uint16_t>(pl, at, b.e, b.cols, lut, out);
            else
                pack_row<uint8_t>(pl, at, b.e, b.cols, lut, out);
        }
        int y = (int)(v->offset_y + (b.r0 + j0 * b.d) * zy);
        lrectwrite((Screencoord)b.x, (Screencoord)y, (Screencoord)(b.x + b.cols - 1),
                   (Screencoord)(y + nr - 1), buf.data());
    }
}

// The visible part of the raster, converted and written into the window.
static void show(VIEW2 *v, const RAS *ras, const planes &pl)
{
    const RAS_window &w = ras->window;
    float z = v->zoom, zy = v->zoom * v->aspect;
    int ox = v->offset_x, oy = v->offset_y, W = v->win_width, H = v->win_height;
    bool cut_left = ox + w.left * z < 0;
    int c = cut_left ? (int)(-ox / z) : w.left;
    int r0 = oy + w.bottom * zy < 0 ? (int)(-oy / zy) : w.bottom;
    int c1 = W < w.right * z + ox ? (int)((W - ox) / z) : w.right;
    int r1 = H < w.top * zy + oy ? (int)((H - oy) / zy) : w.top;
    c = std::max(c, (int)w.left);
    r0 = std::max(r0, (int)w.bottom);
    c1 = std::min(c1, (int)w.right);
    r1 = std::min(r1, (int)w.top);
    if (c1 < c || r1 < r0)
        return;
    winset(v->win);
    drawmode(pl.overlay ? OVERDRAW : NORMALDRAW);
    pixmode(PM_STRIDE, 0);
    pixmode(PM_TTOB, 0);
    float pzy = std::max(zy, 1.f);
    if (cut_left && z > 1) {
        // only s window pixels of the first column show: that column alone, s pixels wide
        int s = (int)(ox + c * z + z);
        if (s != (int)z) {
            rectzoom((float)s, pzy);
            write_block(v, ras, pl, {c, 1, 1, r0, r1 - r0 + 1, 1, 0});
            c++;
        }
    }
    if (c <= c1) {
        int e = z < 1 ? (int)std::floor(1.01f / z) : 1,
            d = zy < 1 ? (int)std::floor(1.01f / zy) : 1;
        int cols = z < 1 ? (int)((c1 - c + 1) * z) : c1 - c + 1;
        int rows = zy < 1 ? (int)((r1 - r0 + 1) * zy) : r1 - r0 + 1;
        rectzoom(std::max(z, 1.f), pzy);
        if (cols > 0 && rows > 0)
            write_block(v, ras, pl, {c, cols, e, r0, rows, d, (int)(ox + c * z)});
    }
    if (pl.overlay)
        drawmode(NORMALDRAW);
}

static bool usable(const VIEW2 *v, const RAS *ras, const char *op)
{
    return v && ras
               ? true
               : gl_fail(false, "view2 ERROR: %s called on NULL %s\n", op, v ? "RAS" : "VIEW2");
}

// A display of colour or grey: the raster becomes the displayed one.
static void display(VIEW2 *v, const RAS *ras, const planes &pl)
{
    if (v->frozen)
        return;
    v->image_box = {ras->window.left, ras->window.bottom, ras->window.right, ras->window.top};
    show(v, ras, pl);
}

void VIEW2_ras_display(VIEW2 *v, const RAS *ras)
{
    planes pl;
    if (usable(v, ras, __func__) && colour_planes(ras, pl))
        display(v, ras, pl);
}

void VIEW2_ras_display_alpha(VIEW2 *v, const RAS *ras)
{
    planes pl;
    if (!usable(v, ras, __func__))
        return;
    if (grey_planes(ras, 3, pl))
        return display(v, ras, pl);
    gl_msg("No alpha channel\n");
    VIEW2_ras_display(v, ras);
}

void VIEW2_ras_display_overlay(VIEW2 *v, const RAS *ras)
{
    planes pl;
    if (!usable(v, ras, __func__))
        return;
    if (!grey_planes(ras, 3, pl))
        return gl_msg("No alpha channel\n");
    if (v->frozen)
        return;
    pl.overlay = true;
    show(v, ras, pl);
}
