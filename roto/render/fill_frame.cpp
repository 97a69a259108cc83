// The fill's entry points over the current frame raster: one outline at a time, in the global
// edge table `scanline`, over the box of `ras`.
#include "render.h"

#include "frames.h"
#include "render_int.h"

ROTO_fill_ctx *scanline = nullptr;

MSG_DEFINE(render_msg, RENDER_set_message_sink)

// The size of the raster the outline in `scanline` was started over.
static int outline_width, outline_height;

// The target's 8-bit matte plane when its box matches the current frame raster's, else none.
static uint8_t *matte_plane(RAS *target, const char *op)
{
    if (!target)
        return render_fail(nullptr, "roto ERROR: %s called on NULL RAS\n", op);
    if (!ras)
        return render_fail(nullptr, "roto ERROR: %s called without a current frame raster\n", op);
    if (target->bpp != 1 || !target->plane8[3])
        return render_fail(nullptr, "roto ERROR: %s needs an 8-bit matte plane\n", op);
    if (!scanline || target->width != outline_width || target->height != outline_height)
        return render_fail(nullptr, "roto ERROR: %s target does not match the frame raster\n", op);
    return target->plane8[3];
}

void roto_init(void)
{
    if (!scanline)
        scanline = roto_fill_ctx_new();
    if (!ras) {
        render_fail(0, "roto ERROR: roto_init called without a current frame raster\n");
        outline_width = outline_height = 0;
        roto_ctx_init(scanline, 0, 0, 0, 0);
        return;
    }
    outline_width = ras->width;
    outline_height = ras->height;
    roto_ctx_init(scanline, ras->window.left, ras->window.bottom, ras->width, ras->height);
}

int roto_edge(const float p0[2], const float p1[2])
{
    return roto_ctx_edge(scanline, p0, p1);
}

void roto_fill(RAS *target)
{
    uint8_t *pix = matte_plane(target, "roto_fill");
    if (!pix)
        return;
    roto_ctx_fill(scanline, pix, target->width);
}

ROTO_region roto_fill_region(RAS *target)
{
    uint8_t *pix = matte_plane(target, "roto_fill_region");
    if (!pix)
        return ROTO_region{0, -1, 0, -1};
    return roto_ctx_fill_region(scanline, pix, target->width);
}
