// The frame matte and composite: all paths of the document valid at the current frame filled,
// blurred and combined (hold-outs cut out, motion-blur samples averaged) into the matte of the
// frame, which is applied to the current frame raster `ras` as the caller asks. The renderer
// reads the document and the frame raster; what to make of the matte and the background to
// composite over are handed to it.
#ifndef ROTO_RENDER_H
#define ROTO_RENDER_H

#include "fill.h"
#include "msg.h"
#include "ras.h"

#include <cstdint>
#include <vector>

// ---- applying the matte to the frame raster
enum ROTO_apply_mode {
    ROTO_APPLY_NONE,      // Image display: the frame stays as read
    ROTO_APPLY_MATTE,     // Matte display: the matte in every plane of the frame
    ROTO_APPLY_ALPHA,     // the matte into the frame's alpha plane only (batch alpha only)
    ROTO_APPLY_COMPOSITE, // the frame over the background by the matte, the matte as its alpha
};

// The background of a composite: the kinds of the "bg_type" preference.
enum ROTO_background {
    ROTO_BG_STILL = 0,    // an image, read by the caller
    ROTO_BG_SEQUENCE = 1, // an image of a sequence, read by the caller
    ROTO_BG_WHITE = 2,
    ROTO_BG_GREY = 3,
    ROTO_BG_BLACK = 4,
};

struct ROTO_apply_args {
    int mode = ROTO_APPLY_NONE;
    int background = ROTO_BG_BLACK; // for ROTO_APPLY_COMPOSITE
    // The image of a still or sequence background: 8-bit colour, the frame raster's window. The
    // call takes it and destroys it. Without one, an image background composites over black.
    RAS *image = nullptr;
};

// Makes the matte of the current frame and applies it to `ras`. Without a frame raster or a
// document nothing is done (the image, if any, is still destroyed).
void roto_apply_matte(ROTO_apply_args args);

// The frame matte alone: one 8-bit value per pixel of `ras` (bottom row first), for the
// current frame with the document's motion blur. Empty without a frame raster or document. The
// buffer is kept for the next call, which overwrites it.
const std::vector<uint8_t> &roto_frame_matte(void);

// The instants of the matte of `frame` under the motion-blur preferences.
std::vector<float> roto_sample_instants(int frame);

// Whether the threads of a frame add its paths straight into the frame matte while no other
// thread draws over the same pixels (the default), or each into a sum of its own, merged at the
// end. The bytes are the same either way; the tests run both.
void roto_set_direct_draw(bool on);

// Failures are one line each through this sink (standard error by default; null restores it).
void RENDER_set_message_sink(MSG_sink sink);

// Frees the buffers the renderer keeps from frame to frame and restores its defaults (tests).
void roto_render_reset(void);

// ---- the fill over the current frame raster
// One outline at a time in the global edge table `scanline`, over the box of `ras`.
extern ROTO_fill_ctx *scanline;
void roto_init(void);                                // start an outline over `ras`
int roto_edge(const float p0[2], const float p1[2]); // callers ignore the result
void roto_fill(RAS *target);                         // writes every row of target's matte
ROTO_region roto_fill_region(RAS *target);           // bounded form of roto_fill

#endif
