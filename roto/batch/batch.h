// Generation: the output frames of a range written as matte or composite, named after the source
// frames; the batch panel and the frame loop of `roto -batch`; `view_roto`, which makes the
// current frame's matte and applies it as the display or the generation asks.
//
// Nothing here ends the program: where the program must stop the operation answers -1 and the
// program start exits with status 255.
#ifndef ROTO_BATCH_H
#define ROTO_BATCH_H

#include "msg.h"

#include <string>
#include <vector>

struct RAS;

// ---- state owned by generation
extern int generating;  // 1 while a generation loop runs
extern int batch_flag;  // "-batch"
extern int cineon_flag; // "-cineon"
extern int tiff_flag;   // "-tiff"
extern int exr_flag;    // "-exr": OpenEXR, half float
extern int dpx_flag;    // "-dpx"
extern int png_flag;    // "-png"
// Forgets every global above (tests, and a program that starts over).
void gen_reset(void);
// Failures are one line each through this sink (standard error by default; null restores it).
void GEN_set_message_sink(MSG_sink sink);

enum { GEN_ALPHA_ONLY = 0, GEN_OVER_BACKGROUND = 1, GEN_OVER_BLACK = 2 };

// Makes the matte of the panel's current frame and applies it to `ras`: by the show mode
// (Roto over the background, Matte, Image) or, while generating, as the generation type asks
// (alpha only in batch, else the composite, over black unless over the background).
void view_roto(void);
// The same for a plate of the caller's, into a raster of the caller's (see roto_render_frame):
// what the show mode `show` (DOC_SHOW_ROTO ...) or, while generating, the generation type asks of
// frame `frame`, with the paths in the order of `paths`. 0 when made; -1 when nothing is (Image
// display, or no plate).
int view_roto_into(int frame, int show, const std::vector<std::string> &paths, const RAS *plate,
                   RAS **out);

// The program's document reads its current frame, display mode and path list from the panel in
// `hui` whichever it is then (the main panel, or the batch panel), and fills that panel's path
// list and "frame" when a document is loaded; a background that cannot be read is warned of
// there, with the bell.
void gen_use_live_panel(void);

// The output file name of `frame` for generation type `type` and output `prefix`, with the
// naming pattern and extension rules of interactive (1) or batch (0) generation. Before the
// 16-bit ".rgb16" rule of writing a frame, which gen_write_frame applies.
std::string gen_output_name(const char *prefix, int frame, int type, int interactive);

// Makes the folder of an output prefix ("out/new/shots/x." needs out/new/shots), with its
// parents, when it does not exist. 0 when it exists afterwards; -1 after one line saying why.
int gen_make_output_folder(const char *prefix);

// ---- one generation run: the batch run's and the editor's generate dialog's
// The output of a run and what went wrong in it. Each frame is made by the caller (read and
// composited), then handed to gen_output_frame.
struct GEN_run {
    int type = GEN_OVER_BLACK; // GEN_ALPHA_ONLY ...
    int interactive = 0;       // the naming and plane rules of interactive (1) or batch (0) runs
    std::string prefix;        // the output prefix
    RAS *alpha_out = nullptr;  // alpha only: the one-channel output raster, fitted to `ras`
    int sourceless = 0;        // frames without a readable source (counted by the caller)
    int unwritten = 0;         // frames whose file could not be written
};
// Starts a run: the output folder of `prefix` is made and `generating` set. 0; -1 after the
// reason, with nothing started.
int gen_begin(GEN_run *run, int type, const char *prefix, int interactive);
// Names the output of `frame` and writes `made` (alpha only: its matte, as an 8-bit one-channel
// image); `source` is the frame's source file, "" for none. 0: written; 1: not written (counted;
// the writer said why); -1: the output would overwrite `source`, nothing is written and the run
// must stop (after the message). `made` is written as it is (a composite over the background
// without its alpha planes, which it keeps).
int gen_output_frame(GEN_run *run, int frame, const std::string &source, RAS *made);
// The same for the frame raster `ras`.
int gen_output_frame(GEN_run *run, int frame, const std::string &source);
// Ends a run: `generating` cleared, the alpha-only raster freed, the frames without a readable
// source and those not written reported, one line each. 0 when there were none, else -1.
int gen_end(GEN_run *run);
// Serves the input that arrived while a frame was made, so that the panels stay usable.
void gen_serve_events(void);

// Creates the batch panel "Roto batch mode" into `hui` (needs `qmgr`).
void init_hui_batch(void);
// The whole batch run over "generate_min" .. "generate_max" by "generate_step" of the
// preferences. 0: done (or "Abort" pressed); -1: the program must end with status 255, after the
// reason on standard error. Before anything is rendered: no viewport, a viewport without area or
// too large for a frame, a step that is not positive, an empty range, an output folder that
// cannot be made. During the run: no first frame (the run stops), a frame whose source is
// missing or unreadable (not written, unless alpha only; counted), an output that would be its
// own source frame (the run stops), frames that could not be written (counted).
int doit_batch(void);

#endif
