// Frame files: the source frame of a number found by trying the naming patterns in order, with
// viewport cropping and grey images made colour, the background still or sequence fitted to the
// frame's window, and the alternate source prefix.
#include "frames_int.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <utility>

// ---- globals
RAS *ras = nullptr;
char *alternate_prefix = nullptr;
int force_reread = 0;
void (*frames_background_failed)(const char *message) = nullptr;

// The program's source; its prefix and viewport follow ras_prefix and `ani`.
static ROTO_source program_source;
const char *&raster_filename_format = program_source.pattern;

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
    program_source = ROTO_source{};
    force_reread = 0;
    frames_background_failed = nullptr;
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
// *pattern is left holding its pattern (or the last one tried).
static std::string find_file(int from, int to, const char *prefix, int number, const char **pattern)
{
    for (int i = from; i < to; i++) {
        *pattern = frame_patterns[i];
        std::string name = frames_format(frame_patterns[i], prefix, number);
        if (access(name.c_str(), R_OK) == 0)
            return name;
    }
    return std::string();
}

std::string frames_find(ROTO_source *src, int frame)
{
    return find_file(0, FRAMES_N_PATTERNS, src->prefix.c_str(), frame, &src->pattern);
}

int frames_read(ROTO_source *src, int frame, RAS **out, std::string *found)
{
    *out = nullptr;
    const std::string name = frames_find(src, frame);
    if (found)
        *found = name;
    if (name.empty()) {
        std::printf("cannot open %s%d\n", src->prefix.c_str(), frame);
        std::fflush(stdout);
        return 1;
    }
    const int *v = src->viewport;
    RAS *r = src->viewport_set ? RAS_read_sub(name.c_str(), v[0], v[1], v[2], v[3])
                               : RAS_read(name.c_str());
    // A plate that decodes only in part (cut short, data that would not decode) is no frame
    // either: rendered, it would pass for the shot.
    if (!r || r->npixels <= 0 || r->incomplete) {
        RAS_destroy(r);
        return frames_fail(1, "ERROR: cannot read %s\n", name.c_str());
    }
    grey_to_colour(r);
    *out = r;
    return 0;
}

ROTO_source *frames_program_source(void)
{
    program_source.prefix = ras_prefix ? ras_prefix : "";
    program_source.viewport_set = ani && ani->viewport_set;
    for (int k = 0; k < 4; k++)
        program_source.viewport[k] = program_source.viewport_set ? ani->viewport[k] : 0;
    return &program_source;
}

std::string frames_find(int frame)
{
    return frames_find(frames_program_source(), frame);
}

int ras_read_frame(int frame)
{
    RAS *r = nullptr;
    const bool have_frame = ras && ras != placeholder;
    // A file that is missing or does not decode keeps the frame there was, so the program is
    // never left without a frame raster.
    if (frames_read(frames_program_source(), frame, &r) != 0)
        return have_frame ? 1 : -1;
    RAS_destroy(ras);
    ras = r;
    placeholder = nullptr;
    return 0;
}

// The failure of frames_read_background: the message, the background becomes Black, and the
// editor is told (it warns and switches its dialog).
static RAS *bg_fail(ROTO_doc *doc, const char *bg_name, bool *failed)
{
    std::string msg = std::string("Cannot open ") + (bg_name ? bg_name : "");
    frames_msg("ERROR: %s\n", msg.c_str());
    if (doc->prefs)
        MP_constant_write(doc->prefs, "bg_type", 4.0f);
    if (failed)
        *failed = true;
    if (doc == &roto_doc && frames_background_failed)
        frames_background_failed(msg.c_str());
    return nullptr;
}

RAS *frames_read_background(ROTO_doc *doc, int frame, const RAS_window &w, bool *failed)
{
    if (failed)
        *failed = false;
    if (!doc || !doc->prefs)
        return nullptr;
    const char *bg_name = MP_get_constant_name(doc->prefs, 1);
    int bg_type = (int)MP_constant_read(doc->prefs, "bg_type");
    RAS *bg = nullptr;
    if (bg_type == 0) {
        if (bg_name)
            bg = RAS_read(bg_name);
    } else {
        const ANI *a = doc->ani;
        int first = a ? a->minframe : 0;
        int step = a && a->step != 0 ? a->step : 1;
        int k = (frame - first) / step;
        int b = (int)MP_constant_read(doc->prefs, "bg_min") +
                (int)MP_constant_read(doc->prefs, "bg_step") * k;
        // The documented twelve first, then the plate formats of today. The program's source
        // takes the pattern found, as the output names of a background composite follow it.
        const char *pattern = nullptr;
        std::string name = find_file(0, FRAMES_N_BG_PATTERNS, bg_name, b, &pattern);
        if (name.empty())
            name = find_file(FRAMES_N_OLD_PATTERNS, FRAMES_N_PATTERNS, bg_name, b, &pattern);
        if (doc == &roto_doc)
            program_source.pattern = pattern;
        if (!name.empty())
            bg = RAS_read(name.c_str());
    }
    if (!bg || bg->npixels <= 0) {
        RAS_destroy(bg);
        return bg_fail(doc, bg_name, failed);
    }
    if (bg->bpp == 2)
        RAS_16to8(bg);
    const RAS_window &v = bg->window;
    if (w.left != v.left || w.right != v.right || w.bottom != v.bottom || w.top != v.top) {
        RAS *fit = RAS_new4L(w.left, w.bottom, w.right, w.top, 3, 0);
        RAS_subimg(fit, bg, w.left, w.bottom, w.right, w.top);
        RAS_destroy(bg);
        bg = fit;
    }
    return bg;
}

RAS *ras_read_bg(void)
{
    if (!preferences || !ras)
        return nullptr;
    return frames_read_background(&roto_doc, mp_current_frame(), ras->window);
}

void ras_swap_alternate(void)
{
    if (!alternate_prefix)
        return;
    std::swap(ras_prefix, alternate_prefix);
    force_reread = 1;
}
