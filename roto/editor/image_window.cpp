// The image window: the current frame through the image view, in the normal planes, with the
// paths, markers, scale box, rotation target and sub-viewport rectangle drawn over it in the
// overlay planes, so that they can be redrawn quickly during drags without touching the picture.
//
//   1. marker font       the point, handle and drag glyphs (raster font 2), built from their shapes
//   2. state             the redraw cache, the overlay colours
//   3. init_view         the view, its handlers, pattern and line style
//   4. view_redraw       the frame raster brought up to date for the frame and mode, then drawn
//   5. the overlay       every path, one path, one shape, the scale box, the rotation target
#include "editor.h"

#include "batch.h"
#include "document.h"
#include "frames.h"

#include <cmath>
#include <cstring>
#include <vector>

// ---- 1. marker font

namespace
{

enum { MARKER_FONT = 2 };
enum {
    GLYPH_POINT = 1,
    GLYPH_BREAK = 2,
    GLYPH_RIGHT = 3,
    GLYPH_LEFT = 4,
    GLYPH_UP = 5,
    GLYPH_DOWN = 6,
    GLYPH_CENTRE = 7,
    GLYPH_CURRENT = 8,
    GLYPH_CORNER = 9,
};

// A glyph drawn on a grid of w x h cells, (0, 0) its lower left cell.
struct Glyph {
    int w, h, xoff, yoff;
    std::vector<bool> on;
    Glyph(int w_, int h_, int xoff_, int yoff_)
        : w(w_), h(h_), xoff(xoff_), yoff(yoff_), on((size_t)(w_ * h_), false)
    {
    }
    void set(int x, int y)
    {
        if (x >= 0 && x < w && y >= 0 && y < h)
            on[(size_t)(y * w + x)] = true;
    }
};

// Every cell of the w x h grid where inside(x, y) holds.
template <typename Inside> Glyph shape(int w, int h, int xoff, int yoff, Inside inside)
{
    Glyph g(w, h, xoff, yoff);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            if (inside(x, y))
                g.set(x, y);
    return g;
}

// A ring of radius r about the grid's centre, one cell thick.
bool on_ring(int x, int y, int c, float r)
{
    const float d = std::hypot((float)(x - c), (float)(y - c));
    return std::fabs(d - r) < 0.5f;
}

std::vector<Glyph> marker_glyphs(void)
{
    std::vector<Glyph> g;
    g.push_back(Glyph(0, 0, 0, 0)); // code 0 is empty
    // 1: a small diamond.
    g.push_back(
        shape(5, 5, -2, -2, [](int x, int y) { return std::abs(x - 2) + std::abs(y - 2) <= 2; }));
    // 2: a hollow square with ticks out of its corners.
    g.push_back(shape(7, 7, -3, -3, [](int x, int y) {
        const bool frame =
            (x >= 1 && x <= 5 && (y == 1 || y == 5)) || (y >= 1 && y <= 5 && (x == 1 || x == 5));
        const bool tick = (x == 0 || x == 6) && (y == 0 || y == 6);
        return frame || tick;
    }));
    // 3 to 6: solid triangles pointing right, left, up and down.
    g.push_back(shape(11, 11, 2, -5, [](int x, int y) { return x <= 10 - 2 * std::abs(y - 5); }));
    g.push_back(
        shape(11, 11, -12, -5, [](int x, int y) { return 10 - x <= 10 - 2 * std::abs(y - 5); }));
    g.push_back(shape(11, 11, -5, 2, [](int x, int y) { return y <= 10 - 2 * std::abs(x - 5); }));
    g.push_back(
        shape(11, 11, -5, -12, [](int x, int y) { return 10 - y <= 10 - 2 * std::abs(x - 5); }));
    // 7: a circle with cross hairs.
    g.push_back(shape(15, 15, -7, -7,
                      [](int x, int y) { return on_ring(x, y, 7, 5.5f) || x == 7 || y == 7; }));
    // 8: a circle with a small cross at its centre.
    g.push_back(shape(11, 11, -5, -5, [](int x, int y) {
        return on_ring(x, y, 5, 4.5f) || (x == 5 && std::abs(y - 5) <= 1) ||
               (y == 5 && std::abs(x - 5) <= 1);
    }));
    // 9: a solid square.
    g.push_back(shape(9, 9, -4, -4, [](int, int) { return true; }));
    return g;
}

} // namespace

