// The frame matte and composite: the paths of a document valid at a frame filled, blurred and
// combined (hold-outs cut out, motion-blur samples averaged) into the matte of the frame, and
// the matte applied to a plate as the caller asks, into a raster of the caller's: the plate is
// only read. A renderer record keeps what a render needs from frame to frame (its workers, their
// buffers, its threads); everything else is an argument, so two documents can be rendered by two
// renderers at once, on any thread. No window or panel is read.
#ifndef ROTO_RENDER_H
#define ROTO_RENDER_H

#include "document.h"
#include "fill.h"
#include "msg.h"
#include "ras.h"

#include <cstdint>
#include <string>
#include <vector>

// ---- the renderer
struct ROTO_renderer; // workers, buffers and threads of its own (opaque)
// A renderer using `threads` threads per frame (below 1: every core); roto_renderer_destroy
// stops its threads and frees it.
ROTO_renderer *roto_renderer_new(int threads);
void roto_renderer_destroy(ROTO_renderer *r);
void roto_renderer_set_threads(ROTO_renderer *r, int threads); // below 1: every core
int roto_renderer_threads(const ROTO_renderer *r);
// The program's renderer (the editor's and the batch run's; its threads are "-threads").
ROTO_renderer *roto_program_renderer(void);

// ---- what to render
struct ROTO_frame {
    int frame = 0;          // the frame number
    RAS_window window = {}; // the box of the matte: the plate's window
    // The paths in the order their mattes are combined; null: the document's path names.
    const std::vector<std::string> *paths = nullptr;
    bool motion_blur = true; // false: the frame's instant alone, whatever the document says
};

// The frame matte: one 8-bit value per pixel of the window (bottom row first) into M. False,
// with M untouched, without a document or with a window without pixels.
bool roto_render_matte(ROTO_renderer *r, const ROTO_doc *doc, const ROTO_frame &f, uint8_t *M);

// ---- applying the matte
enum ROTO_apply_mode {
    ROTO_APPLY_NONE,      // Image display: nothing is made
    ROTO_APPLY_MATTE,     // Matte display: the matte in every plane the plate has
    ROTO_APPLY_ALPHA,     // the matte alone: a one-channel 8-bit raster
    ROTO_APPLY_COMPOSITE, // the plate over the background by the matte, the matte as its alpha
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
    // The image of a still or sequence background: 8-bit colour, the plate's window. The call
    // takes it and destroys it. Without one, an image background composites over black.
    RAS *image = nullptr;
};

// Renders frame `f` of the document and applies its matte to `plate` (only read) as `args`
// asks, into *out: a raster of the caller's, made or remade when it does not fit (the plate's
// window and depth and planes; for the matte alone one 8-bit plane), kept from call to call so
// that its memory is reused. For a composite, *out holds the plate's colour over the background
// and the matte as alpha plane 0 (65280 at 16 bits where the matte is 255), the plate's other
// alpha planes as they are. `plate` may be null for the matte alone. 0 when made; -1 when
// nothing could be (no document, no plate where one is needed, no memory).
int roto_render_frame(ROTO_renderer *r, const ROTO_doc *doc, const ROTO_frame &f, const RAS *plate,
                      ROTO_apply_args args, RAS **out);

// The instants of the matte of `frame` under the document's motion-blur preferences.
std::vector<float> roto_doc_instants(const ROTO_doc *doc, int frame);

// Whether the threads of a frame add its paths straight into the frame matte while no other
// thread draws over the same pixels (the default), or each into a sum of its own, merged at the
// end. The bytes are the same either way; the tests run both.
void roto_set_direct_draw(ROTO_renderer *r, bool on);

// Failures are one line each through this sink (standard error by default; null restores it).
void RENDER_set_message_sink(MSG_sink sink);

// ---- the program's session: its document, its frame raster `ras`, its renderer
// Makes the matte of the program document's current frame and applies it to the frame raster
// `ras` (replaced by what is made). Without a frame raster or a document nothing is done (the
// image, if any, is still destroyed).
void roto_apply_matte(ROTO_apply_args args);
// The frame matte alone: one 8-bit value per pixel of `ras` (bottom row first), for the program
// document's current frame with its motion blur. Empty without a frame raster or document. The
// buffer is kept for the next call, which overwrites it.
const std::vector<uint8_t> &roto_frame_matte(void);
std::vector<float> roto_sample_instants(int frame); // of the program's document
void roto_set_direct_draw(bool on);                 // of the program's renderer
// Frees the buffers the program's renderer keeps from frame to frame and restores its defaults
// (tests).
void roto_render_reset(void);

// ---- the fill over the current frame raster
// One outline at a time in the global edge table `scanline`, over the box of `ras`.
extern ROTO_fill_ctx *scanline;
void roto_init(void);                                // start an outline over `ras`
int roto_edge(const float p0[2], const float p1[2]); // callers ignore the result
void roto_fill(RAS *target);                         // writes every row of target's matte
ROTO_region roto_fill_region(RAS *target);           // bounded form of roto_fill

#endif
