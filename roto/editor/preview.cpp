// Preview playback: to judge the motion of the paths, every frame of a range is drawn once into
// the image window (the outlines, or the mattes filled and blurred), with its number in the
// corner; the window is read back and kept as one-bit dithered tiles, the glyphs a raster font
// of the frame would have. Playing draws those tiles again at a chosen rate, looped, far faster
// than the frames could be rendered; stepping and the slider show single frames. The dialog
// "Roto preview" drives it and is the modal dialog window while it is open.
//
// The tiles are kept here rather than defined as fonts of the graphics layer: drawn glyph by
// glyph, a 2048 x 1556 frame takes the graphics layer longer than a sixtieth of a second, while
// expanded into packed pixels and written with one lrectwrite it takes a fraction of that. Kept
// here, a preview is limited neither by font numbers nor by the 255 glyph codes of a font.
//
//   1. state          the playback globals and the frame table
//   2. tiles          dithering, a captured window as a font, a font drawn back
//   3. one frame      wireframe or solid drawing, the frame number, the capture
//   4. operations     generate, play, stop, step, slider
//   5. the dialog     opening, the fps ladder, the callbacks
#include "editor.h"

#include "document.h"
#include "fonts.h"
#include "frames.h"
#include "panels.h"
#include "render.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

// ---- 1. state

int pb_min = 0, pb_max = 0, pb_step = 1, pb_n_frame = 0, pb_width = 0, pb_height = 0;
int pb_generated = 0, pb_generating = 0, pb_playing = 0;
std::vector<RF_record> rf_table;
void (*preview_frame_hook)(int frame) = nullptr;

namespace
{

enum {
    SAMPLES_PER_SEGMENT = 12,
    PREVIEW_DASHED = 3,    // line style of interior outlines
    PACE_TIMER = TIMER2,   // one event per clock tick while playing
    REFRESH_HZ = 72,       // the display rate the speeds assume
    TEXT_FONT = 10,        // the toolkit's Helvetica 11
    PREVIEW_PANEL_W = 274, // the dialog's size
    PREVIEW_PANEL_H = 194,
};

// The thresholds of the 4 x 4 ordered dither, indexed 4 x (x mod 4) + (y mod 4).
const uint16_t dither_pattern[16] = {
    4096 * 0 + 2048,  4096 * 8 + 2048,  4096 * 3 + 2048,  4096 * 11 + 2048,
    4096 * 12 + 2048, 4096 * 4 + 2048,  4096 * 14 + 2048, 4096 * 7 + 2048,
    4096 * 2 + 2048,  4096 * 10 + 2048, 4096 * 1 + 2048,  4096 * 9 + 2048,
    4096 * 15 + 2048, 4096 * 6 + 2048,  4096 * 13 + 2048, 4096 * 5 + 2048};

// A frame of one-bit rows expanded to packed pixels, kept from frame to frame.
std::vector<uint32_t> expanded;

// The memory a preview may take: half of the machine's.
double memory_budget(void)
{
    const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
    return pages > 0 && size > 0 ? (double)pages * (double)size / 2 : 1e9;
}

// The bytes the tiles of a w x h frame take.
double frame_bytes(int w, int h)
{
    const int columns = (w + PREVIEW_TILE - 1) / PREVIEW_TILE;
    return 2.0 * h * ((w + 15) / 16 + columns);
}

} // namespace

void preview_reset(void)
{
    rf_table.clear();
    expanded.clear();
    pb_min = pb_max = pb_n_frame = pb_width = pb_height = 0;
    pb_step = 1;
    pb_generated = pb_generating = pb_playing = 0;
}

// A preview belongs to the document it was made from: a new document starts without one. The
// frame numbers on preview frames are written in the toolkit's font 10, which is made sure of
// here should no panel have defined it yet.
void define_preview_font(void)
{
    rf_table.clear();
    pb_generated = 0;
    if (hui_preview)
        HUI_set_inactive(hui_preview, "play");
    if (!HUI_font_defined)
        defrasterfont(TEXT_FONT, 14, 256, FONTCHAR_Helvetica_11, NRASTER_Helvetica_11,
                      RASTER_Helvetica_11);
}

// ---- 2. tiles

