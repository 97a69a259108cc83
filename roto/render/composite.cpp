// The composite: the frame raster over a background by the frame matte, the matte as its alpha,
// in bands of rows shared out among the matte threads (for an 8-bit frame, each band as soon as
// its matte is final); the Matte display; alpha only.
#include "render_int.h"

#include "blend_int.h"
#include "document.h"
#include "frames.h"

#include <algorithm>

using namespace roto_render;

namespace
{

// The band worker for this processor, chosen once.
template <typename T> void blend_band(const blend_job<T> &job)
{
#if defined(ROTO_BLEND_AVX2)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) {
        blend_band_avx2(job);
        return;
    }
#endif
    blend_band_generic(job);
}

// The composite over the background by a matte, made ready on the calling thread (the planes
// found) before any band of it is applied on the threads, which are handed these plain buffers
// only. The plate is only read; the output gets the blend and the matte as alpha.
struct Composite {
    const uint8_t *M = nullptr; // the matte, over the whole frame
    bool deep = false;          // 16 bits
    RAS *bg = nullptr;          // the background image (owned), or none
    uint8_t *p8[4] = {};        // the output's planes at its depth
    uint16_t *p16[4] = {};
    const uint8_t *s8[3] = {}; // the plate's colour planes
    const uint16_t *s16[3] = {};
    uint8_t *bg8[3] = {}; // the background's colour planes: none for the flat value
    uint16_t *bg16[3] = {};
    uint8_t value8 = 0; // the flat background
    uint16_t value16 = 0;
};

// The composite of `plate` into `out` by M and the background of `args`, whose image it takes.
Composite composite_begin(const uint8_t *M, const RAS *plate, RAS *out, const ROTO_apply_args &args)
{
    Composite c;
    c.M = M;
    c.deep = plate->bpp == 2;
    int kind = args.background;
    c.bg = args.image;
    if (kind == ROTO_BG_STILL || kind == ROTO_BG_SEQUENCE) {
        if (!c.bg)
            kind = ROTO_BG_BLACK;
        else if (c.deep)
            RAS_8to16(c.bg);
    } else {
        RAS_destroy(c.bg);
        c.bg = nullptr;
    }
    c.value8 = kind == ROTO_BG_WHITE ? 255 : kind == ROTO_BG_GREY ? 128 : 0;
    c.value16 = kind == ROTO_BG_WHITE ? 65535 : kind == ROTO_BG_GREY ? 16384 : 0;
    // A background without colour planes is black (the flat value is 0 for an image).
    const bool colour = c.bg && (c.deep ? c.bg->plane16[0] != nullptr : c.bg->plane8[0] != nullptr);
    for (int k = 0; k < 4; k++) {
        c.p8[k] = c.deep ? nullptr : out->plane8[k];
        c.p16[k] = c.deep ? out->plane16[k] : nullptr;
        if (k < 3) {
            c.s8[k] = c.deep ? nullptr : plate->plane8[k];
            c.s16[k] = c.deep ? plate->plane16[k] : nullptr;
        }
        if (k < 3 && colour) {
            c.bg8[k] = c.deep ? nullptr : c.bg->plane8[k];
            c.bg16[k] = c.deep ? c.bg->plane16[k] : nullptr;
        }
    }
    return c;
}

// The composite of the frame's pixels i0 .. i0 + n - 1: each pixel blended from the background
// towards the image by M, and the output's alpha plane set to M as well unless it already is M.
// Any thread; each pixel depends on its own values only.
template <typename T>
void composite_pixels(const uint8_t *M, T *const planes[4], const T *const src[3], T *const bg[3],
                      T value, int shift, size_t i0, size_t n)
{
    blend_job<T> job;
    for (int k = 0; k < 3; k++) {
        job.rgb[k] = planes[k] && src[k] ? planes[k] + i0 : nullptr;
        job.src[k] = src[k] ? src[k] + i0 : nullptr;
        job.bg[k] = bg[k] ? bg[k] + i0 : nullptr;
    }
    T *alpha = planes[3];
    job.alpha = alpha && (const void *)alpha != (const void *)M ? alpha + i0 : nullptr;
    job.bg_value = value;
    job.M = M + i0;
    job.n = n;
    job.shift = shift;
    blend_band(job);
}

