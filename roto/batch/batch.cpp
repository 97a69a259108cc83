// Generation: the naming of output files by the source's naming pattern, which planes of a frame
// are written in which format, one run's output and its failures (shared by the batch run and
// the editor's generate dialog), and the batch panel and frame loop of `roto -batch`.
#include "batch.h"

#include "document.h"
#include "frames.h"
#include "hui.h"
#include "panels.h"
#include "qmgr.h"
#include "render.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

int generating = 0;
int batch_flag = 0;
int cineon_flag = 0;
int tiff_flag = 0;
int exr_flag = 0;
int dpx_flag = 0;
int png_flag = 0;

void gen_msg(const char *fmt, ...) MSG_PRINTF;
#define gen_fail(neutral, ...) (gen_msg(__VA_ARGS__), (neutral))
MSG_DEFINE(gen_msg, GEN_set_message_sink)

void gen_reset(void)
{
    generating = batch_flag = cineon_flag = tiff_flag = exr_flag = dpx_flag = png_flag = 0;
}

// Set by the batch panel's "Abort"; the loop stops before its next frame and the program ends.
static int batch_abort = 0;

// ---- output formats and names

namespace
{

// An output format: the switch that chooses it, the extension its files are given, the
// extensions its files may already have, and its writer (0 when written; a failure is reported by
// the writer itself).
struct out_format {
    const int *flag;
    const char *ext;
    const char *const *own;
    int (*write)(const RAS *, const char *);
};

const char *const sgi_names[] = {".rgb", ".rgb16", ".rgb8", ".sgi", ".bw", ".rgba", nullptr};
const char *const tiff_names[] = {".tif", ".tiff", nullptr};
const char *const cineon_names[] = {".cin", nullptr};
const char *const exr_names[] = {".exr", nullptr};
const char *const dpx_names[] = {".dpx", nullptr};
const char *const png_names[] = {".png", nullptr};
// Extensions of the formats only read: no written file keeps them.
const char *const read_only_names[] = {".jpg", ".jpeg", ".rla", ".r", nullptr};

// In order of precedence: the first whose switch is given, else SGI run-length coded.
const out_format formats[] = {
    {&cineon_flag, ".cin", cineon_names, RAS_write_cineon},
    {&tiff_flag, ".tif", tiff_names, RAS_write_tiff},
    {&exr_flag, ".exr", exr_names, RAS_write_exr},
    {&dpx_flag, ".dpx", dpx_names, RAS_write_dpx},
    {&png_flag, ".png", png_names, RAS_write_png},
    {nullptr, ".rgb", sgi_names, RAS_write_runcoded},
};

const out_format &chosen_format(void)
{
    for (const out_format &f : formats)
        if (!f.flag || *f.flag)
            return f;
    return formats[sizeof formats / sizeof formats[0] - 1];
}

bool listed(const char *const *names, const std::string &ext)
{
    for (; *names; names++)
        if (ext == *names)
            return true;
    return false;
}

// The text after the last full stop of the file name part, with its full stop; npos when none.
size_t extension_at(const std::string &name)
{
    size_t slash = name.rfind('/');
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string::npos;
    return dot;
}

} // namespace

std::string gen_output_name(const char *prefix, int frame, int type, int interactive)
{
    const out_format &out = chosen_format();
    if (!interactive && type == GEN_ALPHA_ONLY)
        return frames_format("%s%d", prefix, frame) + out.ext;
    // The source's naming pattern, with the extension naming the format written: an image
    // extension of any other format becomes this format's; other names are kept.
    std::string name = frames_format(raster_filename_format, prefix, frame);
    size_t at = extension_at(name);
    if (at == std::string::npos)
        return name;
    const std::string ext = name.substr(at);
    if (listed(out.own, ext))
        return name;
    bool image = listed(read_only_names, ext);
    for (const out_format &f : formats)
        image = image || listed(f.own, ext);
    if (image)
        name.replace(at, std::string::npos, out.ext);
    return name;
}