void define_marker_font(void)
{
    std::vector<Fontchar> chars;
    std::vector<uint16_t> raster;
    for (const Glyph &g : marker_glyphs()) {
        Fontchar f = {};
        f.offset = (uint32_t)raster.size();
        f.w = (uint16_t)g.w;
        f.h = (uint16_t)g.h;
        f.xoff = (int16_t)g.xoff;
        f.yoff = (int16_t)g.yoff;
        const int words = (g.w + 15) / 16;
        for (int y = 0; y < g.h; y++) // bottom row first, most significant bit leftmost
            for (int k = 0; k < words; k++) {
                uint16_t word = 0;
                for (int b = 0; b < 16 && k * 16 + b < g.w; b++)
                    if (g.on[(size_t)(y * g.w + k * 16 + b)])
                        word = (uint16_t)(word | (0x8000 >> b));
                raster.push_back(word);
            }
        chars.push_back(f);
    }
    defrasterfont(MARKER_FONT, 15, (Int32)chars.size(), chars.data(), (Int32)raster.size(),
                  raster.data());
}

// ---- 2. state

namespace
{

enum { PATTERN_STRIPES = 1, STYLE_DASHED = 1 };
enum { COLOUR_OTHER = 1, COLOUR_CURRENT = 2, COLOUR_KEY = 3 };

// What the plate and the picture hold, so that a redraw without a change neither reads nor
// renders. The plate is the frame raster `ras` as read; the picture is what a render made of it
// (the Roto or Matte display, or a frame being generated), shown instead of the plate then.
struct RedrawCache {
    int frame = -1;
    int changed = -1;
    int background = 4;
    int mode = -1;
    int plate_frame = -1;      // the frame `ras` holds as read, -1 for none known
    RAS *picture = nullptr;    // the render of the plate, kept for its memory
    bool show_picture = false; // the window shows the picture (else the plate)
    RAS *white = nullptr;      // a white plate of the frame's shape (a matte alone generated)
    // The picture in the window's normal planes: what was displayed, and how. A redraw that
    // finds all of it the same draws the overlay only.
    const RAS *shown = nullptr;
    long serial = -1; // bumped whenever the shown raster's pixels change
    long shown_serial = -2;
    Int32 offset_x = 0, offset_y = 0, width = 0, height = 0;
    float zoom = 0, aspect = 0;
};
RedrawCache cache;
long raster_serial = 0;

const Pattern16 stripes[16] = {0xe000, 0x7000, 0x3800, 0x1818, 0x0038, 0x0070, 0x00e0, 0x01c0,
                               0x0380, 0x0700, 0x0e00, 0x0c0c, 0x000e, 0x0007, 0x8003, 0xc001};

float pref(const char *name, float fallback)
{
    return preferences ? doc_const_or(preferences, name, fallback) : fallback;
}

int ipref(const char *name, float fallback)
{
    return (int)pref(name, fallback);
}

// The window's title back to the source prefix.
void title_prefix(void)
{
    view->title = ras_prefix ? ras_prefix : "";
    VIEW2_set_title(view);
}

void title_text(const char *text)
{
    const std::string saved = view->title;
    view->title = text;
    VIEW2_set_title(view);
    view->title = saved;
}

void fill_planes(RAS *r, int first, int last)
{
    for (int c = first; c <= last; c++) {
        if (r->bpp == 2 && r->plane16[c])
            for (int i = 0; i < r->npixels; i++)
                r->plane16[c][i] = 65535;
        else if (r->bpp != 2 && r->plane8[c])
            std::memset(r->plane8[c], 255, (size_t)r->npixels);
    }
}

} // namespace

void image_window_invalidate(void)
{
    cache.shown = nullptr;
}

void image_window_reset(void)
{
    RAS_destroy(cache.picture);
    RAS_destroy(cache.white);
    cache = RedrawCache{};
}

RAS *image_window_picture(void)
{
    return cache.show_picture ? cache.picture : ras;
}

void set_line_color(void)
{
    static const char *const names[3][3] = {{"other_red", "other_grn", "other_blu"},
                                            {"cur_red", "cur_grn", "cur_blu"},
                                            {"key_red", "key_grn", "key_blu"}};
    static const float fallback[3][3] = {{192, 0, 0}, {255, 0, 0}, {0, 255, 0}};
    if (!view || view->win < 1)
        return;
    const Int32 saved = winget();
    winset(view->win);
    const Int32 mode = getdrawmode();
    drawmode(OVERDRAW);
    mapcolor(0, 0, 0, 0);
    for (int c = 0; c < 3; c++)
        mapcolor((Colorindex)(c + 1), (Int16)pref(names[c][0], fallback[c][0]),
                 (Int16)pref(names[c][1], fallback[c][1]),
                 (Int16)pref(names[c][2], fallback[c][2]));
    drawmode(mode);
    if (saved > 0)
        winset(saved);
}

