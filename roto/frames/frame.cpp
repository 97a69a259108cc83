// Frame files: the source frame of a number found by trying the naming patterns in order, with
// viewport cropping and grey images made colour, the background still or sequence fitted to the
// frame's window, and the alternate source prefix.
#include "frames_int.h"

#include "document.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <utility>

// ---- globals
RAS *ras = nullptr;
char *alternate_prefix = nullptr;
const char *raster_filename_format = nullptr;
int force_reread = 0;
HUI *hui_background = nullptr;

MSG_DEFINE(frames_msg, FRAMES_set_message_sink)

// The batch run's blank raster, standing in for a frame until the first one is read.
static RAS *placeholder = nullptr;

const char *const frame_patterns[FRAMES_N_PATTERNS] = {
    "%s%d.rgb",
    "%s%d.r",
    "%s%d.rla",
    "%s%d",
    "%s%04d",
    "%s%04d.rgb",
    "%s%04d.rla",
    "%s%04d.cin",
    "%s%d.sgi",
    "%s%04d.sgi",
    "%s%d.tif",
    "%s%04d.tif",
    "%s%d.cin",
    "%s%d.rgb16",
    "%s%04d.rgb16",
    "%s%d.rgb8",
    "%s%04d.rgb8",
    "%s",
    "%s%d.jpg",
    "%s%04d.jpg",
    // The plates of today's pipelines, after every older name.
    "%s.%04d.exr",
    "%s%04d.exr",
    "%s.%d.exr",
    "%s%d.exr",
    "%s.%04d.dpx",
    "%s%04d.dpx",
    "%s.%d.dpx",
    "%s%d.dpx",
    "%s.%04d.png",
    "%s%04d.png",
    "%s.%d.png",
    "%s%d.png",
};

std::string frames_format(const char *pattern, const char *prefix, int frame)
{
    if (!pattern)
        return std::string();
    if (!prefix)
        prefix = "";
        // The patterns come from the table above (or an output name built from one), never from
        // input; pattern 18 ignores the frame number.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
    int n = std::snprintf(nullptr, 0, pattern, prefix, frame);
    if (n < 0)
        return std::string();
    std::string out((size_t)n + 1, '\0');
    std::snprintf(&out[0], out.size(), pattern, prefix, frame);
#pragma GCC diagnostic pop
    out.resize((size_t)n);
    return out;
}

void frames_reset(void)
{
    RAS_destroy(ras);
    ras = nullptr;
    placeholder = nullptr;
    std::free(alternate_prefix);
    alternate_prefix = nullptr;
    raster_filename_format = nullptr;
    force_reread = 0;
    hui_background = nullptr;
}

void frames_set_placeholder(RAS *p)
{
    if (ras && ras != p)
        RAS_destroy(ras);
    ras = p;
    placeholder = p;
}

// A grey or one-channel image becomes colour: the grey plane copied into red, green and blue,
// the alpha planes removed.
static void grey_to_colour(RAS *r)
{
    if (r->bpp == 2) {
        if (r->plane16[0] || !r->plane16[3])
            return;
        RAS_add_color(r, 3);
        for (int c = 0; c < 3; c++)
            std::memcpy(r->plane16[c], r->plane16[3], (size_t)r->npixels * 2);
    } else {
        if (r->plane8[0] || !r->plane8[3])
            return;
        RAS_add_color(r, 3);
        for (int c = 0; c < 3; c++)
            std::memcpy(r->plane8[c], r->plane8[3], (size_t)r->npixels);
    }
    RAS_destroy_alpha(r);
}

// The first readable file of the patterns `from` .. `to` - 1 for the prefix and number, or "";
// raster_filename_format is left holding its pattern (or the last one tried).
static std::string find_file(int from, int to, const char *prefix, int number)
{
    for (int i = from; i < to; i++) {
        raster_filename_format = frame_patterns[i];
        std::string name = frames_format(frame_patterns[i], prefix, number);
        if (access(name.c_str(), R_OK) == 0)
            return name;
    }
    return std::string();
}