// ---- writing

// 0 when written. A failed write is reported by the writer itself; the run goes on.
static int write_raster(const RAS *r, const std::string &name)
{
    return chosen_format().write(r, name.c_str());
}

// A matte alone as it is written: an 8-bit raster of the one alpha plane.
static bool is_matte_alone(const RAS *r)
{
    if (r->bpp != 1 || !r->plane8[3])
        return false;
    for (int c = 0; c < 6; c++)
        if (c != 3 && r->plane8[c])
            return false;
    return true;
}

// The raster written without its alpha planes, which it gets back afterwards (a composite
// raster is kept from frame to frame for its memory).
static int write_without_alpha(RAS *r, const std::string &name)
{
    uint8_t *p8[3];
    uint16_t *p16[3];
    const int16_t mattes = r->num_matte;
    for (int k = 0; k < 3; k++) {
        p8[k] = r->plane8[3 + k];
        p16[k] = r->plane16[3 + k];
        r->plane8[3 + k] = nullptr;
        r->plane16[3 + k] = nullptr;
    }
    r->num_matte = 0;
    const int got = write_raster(r, name);
    for (int k = 0; k < 3; k++) {
        r->plane8[3 + k] = p8[k];
        r->plane16[3 + k] = p16[k];
    }
    r->num_matte = mattes;
    return got;
}

// Writes a frame: the composite `made` (or, for alpha only, its matte, as an 8-bit one-channel
// image through the run's output raster unless it is one already); 0 when the file was written.
static int gen_write_frame(GEN_run *run, std::string name, RAS *made)
{
    if (run->type == GEN_ALPHA_ONLY) {
        if (is_matte_alone(made))
            return write_raster(made, name);
        // Fitted to the frame: a frame of another size must not be read past its end.
        RAS *out = run->alpha_out;
        const RAS_window &w = made->window;
        if (!out || out->window.left != w.left || out->window.right != w.right ||
            out->window.bottom != w.bottom || out->window.top != w.top) {
            RAS_destroy(out);
            out = run->alpha_out = RAS_new4L(w.left, w.bottom, w.right, w.top, 0, 1);
            if (!out)
                return -1;
        }
        if (made->bpp == 2) {
            const uint16_t *a = made->plane16[3];
            for (int i = 0; i < out->npixels; i++)
                out->plane8[3][i] = a ? (uint8_t)(a[i] >> 8) : 0;
        } else if (made->plane8[3]) {
            std::memcpy(out->plane8[3], made->plane8[3], (size_t)out->npixels);
        } else {
            std::memset(out->plane8[3], 0, (size_t)out->npixels);
        }
        return write_raster(out, name);
    }
    size_t at = extension_at(name);
    if (made->bpp == 2 && at != std::string::npos &&
        name.compare(at, std::string::npos, ".rgb") == 0)
        name += "16";
    if (run->type == GEN_OVER_BACKGROUND || (run->interactive && cineon_flag))
        return write_without_alpha(made, name);
    return write_raster(made, name);
}

