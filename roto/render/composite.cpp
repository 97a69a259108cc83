// The composite: the frame raster over a background by the frame matte, the matte as its alpha,
// in bands of rows shared out among the matte threads (for an 8-bit frame, each band as soon as
// its matte is final); the Matte display; alpha only.
#include "render_int.h"

#include "blend_int.h"
#include "document.h"
#include "frames.h"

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

// The composite over the background by a matte, made ready on the main thread (the planes
// found) before any band of it is applied on the threads, which are handed these plain buffers
// only.
struct Composite {
    const uint8_t *M = nullptr; // the matte, over the whole frame
    bool deep = false;          // 16 bits
    RAS *bg = nullptr;          // the background image (owned), or none
    uint8_t *p8[4] = {};        // the frame's planes at its depth
    uint16_t *p16[4] = {};
    uint8_t *bg8[3] = {}; // the background's colour planes: none for the flat value
    uint16_t *bg16[3] = {};
    uint8_t value8 = 0; // the flat background
    uint16_t value16 = 0;
};

// The composite over the frame by M and the background of `args`, whose image it takes (main
// thread).
Composite composite_begin(const uint8_t *M, const ROTO_apply_args &args)
{
    Composite c;
    c.M = M;
    c.deep = ras->bpp == 2;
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
        c.p8[k] = c.deep ? nullptr : ras->plane8[k];
        c.p16[k] = c.deep ? ras->plane16[k] : nullptr;
        if (k < 3 && colour) {
            c.bg8[k] = c.deep ? nullptr : c.bg->plane8[k];
            c.bg16[k] = c.deep ? c.bg->plane16[k] : nullptr;
        }
    }
    return c;
}

// The composite of the frame's pixels i0 .. i0 + n - 1: each pixel blended from the background
// towards the image by M, and the frame's alpha plane set to M as well unless it already is M.
// Any thread; each pixel depends on its own values only.
template <typename T>
void composite_pixels(const uint8_t *M, T *const planes[4], T *const bg[3], T value, int shift,
                      size_t i0, size_t n)
{
    blend_job<T> job;
    for (int k = 0; k < 3; k++) {
        job.rgb[k] = planes[k] ? planes[k] + i0 : nullptr;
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
        composite_pixels<uint16_t>(c.M, c.p16, c.bg16, c.value16, 8, i0, n);
    else
        composite_pixels<uint8_t>(c.M, c.p8, c.bg8, c.value8, 0, i0, n);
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

// The composite over the background of the whole frame by the matte M, in bands shared out
// among the matte threads.
void composite_frame(const uint8_t *M, const ROTO_apply_args &args)
{
    Composite c = composite_begin(M, args);
    finish_all([&](size_t i0, size_t n) { composite_band(c, i0, n); }, frame_of_ras());
    composite_end(c);
}

} // namespace

void roto_apply_matte(ROTO_apply_args args)
{
    if (!ras || !head || ras->npixels <= 0) {
        RAS_destroy(args.image);
        return;
    }
    const size_t n = (size_t)ras->npixels;
    const bool deep = ras->bpp == 2;
    const bool alpha_only = args.mode == ROTO_APPLY_ALPHA;
    const bool composite = args.mode == ROTO_APPLY_COMPOSITE;
    if (!composite) {
        RAS_destroy(args.image);
        args.image = nullptr;
    }
    if (args.mode == ROTO_APPLY_NONE)
        return; // Image mode shows the frame as read

    // Where the matte becomes an 8-bit frame's alpha plane as it is (alpha only, or the
    // composite), it is made in that plane: no copy of a plane per frame. The composite of a
    // band then follows as soon as the band's matte is final, on the same threads.
    if (!deep && (alpha_only || (composite && ras->plane8[3]))) {
        if (alpha_only) {
            if (!ras->plane8[3])
                RAS_add_alpha(ras, 1);
            frame_matte_into(ras->plane8[3], nullptr);
            return;
        }
        Composite c = composite_begin(ras->plane8[3], args);
        const BandFn finish = [&](size_t i0, size_t len) { composite_band(c, i0, len); };
        frame_matte_into(ras->plane8[3], &finish);
        composite_end(c);
        return;
    }

    const std::vector<uint8_t> &M = roto_frame_matte();
    if (M.size() != n) {
        RAS_destroy(args.image);
        return;
    }
    if (alpha_only) { // 16 bits
        if (!ras->plane16[3])
            RAS_add_alpha(ras, 1);
        matte16(ras->plane16[3], M.data(), n);
        return;
    }
    if (args.mode == ROTO_APPLY_MATTE) {
        for (int c : {0, 1, 2, 3}) {
            if (deep && ras->plane16[c])
                matte16(ras->plane16[c], M.data(), n);
            else if (!deep && ras->plane8[c])
                std::memcpy(ras->plane8[c], M.data(), n);
        }
        return;
    }
    composite_frame(M.data(), args);
}