void rasfont_fill(const uint32_t *pixels, int stride, int x0, int y0, int w, int h,
                  std::vector<uint16_t> &bits)
{
    const int words = (w + 15) / 16;
    for (int y = 0; y < h; y++) {
        const uint32_t *row = pixels + (size_t)(y0 + y) * (size_t)stride + x0;
        const size_t at = bits.size();
        bits.resize(at + (size_t)words, 0);
        for (int x = 0; x < w; x++) {
            const unsigned green = (row[x] >> 8) & 0xFF;
            if ((green << 8) > dither_pattern[4 * (x % 4) + (y % 4)])
                bits[at + (size_t)(x / 16)] |= (uint16_t)(0x8000u >> (x % 16));
        }
    }
}

int rasfont_image(int record, const uint32_t *pixels, int w, int h)
{
    if (record < 0 || w < 1 || h < 1) {
        std::fprintf(stderr, "ERROR: cannot keep preview frame %d of %d x %d pixels\n", record, w,
                     h);
        return -1;
    }
    if ((size_t)record >= rf_table.size())
        rf_table.resize((size_t)record + 1);
    RF_record &rec = rf_table[(size_t)record];
    rec.columns = (w + PREVIEW_TILE - 1) / PREVIEW_TILE;
    rec.rows = (h + PREVIEW_TILE - 1) / PREVIEW_TILE;
    rec.width = w;
    rec.height = h;
    rec.tiles.assign((size_t)(rec.columns * rec.rows), Fontchar{});
    rec.bits.clear();
    rec.bits.reserve((size_t)(frame_bytes(w, h) / 2));
    for (int r = 0; r < rec.rows; r++)
        for (int c = 0; c < rec.columns; c++) {
            Fontchar &g = rec.tiles[(size_t)(r * rec.columns + c)];
            g.offset = (uint32_t)rec.bits.size();
            g.w = (uint16_t)std::min((int)PREVIEW_TILE, w - PREVIEW_TILE * c);
            g.h = (uint16_t)std::min((int)PREVIEW_TILE, h - PREVIEW_TILE * r);
            g.width = PREVIEW_TILE;
            rasfont_fill(pixels, w, PREVIEW_TILE * c, PREVIEW_TILE * r, g.w, g.h, rec.bits);
        }
    return 0;
}

void rasfont_display(int record)
{
    if (record < 0 || (size_t)record >= rf_table.size() || rf_table[(size_t)record].width < 1)
        return;
    const RF_record &rec = rf_table[(size_t)record];
    // Eight pixels of one byte of bits, the first bit leftmost.
    static const auto byte_pixels = [] {
        std::array<std::array<uint32_t, 8>, 256> t{};
        for (int b = 0; b < 256; b++)
            for (int k = 0; k < 8; k++)
                t[(size_t)b][(size_t)k] = (b >> (7 - k)) & 1 ? 0xffffffu : 0u;
        return t;
    }();
    const size_t w = (size_t)rec.width;
    expanded.resize(w * (size_t)rec.height);
    for (const Fontchar &g : rec.tiles) {
        const size_t k = (size_t)(&g - rec.tiles.data());
        const size_t x0 = k % (size_t)rec.columns * PREVIEW_TILE;
        const size_t y0 = k / (size_t)rec.columns * PREVIEW_TILE;
        const int words = (g.w + 15) / 16;
        const uint16_t *bits = rec.bits.data() + g.offset;
        for (int y = 0; y < g.h; y++, bits += words) {
            uint32_t *out = &expanded[(y0 + (size_t)y) * w + x0];
            int x = 0;
            for (int i = 0; i < words; i++)
                for (int half = 0; half < 2; half++) {
                    const uint32_t *px = byte_pixels[half ? bits[i] & 0xff : bits[i] >> 8].data();
                    const int n = std::min(8, g.w - x);
                    std::copy(px, px + n, out + x);
                    x += n;
                    if (x >= g.w)
                        break;
                }
        }
    }
    lrectwrite(0, 0, (Screencoord)(rec.width - 1), (Screencoord)(rec.height - 1), expanded.data());
}

// ---- 3. one frame

