// Batch generation: the batch panel and the frame loop of `roto -batch`, the naming of output
// files by the source's naming pattern, and which planes of a frame are written in which format.
#include "batch.h"

#include "document.h"
#include "frames.h"
#include "panels.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int generating = 0;
int batch_flag = 0;
int cineon_flag = 0;
int tiff_flag = 0;

void gen_msg(const char *fmt, ...) MSG_PRINTF;
#define gen_fail(neutral, ...) (gen_msg(__VA_ARGS__), (neutral))
MSG_DEFINE(gen_msg, GEN_set_message_sink)

void gen_reset(void)
{
    generating = batch_flag = cineon_flag = tiff_flag = 0;
}

// Set by the batch panel's "Abort"; the loop stops before its next frame and the program ends.
static int batch_abort = 0;

// ---- output names

// The text after the last full stop of the file name part, with its full stop; "" when none.
static size_t extension_at(const std::string &name)
{
    size_t slash = name.rfind('/');
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string::npos;
    return dot;
}

static void replace_extension(std::string &name, const char *const *from, const char *to)
{
    size_t at = extension_at(name);
    if (at == std::string::npos)
        return;
    std::string ext = name.substr(at);
    for (; *from; from++)
        if (ext == *from) {
            name.replace(at, std::string::npos, to);
            return;
        }
}

std::string gen_output_name(const char *prefix, int frame, int type, int interactive)
{
    if (!interactive && type == GEN_ALPHA_ONLY)
        return frames_format(cineon_flag ? "%s%d.cin" : "%s%d.rgb", prefix, frame);
    std::string name = frames_format(raster_filename_format, prefix, frame);
    if (interactive) {
        static const char *const to_cin[] = {".rgb", ".tif", ".rgb16", ".rgb8", nullptr};
        static const char *const to_tif[] = {".rgb", ".cin", ".rgb16", ".rgb8", nullptr};
        static const char *const to_rgb[] = {".cin", ".tif", nullptr};
        if (cineon_flag)
            replace_extension(name, to_cin, ".cin");
        else if (tiff_flag)
            replace_extension(name, to_tif, ".tif");
        else
            replace_extension(name, to_rgb, ".rgb");
    } else if (!cineon_flag) {
        static const char *const cin[] = {".cin", nullptr};
        replace_extension(name, cin, ".rgb");
    }
    return name;
}

// ---- writing

// 0 when written. A failed write is reported by the writer itself; the run goes on.
static int write_raster(const RAS *r, const std::string &name)
{
    if (cineon_flag)
        return RAS_write_cineon(r, name.c_str());
    if (tiff_flag)
        return RAS_write_tiff(r, name.c_str());
    return RAS_write_runcoded(r, name.c_str());
}

// Writes the composited frame raster (or, for alpha only, its matte through `alpha_out`); 0 when
// the file was written.
static int gen_write_frame(RAS *alpha_out, std::string name, int type)
{
    if (alpha_out) {
        if (ras->bpp == 2) {
            const uint16_t *a = ras->plane16[3];
            for (int i = 0; i < alpha_out->npixels; i++)
                alpha_out->plane8[3][i] = a ? (uint8_t)(a[i] >> 8) : 0;
        } else if (ras->plane8[3]) {
            std::memcpy(alpha_out->plane8[3], ras->plane8[3], (size_t)alpha_out->npixels);
        }
        return write_raster(alpha_out, name);
    }
    size_t at = extension_at(name);
    if (ras->bpp == 2 && at != std::string::npos &&
        name.compare(at, std::string::npos, ".rgb") == 0)
        name += "16";
    if (type == GEN_OVER_BACKGROUND)
        RAS_destroy_alpha(ras);
    return write_raster(ras, name);
}

// ---- the batch panel

static void abort_callback(HUI_widget *, void *)
{
    batch_abort = 1;
}

void init_hui_batch(void)
{
    hui = HUI_new(qmgr, hui_batch_description, "Roto batch mode");
    if (hui)
        HUI_set_callback(hui, "Abort", abort_callback, nullptr);
}

// Serves the input that arrived while a frame was rendered, so the panel stays usable.
static void handle_pending_events(void)
{
    while (qtest()) {
        Int16 val = 0;
        Int32 dev = qread(&val);
        if (qmgr)
            QMGR_event(qmgr, (Int16)dev, val);
    }
}

static void fill_planes(RAS *r, int first, int last, int value8, int value16)
{
    for (int c = first; c <= last; c++) {
        if (r->bpp == 2 && r->plane16[c])
            for (int i = 0; i < r->npixels; i++)
                r->plane16[c][i] = (uint16_t)value16;
        else if (r->bpp != 2 && r->plane8[c])
            std::memset(r->plane8[c], value8, (size_t)r->npixels);
    }
}

int doit_batch(void)
{
    if (!preferences)
        return -1;
    if (!ras) {
        if (!ani || !ani->viewport_set) {
            return gen_fail(-1, "For alpha only batch rendering, need to specify viewport "
                                "with -V x0 y0 x1 y1 argument\n");
        }
        frames_set_placeholder(RAS_new4L(ani->viewport[0], ani->viewport[1], ani->viewport[2],
                                      ani->viewport[3], 0, 1));
    }
    int type = (int)MP_constant_read(preferences, "generate_type");
    long long min = (int)MP_constant_read(preferences, "generate_min");
    long long max = (int)MP_constant_read(preferences, "generate_max");
    long long step = (int)MP_constant_read(preferences, "generate_step");
    // No one can abort a render node's run: a step that never advances would repeat one frame
    // for ever.
    if (step <= 0)
        return gen_fail(-1, "ERROR: generate step %lld is not positive\n", step);
    const char *out_prefix = MP_get_constant_name(preferences, 2);
    RAS *alpha_out = nullptr;
    if (type == GEN_ALPHA_ONLY)
        alpha_out = RAS_new4L(ras->window.left, ras->window.bottom, ras->window.right,
                              ras->window.top, 0, 1);
    batch_abort = 0;
    generating = 1;
    int status = 0;
    int unwritten = 0;
    for (long long c = min; c <= max; c += step) {
        handle_pending_events();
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
        if (type != GEN_ALPHA_ONLY) {
            if (ras_read_frame(frame) < 0) {
                status = -1;
                break;
            }
        } else {
            fill_planes(ras, 0, 5, 255, 65535);
        }
        if (ras->bpp == 2 ? !ras->plane16[3] : !ras->plane8[3]) {
            RAS_add_alpha(ras, 1);
            fill_planes(ras, 3, 3, 255, 65535);
        }
        view_roto();
        if (gen_write_frame(alpha_out, gen_output_name(out_prefix, frame, type, 0), type) != 0)
            unwritten++;
    }
    generating = 0;
    RAS_destroy(alpha_out);
    // The run goes on past a frame that could not be written, but a farm must not take it for
    // a finished range.
    if (unwritten > 0) {
        gen_msg("ERROR: %d frames could not be written\n", unwritten);
        status = -1;
    }
    return status;
}