void composite_band(const Composite &c, size_t i0, size_t n)
{
    if (c.deep)
        composite_pixels<uint16_t>(c.M, c.p16, c.s16, c.bg16, c.value16, 8, i0, n);
    else
        composite_pixels<uint8_t>(c.M, c.p8, c.s8, c.bg8, c.value8, 0, i0, n);
}

void composite_end(Composite &c)
{
    RAS_destroy(c.bg);
    c.bg = nullptr;
}

// The matte M (n values) as a 16-bit plane: full (65280) where M is 255.
void matte16(uint16_t *plane, const uint8_t *M, size_t n)
{
    for (size_t i = 0; i < n; i++)
        plane[i] = (uint16_t)(M[i] << 8);
}

bool same_window(const RAS_window &a, const RAS_window &b)
{
    return a.left == b.left && a.right == b.right && a.bottom == b.bottom && a.top == b.top;
}

// *out made to hold the window at depth `bpp` with exactly these planes (kept as it is when it
// already does, so its memory is reused); false without memory.
bool fit_raster(RAS **out, const RAS_window &w, int bpp, int ncolour, int nalpha)
{
    RAS *o = *out;
    if (o && o->bpp == bpp && same_window(o->window, w) && o->num_chan == ncolour &&
        o->num_matte == nalpha) {
        bool planes = true;
        for (int c = 0; c < 6; c++) {
            const bool want = c < 3 ? c < ncolour : c - 3 < nalpha;
            const bool have = bpp == 2 ? o->plane16[c] != nullptr : o->plane8[c] != nullptr;
            planes = planes && want == have;
        }
        if (planes)
            return true;
    }
    RAS_destroy(o);
    *out = bpp == 2 ? RAS_new4Ls(w.left, w.bottom, w.right, w.top, ncolour, nalpha)
                    : RAS_new4L(w.left, w.bottom, w.right, w.top, ncolour, nalpha);
    return *out != nullptr;
}

int colour_planes(const RAS *r)
{
    return (r->bpp == 2 ? r->plane16[0] : (const void *)r->plane8[0]) ? 3 : 0;
}

int alpha_planes(const RAS *r)
{
    const bool first = r->bpp == 2 ? r->plane16[3] != nullptr : r->plane8[3] != nullptr;
    const bool more = r->bpp == 2 ? r->plane16[4] != nullptr : r->plane8[4] != nullptr;
    return more ? 3 : first ? 1 : 0;
}

// The plate's alpha planes 1 and 2 (channels 4 and 5), where it has them, into the output.
void copy_other_alphas(const RAS *plate, RAS *out)
{
    const size_t bytes = (size_t)plate->npixels * (size_t)plate->bpp;
    for (int c = 4; c < 6; c++) {
        const void *from =
            plate->bpp == 2 ? (const void *)plate->plane16[c] : (const void *)plate->plane8[c];
        void *to = out->bpp == 2 ? (void *)out->plane16[c] : (void *)out->plane8[c];
        if (from && to)
            std::memcpy(to, from, bytes);
    }
}

} // namespace

int roto_render_frame(ROTO_renderer *r, const ROTO_doc *doc, const ROTO_frame &f, const RAS *plate,
                      ROTO_apply_args args, RAS **out)
{
    const bool composite = args.mode == ROTO_APPLY_COMPOSITE;
    if (!composite) {
        RAS_destroy(args.image);
        args.image = nullptr;
    }
    if (args.mode == ROTO_APPLY_NONE)
        return 0;
    const Frame fr = frame_of_window(f.window);
    if (!r || !doc || !doc->mp || !out || fr.npixels == 0 ||
        (args.mode != ROTO_APPLY_ALPHA &&
         (!plate || plate->npixels <= 0 || !same_window(plate->window, f.window)))) {
        RAS_destroy(args.image);
        return render_fail(-1, "roto ERROR: nothing to render the matte of frame %d over\n",
                           f.frame);
    }
    const size_t n = fr.npixels;
    if (args.mode == ROTO_APPLY_ALPHA) {
        if (!fit_raster(out, f.window, 1, 0, 1))
            return -1;
        frame_matte_into(r, doc, f, fr, (*out)->plane8[3], nullptr);
        return 0;
    }
    const bool deep = plate->bpp == 2;
    const int ncolour = colour_planes(plate);
    const int nalpha = composite ? std::max(1, alpha_planes(plate)) : alpha_planes(plate);
    if (!fit_raster(out, f.window, plate->bpp, ncolour, nalpha)) {
        RAS_destroy(args.image);
        return -1;
    }
    RAS *o = *out;
    copy_other_alphas(plate, o);

    // Where the matte becomes an 8-bit frame's alpha plane as it is, it is made in that plane: no
    // copy of a plane per frame. The composite of a band then follows as soon as the band's
    // matte is final, on the same threads.
    if (!deep && composite) {
        Composite c = composite_begin(o->plane8[3], plate, o, args);
        const BandFn finish = [&](size_t i0, size_t len) { composite_band(c, i0, len); };
        frame_matte_into(r, doc, f, fr, o->plane8[3], &finish);
        composite_end(c);
        return 0;
    }

    std::vector<uint8_t> &M = renderer_matte_buffer(r);
    M.resize(n);
    frame_matte_into(r, doc, f, fr, M.data(), nullptr);
    if (args.mode == ROTO_APPLY_MATTE) {
        RAS_destroy(args.image);
        for (int c : {0, 1, 2, 3}) {
            if (deep && o->plane16[c])
                matte16(o->plane16[c], M.data(), n);
            else if (!deep && o->plane8[c])
                std::memcpy(o->plane8[c], M.data(), n);
        }
        return 0;
    }
    Composite c = composite_begin(M.data(), plate, o, args);
    finish_all(
        r, [&](size_t i0, size_t len) { composite_band(c, i0, len); }, fr);
    composite_end(c);
    return 0;
}