namespace
{

using Sample = std::array<float, 2>;

// The outline of a shape at 12 samples per segment, parameters i / samples for i = 0 .. samples;
// an open shape has one segment fewer. None for a shape of fewer than 2 points.
std::vector<Sample> outline_samples(const MP_path *shape)
{
    std::vector<Sample> pts;
    const int n = MP_num_points(shape);
    if (n < 2)
        return pts;
    const int samples = SAMPLES_PER_SEGMENT * (MP_closed_read(shape) ? n : n - 1);
    MP_track_eval ex, ey;
    MP_eval_prepare(shape, "x", &ex);
    MP_eval_prepare(shape, "y", &ey);
    pts.reserve((size_t)samples + 1);
    for (int i = 0; i <= samples; i++) {
        const float u = (float)i / (float)samples;
        pts.push_back(Sample{MP_eval_track(&ex, u), MP_eval_track(&ey, u)});
    }
    return pts;
}

// A path's shape at frame f: its key there, or the blend of its keys ("tmp", destroyed with the
// holder).
struct Shape {
    MP_path *path = nullptr;
    bool owned = false;
    Shape(const std::string &name, int f)
    {
        path = MP_path_find(head, (name + "." + std::to_string(f)).c_str());
        if (!path) {
            path = mp_interp_path(name.c_str(), (float)f);
            owned = path && std::strcmp(MP_path_name(path), "tmp") == 0;
        }
    }
    ~Shape()
    {
        if (owned)
            MP_path_destroy(path);
    }
    Shape(const Shape &) = delete;
    Shape &operator=(const Shape &) = delete;
};

// The paths of the list that are valid at f, in list order.
std::vector<std::string> valid_paths(int f)
{
    std::vector<std::string> out;
    for (const std::string &name : doc_path_list())
        if (!name.empty() && mp_is_valid(name.c_str(), f) == DOC_VALID)
            out.push_back(name);
    return out;
}

// The image window's whole area in window pixels, one unit a pixel.
void window_pixels(int w, int h)
{
    viewport(0, (Screencoord)(w - 1), 0, (Screencoord)(h - 1));
    ortho2(-0.5f, (float)w - 0.5f, -0.5f, (float)h - 0.5f);
}

void clear_black(void)
{
    RGBcolor(0, 0, 0);
    clear();
}

void clear_overlay(void)
{
    drawmode(OVERDRAW);
    color(0);
    clear();
    drawmode(NORMALDRAW);
}

// What one generation keeps from frame to frame: the capture and the matte buffers.
struct Generation {
    int w, h;
    std::vector<uint32_t> capture;
    // Solid previews: the frame matte and the raster it is shown through, over the frame
    // raster's box.
    std::vector<uint8_t> M;
    RAS *shown = nullptr;

    Generation(int w_, int h_) : w(w_), h(h_), capture((size_t)w_ * (size_t)h_) {}
    ~Generation() { RAS_destroy(shown); }
    Generation(const Generation &) = delete;
    Generation &operator=(const Generation &) = delete;