// True when both names are one existing file.
static bool same_file(const std::string &a, const std::string &b)
{
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

int gen_begin(GEN_run *run, int type, const char *prefix, int interactive)
{
    run->type = type;
    run->interactive = interactive;
    run->prefix = prefix ? prefix : "";
    run->alpha_out = nullptr;
    run->sourceless = run->unwritten = 0;
    if (gen_make_output_folder(run->prefix.c_str()) < 0)
        return -1;
    generating = 1;
    return 0;
}

// The plate of `frame` when `name` is already a file: a matte alone is made without looking for
// plates, but a prefix shared with the plates must not let it write over one. The naming
// pattern of the last lookup is kept, since the run's other names may be made from it.
static std::string plate_in_the_way(const std::string &name, int frame)
{
    struct stat st;
    if (stat(name.c_str(), &st) != 0)
        return std::string();
    const char *pattern = raster_filename_format;
    std::string plate = frames_find(frame);
    raster_filename_format = pattern;
    return plate;
}

int gen_output_frame(GEN_run *run, int frame, const std::string &given_source, RAS *made)
{
    if (!made)
        return 1;
    // Named after the composite: a background sequence's lookup changes the naming pattern.
    const std::string name =
        gen_output_name(run->prefix.c_str(), frame, run->type, run->interactive);
    const std::string source = given_source.empty() && run->type == GEN_ALPHA_ONLY
                                   ? plate_in_the_way(name, frame)
                                   : given_source;
    // A render never overwrites the plates it is made from.
    if (!source.empty() && same_file(name, source))
        return gen_fail(-1, "ERROR: the output %s would overwrite its source frame\n",
                        name.c_str());
    if (gen_write_frame(run, name, made) == 0)
        return 0;
    run->unwritten++;
    return 1;
}

int gen_output_frame(GEN_run *run, int frame, const std::string &source)
{
    return gen_output_frame(run, frame, source, ras);
}

int gen_end(GEN_run *run)
{
    generating = 0;
    RAS_destroy(run->alpha_out);
    run->alpha_out = nullptr;
    // The run goes on past a frame that could not be written or had no plate, but no one may
    // take it for a finished range.
    if (run->sourceless > 0)
        gen_msg("ERROR: %d frames had no readable source\n", run->sourceless);
    if (run->unwritten > 0)
        gen_msg("ERROR: %d frames could not be written\n", run->unwritten);
    return run->sourceless > 0 || run->unwritten > 0 ? -1 : 0;
}

void gen_serve_events(void)
{
    while (qtest()) {
        Int16 val = 0;
        Int32 dev = qread(&val);
        if (qmgr)
            QMGR_event(qmgr, (Int16)dev, val);
    }
}

// ---- the batch panel

static void abort_callback(HUI_widget *, void *)
{
    batch_abort = 1;
}

void init_hui_batch(void)
{
    gen_use_live_panel();
    hui = HUI_new(qmgr, hui_batch_description, "Roto batch mode");
    if (hui)
        HUI_set_callback(hui, "Abort", abort_callback, nullptr);
}

int gen_make_output_folder(const char *prefix)
{
    std::string dir = prefix ? prefix : "";
    size_t slash = dir.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return 0;
    dir.resize(slash);
    struct stat st;
    if (stat(dir.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? 0
                                   : gen_fail(-1,
                                              "ERROR: cannot make the output folder %s: "
                                              "a file of that name is in the way\n",
                                              dir.c_str());
    // Each missing folder on the way, parents first.
    for (size_t at = dir.find('/', 1);; at = dir.find('/', at + 1)) {
        const std::string part = dir.substr(0, at);
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            return gen_fail(-1, "ERROR: cannot make the output folder %s: %s\n", part.c_str(),
                            std::strerror(errno));
        if (at == std::string::npos)
            return 0;
    }
}

// The checks of a batch run before anything is rendered: a viewport with an area that a frame
// raster can hold (the matte alone is made over it); a range that is not empty and advances. -1
// after the reason.
static int batch_prepare(long long min, long long max, long long step)
{
    if (!ani || !ani->viewport_set)
        return gen_fail(-1, "For alpha only batch rendering, need to specify viewport "
                            "with -V x0 y0 x1 y1 argument\n");
    const int *v = ani->viewport;
    if (v[2] < v[0] || v[3] < v[1])
        return gen_fail(-1, "ERROR: the viewport %d %d %d %d has no area\n", v[0], v[1], v[2],
                        v[3]);
    RAS *probe = RAS_new4L(v[0], v[1], v[2], v[3], 0, 1);
    if (!probe)
        return gen_fail(-1, "ERROR: the viewport %d %d %d %d is larger than a frame can be\n", v[0],
                        v[1], v[2], v[3]);
    RAS_destroy(probe);
    // No one can abort a render node's run: a step that never advances would repeat one frame
    // for ever.
    if (step <= 0)
        return gen_fail(-1, "ERROR: generate step %lld is not positive\n", step);
    if (min > max)
        return gen_fail(-1, "ERROR: the frame range %lld to %lld is empty\n", min, max);
    return 0;
}

// What a batch run keeps from frame to frame: the plate as read and what is made of it, each
// reused for its memory.
struct BatchFrames {
    RAS *plate = nullptr;
    RAS *made = nullptr;
    bool any_read = false; // a plate of this run was read
    ~BatchFrames()
    {
        RAS_destroy(plate);
        RAS_destroy(made);
    }
};

// Makes frame `frame`: for a composite its plate read and composited over black or the
// background; for alpha only the matte over the viewport (a matte never depends on the plates,
// so none is looked for). 0 when made into bf.made; 1 when the plate of a composite is missing or
// unreadable (nothing is made); -1 when that is the run's first frame.
static int batch_make_frame(BatchFrames &bf, int frame, int type, std::string *source)
{
    ROTO_frame f;
    f.frame = frame;
    ROTO_apply_args args;
    const RAS *plate = nullptr;
    if (type == GEN_ALPHA_ONLY) {
        const int *v = ani->viewport;
        f.window = RAS_window{(int16_t)v[0], (int16_t)v[2], (int16_t)v[1], (int16_t)v[3]};
        args.mode = ROTO_APPLY_ALPHA;
    } else {
        RAS *read = nullptr;
        if (frames_read(frames_program_source(), frame, &read, source) != 0)
            return bf.any_read ? 1 : -1;
        RAS_destroy(bf.plate);
        bf.plate = read;
        bf.any_read = true;
        plate = read;
        f.window = read->window;
        args.mode = ROTO_APPLY_COMPOSITE;
        // Over black unless asked for the background.
        args.background =
            type != GEN_OVER_BACKGROUND ? ROTO_BG_BLACK : (int)doc_pref(&roto_doc, "bg_type", 0.0f);
        if (args.background == ROTO_BG_STILL || args.background == ROTO_BG_SEQUENCE)
            args.image = frames_read_background(&roto_doc, frame, read->window);
    }
    const std::vector<std::string> paths = doc_path_list();
    f.paths = &paths;
    return roto_render_frame(roto_program_renderer(), &roto_doc, f, plate, args, &bf.made) == 0 ? 0
                                                                                                : 1;
}

int doit_batch(void)
{
    if (!preferences)
        return -1;
    const int type = (int)MP_constant_read(preferences, "generate_type");
    const long long min = (int)MP_constant_read(preferences, "generate_min");
    const long long max = (int)MP_constant_read(preferences, "generate_max");
    const long long step = (int)MP_constant_read(preferences, "generate_step");
    GEN_run run;
    if (batch_prepare(min, max, step) < 0 ||
        gen_begin(&run, type, MP_get_constant_name(preferences, 2), 0) < 0)
        return -1;
    batch_abort = 0;
    int status = 0;
    BatchFrames bf;
    for (long long c = min; c <= max; c += step) {
        gen_serve_events();
        if (batch_abort)
            break;
        int frame = (int)c;
        if (hui) {
            HUI_set_int(hui, "frame", frame);
            HUI_set_float(hui, "Frame slider",
                          max > min ? (float)(c - min) / (float)(max - min) : 1.0f);
            HUI_draw(hui);
        }
        std::printf("Rendering frame %d\n", frame);
        std::fflush(stdout);
        std::string source;
        const int got = batch_make_frame(bf, frame, type, &source);
        if (got != 0) {
            run.sourceless++;
            if (got < 0) {
                status = -1;
                break;
            }
            // No frame made from another frame's plate is written.
            continue;
        }
        if (gen_output_frame(&run, frame, source, bf.made) < 0) {
            status = -1;
            break;
        }
    }
    return gen_end(&run) < 0 ? -1 : status;
}