// ---- 3. init_view

void init_view(void)
{
    if (!ras)
        return;
    view = VIEW2_new(qmgr, ras->width, ras->height, ras_prefix ? ras_prefix : "");
    if (!view)
        return;
    // The raster's first column and row at the view's origin.
    VIEW2_set_offset(view, (Int32)(-ras->window.left * view->zoom),
                     (Int32)(-ras->window.bottom * view->zoom * view->aspect));
    QMGR_add(qmgr, view->win, VIEW2_event, view, "View 1");
    QMGR_add(qmgr, view->win, view_event, view, "View 2");
    defpattern(PATTERN_STRIPES, 16, stripes);
    deflinestyle(STYLE_DASHED, 0x7777);
    define_marker_font();
    set_line_color();
    VIEW2_set_redraw_callback(view, view_redraw, 0);
}

// ---- 4. view_redraw

namespace
{

// A plate of the frame raster's shape with every plane white: what a matte alone is generated
// from, so that the window shows the matte as the composite of white over black.
const RAS *white_plate(void)
{
    RAS *w = cache.white;
    const RAS_window &rw = ras->window;
    bool fits = w && w->bpp == ras->bpp && w->window.left == rw.left &&
                w->window.right == rw.right && w->window.bottom == rw.bottom &&
                w->window.top == rw.top;
    for (int c = 0; c < 6 && fits; c++)
        fits = (ras->bpp == 2 ? ras->plane16[c] != nullptr : ras->plane8[c] != nullptr) ==
               (w->bpp == 2 ? w->plane16[c] != nullptr : w->plane8[c] != nullptr);
    if (!fits) {
        RAS_destroy(w);
        w = cache.white = RAS_dup(ras);
        if (w)
            fill_planes(w, 0, 5);
    }
    return w;
}

// Brings the plate and the picture up to date for frame f in mode `mode`; true when the
// pixels shown changed.
bool update_raster(int f, int mode, int gtype)
{
    bool touched = false;
    const RAS *plate = ras;
    if (generating && gtype == GEN_ALPHA_ONLY) {
        plate = white_plate();
    } else if (mode != DOC_SHOW_MATTE) {
        // The Matte display needs only the frame's box: the plate is read for the others.
        if (f != cache.plate_frame || force_reread) {
            title_text("Reading...");
            ras_read_frame(f); // a frame that cannot be read keeps the one there was
            cache.plate_frame = f;
            plate = ras;
            touched = true;
        }
    }
    if (!ras || !plate)
        return touched;
    const bool render = generating || mode == DOC_SHOW_ROTO || mode == DOC_SHOW_MATTE;
    if (render) {
        title_text("Rendering...");
        cache.show_picture = view_roto_into(f, mode, doc_path_list(), plate, &cache.picture) == 0;
        touched = true;
    } else if (cache.show_picture) {
        cache.show_picture = false;
        touched = true;
    }
    return touched;
}

} // namespace