    bool solid_ready(void)
    {
        if (shown)
            return true;
        if (!ras)
            return false;
        M.assign((size_t)ras->npixels, 0);
        shown = RAS_new4L(ras->window.left, ras->window.bottom, ras->window.right, ras->window.top,
                          3, 0);
        return shown != nullptr;
    }
};

void draw_wireframe(int f)
{
    VIEW2_setup_lines(view);
    RGBcolor(255, 255, 255);
    for (const std::string &name : valid_paths(f)) {
        const Shape s(name, f);
        if (!s.path)
            continue;
        const std::vector<Sample> pts = outline_samples(s.path);
        if (pts.empty())
            continue;
        setlinestyle(mp_interior(name.c_str()) ? PREVIEW_DASHED : 0);
        bgnclosedline();
        for (const Sample &p : pts)
            v2f(p.data());
        endclosedline();
    }
    setlinestyle(0);
}

// The frame matte of f, as the renderer makes it for a generated frame (the paths valid at f,
// hold-outs cut out), shown as a grey picture over black. There is no motion blur in a preview.
void draw_solid(Generation &g, int f)
{
    if (!g.solid_ready())
        return;
    const std::vector<std::string> paths = doc_path_list();
    ROTO_frame fr;
    fr.frame = f;
    fr.window = g.shown->window;
    fr.paths = &paths;
    fr.motion_blur = false;
    if (!roto_render_matte(roto_program_renderer(), &roto_doc, fr, g.M.data()))
        std::fill(g.M.begin(), g.M.end(), (uint8_t)0);
    for (int c = 0; c < 3; c++)
        std::memcpy(g.shown->plane8[c], g.M.data(), g.M.size());
    VIEW2_ras_display(view, g.shown);
}

// Frame f drawn into the image window and kept as preview frame `record`.
void make_frame(Generation &g, int record, int f, int solid)
{
    winset(view->win);
    clear_overlay();
    window_pixels(g.w, g.h);
    clear_black();
    if (solid)
        draw_solid(g, f);
    else
        draw_wireframe(f);
    window_pixels(g.w, g.h);
    RGBcolor(255, 255, 255);
    char number[16];
    std::snprintf(number, sizeof number, "%d", f);
    font(TEXT_FONT);
    cmov2i(2, 2);
    charstr(number);
    lrectread(0, 0, (Screencoord)(g.w - 1), (Screencoord)(g.h - 1), g.capture.data());
    rasfont_image(record, g.capture.data(), g.w, g.h);
}

// ---- 4. operations

void set_frame_fields(int f)
{
    HUI_set_int(hui_preview, "frame", f);
    const double span = (double)pb_max - pb_min;
    HUI_set_float(hui_preview, "Frame slider",
                  span > 0 ? (float)(((double)f - pb_min) / span) : 0.0f);
}

bool can_show(void)
{
    return pb_generated && !pb_playing && !pb_generating && view && view->win >= 1 && hui_preview;
}

// One event of the queue, waiting for it: a tick of the playback's pace, or input dispatched as
// the event loop does (the backup timer included). True for a tick.
bool next_event_is_tick(void)
{
    Int16 value = 0;
    const Int32 device = qread(&value);
    if (device == PACE_TIMER)
        return true;
    if (device == TIMER0 && value != 0)
        write_backup();
    QMGR_event(qmgr, (Int16)device, value);
    return false;
}

// The input that arrived meanwhile, served so the dialog stays usable; ticks are counted.
long serve_pending(void)
{
    long ticks = 0;
    while (qtest())
        ticks += next_event_is_tick();
    return ticks;
}

int preference(const char *name, float fallback)
{
    return preferences ? (int)doc_const_or(preferences, name, fallback) : (int)fallback;
}

// A setting of the dialog kept in the preferences record (a record made before the setting
// existed gets it). Not an unsaved change of the document.
void store_preference(const char *name, int value)
{
    if (!preferences)
        return;
    if (MP_get_constant_index(preferences, name) < 0) {
        const char *names[1] = {name};
        MP_constant_add(preferences, 1, names);
    }
    MP_constant_write(preferences, name, (float)value);
}

void refuse(const char *why)
{
    ringbell();
    HUI_warning_dialog(hui_preview, why);
}

} // namespace

void preview_show_frame(int f)
{
    if (!view || view->win < 1 || pb_step < 1)
        return;
    const long long k = ((long long)f - pb_min) / pb_step;
    winset(view->win);
    clear_overlay();
    window_pixels(view->win_width, view->win_height);
    rectzoom(1, 1);
    // The frame covers its own pixels: only a window grown since needs clearing around it.
    const bool kept = k >= 0 && (size_t)k < rf_table.size();
    if (!kept || view->win_width > rf_table[(size_t)k].width ||
        view->win_height > rf_table[(size_t)k].height)
        clear_black();
    if (kept)
        rasfont_display((int)k);
    swapbuffers();
}