std::string frames_find(int frame)
{
    return find_file(0, FRAMES_N_PATTERNS, ras_prefix ? ras_prefix : "", frame);
}

int ras_read_frame(int frame)
{
    const char *prefix = ras_prefix ? ras_prefix : "";
    const std::string name = frames_find(frame);
    bool have_frame = ras && ras != placeholder;
    if (name.empty()) {
        std::printf("cannot open %s%d\n", prefix, frame);
        std::fflush(stdout);
        return have_frame ? 1 : -1;
    }
    RAS *r;
    if (ani && ani->viewport_set)
        r = RAS_read_sub(name.c_str(), ani->viewport[0], ani->viewport[1], ani->viewport[2],
                         ani->viewport[3]);
    else
        r = RAS_read(name.c_str());
    // A file that exists but does not decode keeps the frame there was, so the program is
    // never left without a frame raster. A plate that decodes only in part (cut short, data that
    // would not decode) is no frame either: rendered, it would pass for the shot.
    if (!r || r->npixels <= 0 || r->incomplete) {
        RAS_destroy(r);
        return frames_fail(have_frame ? 1 : -1, "ERROR: cannot read %s\n", name.c_str());
    }
    grey_to_colour(r);
    RAS_destroy(ras);
    ras = r;
    placeholder = nullptr;
    return 0;
}

// The failure of ras_read_bg: message, warning, bell, and the background becomes Black.
static RAS *bg_fail(const char *bg_name)
{
    std::string msg = std::string("Cannot open ") + (bg_name ? bg_name : "");
    frames_msg("ERROR: %s\n", msg.c_str());
    if (hui)
        HUI_warning_dialog(hui, msg.c_str());
    ringbell();
    if (hui_background)
        HUI_set_int(hui_background, "bg", 4);
    if (preferences)
        MP_constant_write(preferences, "bg_type", 4.0f);
    return nullptr;
}

RAS *ras_read_bg(void)
{
    if (!preferences || !ras)
        return nullptr;
    const char *bg_name = MP_get_constant_name(preferences, 1);
    int bg_type = (int)MP_constant_read(preferences, "bg_type");
    RAS *bg = nullptr;
    if (bg_type == 0) {
        if (bg_name)
            bg = RAS_read(bg_name);
    } else {
        int first = ani ? ani->minframe : 0;
        int step = ani && ani->step != 0 ? ani->step : 1;
        int k = (mp_current_frame() - first) / step;
        int b = (int)MP_constant_read(preferences, "bg_min") +
                (int)MP_constant_read(preferences, "bg_step") * k;
        // The documented twelve first, then the plate formats of today.
        std::string name = find_file(0, FRAMES_N_BG_PATTERNS, bg_name, b);
        if (name.empty())
            name = find_file(FRAMES_N_OLD_PATTERNS, FRAMES_N_PATTERNS, bg_name, b);
        if (!name.empty())
            bg = RAS_read(name.c_str());
    }
    if (!bg || bg->npixels <= 0) {
        RAS_destroy(bg);
        return bg_fail(bg_name);
    }
    if (bg->bpp == 2)
        RAS_16to8(bg);
    const RAS_window &w = ras->window, &v = bg->window;
    if (w.left != v.left || w.right != v.right || w.bottom != v.bottom || w.top != v.top) {
        RAS *fit = RAS_new4L(w.left, w.bottom, w.right, w.top, 3, 0);
        RAS_subimg(fit, bg, w.left, w.bottom, w.right, w.top);
        RAS_destroy(bg);
        bg = fit;
    }
    return bg;
}

void ras_swap_alternate(void)
{
    if (!alternate_prefix)
        return;
    std::swap(ras_prefix, alternate_prefix);
    force_reread = 1;
}