void view_redraw(VIEW2 *v)
{
    if (!v || v != view || !ras)
        return;
    set_line_color();
    const int f = mp_current_frame();
    const int gtype = ipref("generate_type", 2);
    int background = ipref("bg_type", 4);
    int mode;
    if (generating) {
        mode = DOC_SHOW_ROTO;
        if (gtype == GEN_OVER_BLACK)
            background = 4;
    } else {
        mode = doc_show_mode();
    }
    if (generating || mode != cache.mode || f != cache.frame || changed != cache.changed ||
        background != cache.background || force_reread) {
        if (update_raster(f, mode, gtype))
            cache.serial = ++raster_serial;
    }
    title_prefix();
    cache.frame = f;
    cache.changed = changed;
    cache.background = background;
    cache.mode = mode;
    force_reread = 0;

    winset(view->win);
    // The picture is drawn again only when it or the way it is shown changed: an expose, or an
    // overlay change, finds it in the window's planes as it was.
    const RAS *shown = image_window_picture();
    const bool same = cache.shown == shown && cache.shown_serial == cache.serial &&
                      cache.offset_x == view->offset_x && cache.offset_y == view->offset_y &&
                      cache.width == view->win_width && cache.height == view->win_height &&
                      cache.zoom == view->zoom && cache.aspect == view->aspect;
    if (!same) {
        drawmode(NORMALDRAW);
        RGBcolor(64, 64, 64);
        setpattern(0);
        VIEW2_clear_outside(view, ras->window.left, ras->window.bottom, ras->window.right,
                            ras->window.top);
        RGBcolor(48, 48, 48);
        setpattern(PATTERN_STRIPES);
        VIEW2_clear_outside(view, ras->window.left, ras->window.bottom, ras->window.right,
                            ras->window.top);
        setpattern(0);
        VIEW2_ras_display(view, shown);
        cache.shown = shown;
        cache.shown_serial = cache.serial;
        cache.offset_x = view->offset_x;
        cache.offset_y = view->offset_y;
        cache.width = view->win_width;
        cache.height = view->win_height;
        cache.zoom = view->zoom;
        cache.aspect = view->aspect;
    }
    if (mode == DOC_SHOW_IMAGE) {
        mp_draw(0);
    } else {
        drawmode(OVERDRAW);
        color(0);
        clear();
        drawmode(NORMALDRAW);
    }
}

// ---- 5. the overlay

void mp_draw(int)
{
    if (!view || view->win < 1)
        return;
    winset(view->win);
    VIEW2_setup_lines(view);
    drawmode(OVERDRAW);
    color(0);
    clear();
    const int f = mp_current_frame();
    for (const std::string &name : doc_path_list())
        if (!name.empty())
            mp_draw_prefix(name.c_str(), f);
    const int mode = HUI_get_int(hui, "Left button mode");
    if (mode == 1)
        scale_draw();
    else if (mode == 2)
        rotate_draw();
    if (hui_subv && hui_subv->win >= 1) {
        color(COLOUR_CURRENT);
        setlinestyle(0);
        rect((Coord)HUI_get_int(hui_subv, "Min X"), (Coord)HUI_get_int(hui_subv, "Min Y"),
             (Coord)HUI_get_int(hui_subv, "Max X"), (Coord)HUI_get_int(hui_subv, "Max Y"));
    }
    setlinestyle(0);
    drawmode(NORMALDRAW);
}

void mp_draw_prefix(const char *path, int frame)
{
    if (mp_is_valid(path, frame) != DOC_VALID)
        return;
    const bool current = cur_prefix && std::strcmp(cur_prefix, path) == 0;
    const std::string key = std::string(path) + "." + std::to_string(frame);
    if (const MP_path *k = MP_path_find(head, key.c_str())) {
        mp_draw_path(k, frame, current ? COLOUR_KEY : COLOUR_OTHER);
        return;
    }
    MP_path *shape = mp_interp_path(path, (float)frame);
    if (!shape)
        return;
    mp_draw_path(shape, frame, current ? COLOUR_CURRENT : COLOUR_OTHER);
    if (std::strcmp(MP_path_name(shape), "tmp") == 0)
        MP_path_destroy(shape);
}

namespace
{

// A point's position, or one of its handles ("x-"/"y-", "x+"/"y+").
struct Tracks {
    int x, y, xin, yin, xout, yout;
    explicit Tracks(const MP_path *p)
        : x(MP_get_track_index(p, "x")), y(MP_get_track_index(p, "y")),
          xin(MP_get_track_index(p, "x-")), yin(MP_get_track_index(p, "y-")),
          xout(MP_get_track_index(p, "x+")), yout(MP_get_track_index(p, "y+"))
    {
    }
};

float value(const MP_path *p, int i, int t)
{
    return t < 0 ? 0.0f : p->points[i].values[t];
}

void glyph_at(float x, float y, int code)
{
    const char text[2] = {(char)code, 0};
    cmov2(x, y);
    charstr(text);
}

} // namespace