void preview_generate(void)
{
    if (!hui_preview || pb_generating || pb_playing)
        return ringbell();
    if (!view || view->win < 1)
        return refuse("There is no image window to preview in");
    const int lo = HUI_get_int(hui_preview, "min"), hi = HUI_get_int(hui_preview, "max");
    const int step = HUI_get_int(hui_preview, "step");
    if (step < 1 || hi < lo)
        return refuse("The preview needs a step of at least 1 and max not below min");
    const long long n = ((long long)hi - lo) / step + 1;
    winset(view->win);
    Int32 w = 0, h = 0;
    getsize(&w, &h);
    if (n > INT_MAX || (double)n * frame_bytes(w, h) > memory_budget()) {
        char why[128];
        std::snprintf(why, sizeof why,
                      "A preview of %lld frames of %d x %d pixels needs more memory", n, (int)w,
                      (int)h);
        return refuse(why);
    }
    const int solid = HUI_get_int(hui_preview, "render_flag") != 1;

    pb_min = lo;
    pb_max = hi;
    pb_step = step;
    pb_n_frame = (int)n;
    pb_width = w;
    pb_height = h;
    pb_generated = 0;
    pb_generating = 1;
    HUI_set_active(hui_preview, "stop");
    HUI_set_inactive(hui_preview, "close");
    HUI_set_inactive(hui_preview, "play");
    deflinestyle(PREVIEW_DASHED, 0x7777);
    // The image window in front to watch the frames being made, the dialog still above it.
    winset(view->win);
    winpop();
    winset(hui_preview->win);
    winpop();
    {
        Generation g(w, h);
        for (int i = 0; i < pb_n_frame; i++) {
            const int f = (int)(pb_min + (long long)i * pb_step);
            set_frame_fields(f);
            serve_pending();
            if (!pb_generating) {
                // Stopped: the preview ends with the frame before this one.
                pb_max = i > 0 ? f - pb_step : pb_min;
                pb_n_frame = i;
                set_frame_fields(std::max(pb_min, pb_max));
                break;
            }
            make_frame(g, i, f, solid);
            if (preview_frame_hook)
                preview_frame_hook(f);
        }
    }
    rf_table.resize((size_t)pb_n_frame);
    pb_generating = 0;
    pb_generated = pb_n_frame > 0;
    HUI_set_inactive(hui_preview, "stop");
    HUI_set_active(hui_preview, "close");
    if (pb_generated)
        HUI_set_active(hui_preview, "play");
}

int preview_swap_interval(int fps)
{
    if (fps < 1)
        return REFRESH_HZ;
    return std::max(1, REFRESH_HZ / fps);
}

void preview_play(void)
{
    if (!can_show())
        return ringbell();
    HUI_set_active(hui_preview, "stop");
    HUI_set_inactive(hui_preview, "close");
    set_frame_fields(pb_min);
    winset(view->win);
    doublebuffer();
    gconfig();
    rectzoom(1, 1);
    // Our graphics layer shows a frame at once on swapbuffers, without waiting for the display's
    // refresh: the swap interval is set as the speed asks, and the pace is kept by counting the
    // ticks of a timer, each frame due `interval` refreshes of 72 Hz after the one before.
    const int hz = getgdesc(GD_TIMERHZ) > 0 ? getgdesc(GD_TIMERHZ) : 60;
    int interval = preview_swap_interval(HUI_get_int(hui_preview, "fps"));
    swapinterval((Int16)interval);
    const bool timer_was_queued = isqueued(PACE_TIMER) != 0;
    qdevice(PACE_TIMER);
    noise(PACE_TIMER, 1);
    pb_playing = 1;
    long ticks = 0, base_ticks = 0, shown = 0, base_shown = 0;
    int last = pb_min;
    for (int k = 0;; k = (k + 1) % pb_n_frame) {
        ticks += serve_pending();
        if (!pb_playing)
            break;
        const int wanted = preview_swap_interval(HUI_get_int(hui_preview, "fps"));
        if (wanted != interval) {
            interval = wanted;
            swapinterval((Int16)interval);
            base_ticks = ticks;
            base_shown = shown;
        }
        last = (int)(pb_min + (long long)k * pb_step);
        preview_show_frame(last);
        shown++;
        if (preview_frame_hook)
            preview_frame_hook(last);
        const long due = base_ticks + (shown - base_shown) * interval * hz / REFRESH_HZ;
        while (pb_playing && ticks < due)
            ticks += next_event_is_tick();
        if (!pb_playing)
            break;
    }
    if (!timer_was_queued)
        unqdevice(PACE_TIMER);
    // The interval back to every refresh (the graphics layer refuses 0).
    swapinterval(1);
    winset(view->win);
    singlebuffer();
    gconfig();
    set_frame_fields(last);
    preview_show_frame(last);
}

void preview_stop(void)
{
    pb_playing = 0;
    pb_generating = 0;
    if (!hui_preview)
        return;
    HUI_set_inactive(hui_preview, "stop");
    HUI_set_active(hui_preview, "close");
}

namespace
{

// Moves the preview's frame by `dir` steps within its range and shows it.
void step_frame(int dir)
{
    if (!can_show())
        return;
    const long long f = HUI_get_int(hui_preview, "frame") + (long long)dir * pb_step;
    if (f < pb_min || f > pb_max)
        return;
    set_frame_fields((int)f);
    preview_show_frame((int)f);
}

} // namespace