// ---- the program's session

namespace
{

// What roto_apply_matte makes before it lands in the frame raster, kept for its memory.
RAS *session_out = nullptr;

// The planes of `from` into `to` (the same window and depth): channel c of to gets from's, for
// every channel `from` has; `to` gains the planes it lacks.
void planes_into(RAS *to, const RAS *from)
{
    const size_t bytes = (size_t)from->npixels * (size_t)from->bpp;
    if (colour_planes(from) && !colour_planes(to))
        RAS_add_color(to, 3);
    const int na = alpha_planes(from);
    if (na && alpha_planes(to) < na)
        RAS_add_alpha(to, na);
    for (int c = 0; c < 6; c++) {
        const void *src =
            from->bpp == 2 ? (const void *)from->plane16[c] : (const void *)from->plane8[c];
        void *dst = to->bpp == 2 ? (void *)to->plane16[c] : (void *)to->plane8[c];
        if (src && dst)
            std::memcpy(dst, src, bytes);
    }
}

ROTO_frame session_frame(const std::vector<std::string> *paths)
{
    ROTO_frame f;
    f.frame = mp_current_frame();
    f.window = ras->window;
    f.paths = paths;
    return f;
}

} // namespace

void roto_apply_matte(ROTO_apply_args args)
{
    if (!ras || !head || ras->npixels <= 0 || args.mode == ROTO_APPLY_NONE) {
        RAS_destroy(args.image);
        return;
    }
    const std::vector<std::string> paths = doc_path_list();
    const ROTO_frame f = session_frame(&paths);
    if (args.mode == ROTO_APPLY_ALPHA) {
        // The matte into the frame's own alpha plane, at its depth.
        if (roto_render_frame(roto_program_renderer(), &roto_doc, f, ras, args, &session_out) != 0)
            return;
        if (ras->bpp == 2 ? !ras->plane16[3] : !ras->plane8[3])
            RAS_add_alpha(ras, 1);
        if (ras->bpp == 2)
            matte16(ras->plane16[3], session_out->plane8[3], (size_t)ras->npixels);
        else
            std::memcpy(ras->plane8[3], session_out->plane8[3], (size_t)ras->npixels);
        return;
    }
    if (roto_render_frame(roto_program_renderer(), &roto_doc, f, ras, args, &session_out) == 0)
        planes_into(ras, session_out);
}

const std::vector<uint8_t> &roto_frame_matte(void)
{
    // Kept from frame to frame: every value is written, and a fresh buffer would cost a frame's
    // worth of page faults, which no thread shares.
    std::vector<uint8_t> &M = renderer_matte_buffer(roto_program_renderer());
    M.resize(ras && ras->npixels > 0 ? (size_t)ras->npixels : 0);
    if (!ras || M.empty()) {
        M.clear();
        return M;
    }
    const std::vector<std::string> paths = doc_path_list();
    const ROTO_frame f = session_frame(&paths);
    if (!frame_matte_into(roto_program_renderer(), &roto_doc, f, frame_of_window(f.window),
                          M.data(), nullptr))
        M.clear();
    return M;
}
