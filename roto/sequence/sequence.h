// Sequence input and output: finding source and background frames by their naming patterns,
// the current frame raster `ras`, and generating output frames in batch mode.
//
// Nothing here ends the program: where the program must stop (no frame at all, a batch run
// without a viewport) the operation answers -1 and the program start exits with status 255.
#ifndef ROTO_SEQUENCE_H
#define ROTO_SEQUENCE_H

#include "hui.h"
#include "raster/ras.h"

#include <string>

// ---- frame files
extern RAS *ras;                           // the current frame raster; null until a frame is read
extern char *alternate_prefix;             // "-alternate" source prefix (malloc'd), or null
extern const char *raster_filename_format; // naming pattern of the last file found; null before
extern int force_reread;                   // the image window reads the frame again when set
extern HUI *hui_background;                // the Background dialog once the editor made it

enum { SEQ_N_PATTERNS = 20, SEQ_N_BG_PATTERNS = 12 };
extern const char *const frame_patterns[SEQ_N_PATTERNS]; // in the order they are tried

// Makes `ras` the source image of `frame`. 0: read; 1: no file or an undecodable one, the
// previous frame stays (after "cannot open %s%d\n" on stdout, or "ERROR: cannot read %s\n" on
// stderr); -1: the same failure with no frame read before, so the program must end.
int ras_read_frame(int frame);
// The background for the panel's current frame as a new 8-bit colour raster with the window of
// `ras` (the caller destroys it), or null after the message, warning and switch to Black.
RAS *ras_read_bg(void);
// Exchanges ras_prefix and alternate_prefix (when one is set) and asks for a re-read.
void ras_swap_alternate(void);

// ---- generation
extern int generating;  // 1 while a generation loop runs
extern int batch_flag;  // "-batch"
extern int cineon_flag; // "-cineon"
extern int tiff_flag;   // "-tiff"

enum { GEN_ALPHA_ONLY = 0, GEN_OVER_BACKGROUND = 1, GEN_OVER_BLACK = 2 };

// The output file name of `frame` for generation type `type` and output `prefix`, with the
// naming pattern and extension rules of interactive (1) or batch (0) generation. Before the
// 16-bit ".rgb16" rule of writing a frame, which gen_write_frame applies.
std::string gen_output_name(const char *prefix, int frame, int type, int interactive);

// Creates the batch panel "Roto batch mode" into `hui` (needs `qmgr`).
void init_hui_batch(void);
// The whole batch run over "generate_min" .. "generate_max" by "generate_step" of the
// preferences. 0: done (or "Abort" pressed); -1: the program must end with status 255 (no
// viewport without a frame raster, no first frame, a step that is not positive).
int doit_batch(void);

#endif