void preview_down_frame(void)
{
    step_frame(-1);
}

void preview_up_frame(void)
{
    step_frame(1);
}

void preview_slider(void)
{
    if (!can_show())
        return;
    const float at = HUI_get_float(hui_preview, "Frame slider");
    long long f = pb_min + (long long)pb_step * (long long)std::trunc(at * (float)pb_n_frame);
    f = std::max((long long)pb_min, std::min((long long)pb_max, f));
    if (f == HUI_get_int(hui_preview, "frame"))
        return;
    HUI_set_int(hui_preview, "frame", (int)f);
    preview_show_frame((int)f);
}

// ---- 5. the dialog

int preview_fps_step(int fps, int dir)
{
    static const int ladder[] = {1, 2, 3, 4, 6, 8, 12, 18, 24, 36, 72};
    const int n = (int)(sizeof ladder / sizeof ladder[0]);
    for (int i = 0; i < n; i++)
        if (ladder[i] == fps)
            return ladder[std::max(0, std::min(n - 1, i + dir))];
    return fps;
}

namespace
{

void fps_step(int dir)
{
    const int fps = preview_fps_step(HUI_get_int(hui_preview, "fps"), dir);
    HUI_set_int(hui_preview, "fps", fps);
    store_preference("preview_speed", fps);
}

// The image window's picture was replaced by the preview: it is drawn from scratch again.
void close_preview(void)
{
    if (pb_playing || pb_generating)
        return;
    image_window_reset();
    HUI_close(hui_preview);
    QMGR_dialog_win(qmgr, 0);
    if (view)
        view_redraw(view);
}

struct Action {
    const char *name;
    HUI_callback cb;
};
const Action preview_actions[] = {
    {"generate",
     [](HUI_widget *, void *) {
         store_preference("preview_type", HUI_get_int(hui_preview, "render_flag"));
         preview_generate();
     }},
    {"play", [](HUI_widget *, void *) { preview_play(); }},
    {"stop", [](HUI_widget *, void *) { preview_stop(); }},
    {"fps_up", [](HUI_widget *, void *) { fps_step(1); }},
    {"fps_down", [](HUI_widget *, void *) { fps_step(-1); }},
    {"Down frame", [](HUI_widget *, void *) { preview_down_frame(); }},
    {"Up frame", [](HUI_widget *, void *) { preview_up_frame(); }},
    {"Frame slider", [](HUI_widget *, void *) { preview_slider(); }},
    {"close", [](HUI_widget *, void *) { close_preview(); }},
};

} // namespace

void preview_callback(HUI_widget *, void *)
{
    if (!hui_preview) {
        // Unless it was put elsewhere before, the dialog opens under the main panel, clear of the
        // image window whose frames it shows.
        if (hui && !HUI_get_window_position("Roto preview", nullptr, nullptr, nullptr, nullptr)) {
            const int y0 = std::max(0, hui->origin_y - 31 - PREVIEW_PANEL_H);
            HUI_set_window_position("Roto preview", hui->origin_x, y0,
                                    hui->origin_x + PREVIEW_PANEL_W - 1, y0 + PREVIEW_PANEL_H - 1);
        }
        hui_preview = HUI_new(qmgr, hui_preview_description, "Roto preview");
        if (!hui_preview)
            return;
        for (const Action &a : preview_actions)
            HUI_set_callback(hui_preview, a.name, a.cb, nullptr);
        const int first = ani ? ani->minframe : 0;
        HUI_set_int(hui_preview, "min", first);
        HUI_set_int(hui_preview, "max", ani ? ani->maxframe : 0);
        HUI_set_int(hui_preview, "step", ani ? ani->step : 1);
        // A speed below 1 (a damaged or hand-made document) would never play: the default.
        const int fps = preference("preview_speed", 24);
        HUI_set_int(hui_preview, "fps", fps >= 1 ? fps : 24);
        HUI_set_int(hui_preview, "render_flag", preference("preview_type", 1));
        HUI_set_int(hui_preview, "frame", first);
        HUI_set_inactive(hui_preview, "play");
        HUI_set_inactive(hui_preview, "stop");
    } else if (hui_preview->win < 1) {
        HUI_reopen(hui_preview);
    }
    QMGR_dialog_win(qmgr, hui_preview->win);
}