void mp_draw_path(const MP_path *shape, int, int colour)
{
    setlinestyle(doc_const_or(shape, "interior", 0.0f) != 0.0f ? STYLE_DASHED : 0);
    font(MARKER_FONT);
    const int n = MP_num_points(shape);
    if (n <= 0)
        return;
    const bool closed = MP_closed_read(shape) != 0;
    const Tracks t(shape);
    const bool interval = colour == COLOUR_KEY && interval_flag;
    int begin = 0, end = n - 1;
    if (interval)
        concerned_points(shape, &begin, &end);
    auto point_colour = [&](int i) {
        return !interval || point_concerned(shape, i) ? COLOUR_KEY : COLOUR_CURRENT;
    };
    if (colour == COLOUR_KEY) {
        for (int i = 0; i < n; i++) {
            color((Colorindex)point_colour(i));
            const float px = value(shape, i, t.x), py = value(shape, i, t.y);
            if (i == cur_point)
                glyph_at(px, py, GLYPH_CURRENT);
            glyph_at(px, py, MP_brk_read(shape, i) ? GLYPH_BREAK : GLYPH_POINT);
        }
        // The handles of the current point and its neighbours that are Bezier points.
        color(COLOUR_KEY);
        for (int d = -1; d <= 1 && cur_point >= 0 && cur_point < n; d++) {
            int i = cur_point + d;
            if (closed)
                i = (i + n) % n;
            else if (i < 0 || i >= n)
                continue;
            if (MP_type_read(shape, i) != MP_BEZIER || t.xin < 0 || t.xout < 0)
                continue;
            const float in[2] = {value(shape, i, t.xin), value(shape, i, t.yin)};
            const float at[2] = {value(shape, i, t.x), value(shape, i, t.y)};
            const float out[2] = {value(shape, i, t.xout), value(shape, i, t.yout)};
            glyph_at(in[0], in[1], GLYPH_POINT);
            glyph_at(out[0], out[1], GLYPH_POINT);
            bgnline();
            v2f(in);
            v2f(at);
            v2f(out);
            endline();
        }
    }
    // The curve, 8 samples a segment; with an interval, in the key colour over it only.
    const int samples = 8 * (closed ? n : n - 1);
    MP_track_eval ex, ey;
    MP_eval_prepare(shape, "x", &ex);
    MP_eval_prepare(shape, "y", &ey);
    int c = interval ? (begin < end ? COLOUR_CURRENT : COLOUR_KEY) : colour;
    color((Colorindex)c);
    bgnline();
    for (int i = 0; i <= samples; i++) {
        const float u = samples > 0 ? (float)i / (float)samples : 0.0f;
        const float p[2] = {MP_eval_track(&ex, u), MP_eval_track(&ey, u)};
        v2f(p);
        if (interval && (i == 8 * begin || i == 8 * end)) {
            const int next = i == 8 * begin ? COLOUR_KEY : COLOUR_CURRENT;
            if (next != c) {
                endline();
                c = next;
                color((Colorindex)c);
                bgnline();
                v2f(p);
            }
        }
    }
    endline();
}

bool concerned_box(const MP_path *key, float box[4])
{
    if (!key || MP_num_points(key) <= 0)
        return false;
    int begin, end;
    concerned_points(key, &begin, &end);
    if (interval_flag && begin == end)
        return false;
    const Tracks t(key);
    box[0] = box[1] = 999999;
    box[2] = box[3] = -999999;
    for (int i = 0; i < MP_num_points(key); i++)
        if (point_concerned(key, i)) {
            box[0] = std::min(box[0], value(key, i, t.x));
            box[2] = std::max(box[2], value(key, i, t.x));
            box[1] = std::min(box[1], value(key, i, t.y));
            box[3] = std::max(box[3], value(key, i, t.y));
        }
    return true;
}

void scale_draw(void)
{
    float b[4];
    if (!concerned_box(mp_get_cur_path(), b))
        return;
    const float mx = (b[0] + b[2]) / 2, my = (b[1] + b[3]) / 2;
    color(COLOUR_KEY);
    setlinestyle(0);
    rect(b[0], b[1], b[2], b[3]);
    font(MARKER_FONT);
    glyph_at(b[0], my, GLYPH_LEFT);
    glyph_at(b[2], my, GLYPH_RIGHT);
    glyph_at(mx, b[1], GLYPH_DOWN);
    glyph_at(mx, b[3], GLYPH_UP);
    for (float x : {b[0], b[2]})
        for (float y : {b[1], b[3]})
            glyph_at(x, y, GLYPH_CORNER);
}

void rotate_draw(void)
{
    if (!rotate_center_valid)
        set_rotate_center();
    if (!rotate_center_valid)
        return;
    color(COLOUR_KEY);
    font(MARKER_FONT);
    glyph_at(rotate_center_x, rotate_center_y, GLYPH_CENTRE);
}
