// Frame files: finding source and background frames by their naming patterns, and the current
// frame raster `ras`, which this module owns.
//
// Nothing here ends the program: where the program must stop (no frame at all) the operation
// answers -1 and the program start exits with status 255.
#ifndef ROTO_FRAMES_H
#define ROTO_FRAMES_H

#include "hui.h"
#include "msg.h"
#include "ras.h"

#include <string>

// ---- state owned by the frame files
extern RAS *ras;                           // the current frame raster; null until a frame is read
extern char *alternate_prefix;             // "-alternate" source prefix (malloc'd), or null
extern const char *raster_filename_format; // naming pattern of the last file found; null before
extern int force_reread;                   // the image window reads the frame again when set
// The Background dialog once the editor made it: a background that cannot be read switches its
// "bg" choice to Black. The editor sets it; nothing here creates or frees it.
extern HUI *hui_background;
// Forgets the frame raster and every global above (tests, and a program that starts over).
void frames_reset(void);
// Failures are one line each through this sink (standard error by default; null restores it).
void FRAMES_set_message_sink(MSG_sink sink);

// The naming patterns of frame files, in the order they are tried: twenty of the older formats
// (SGI, RLA, Cineon, TIFF, JPEG), then EXR, DPX and PNG. A background sequence tries the first
// twelve, then the EXR, DPX and PNG ones.
enum { FRAMES_N_PATTERNS = 32, FRAMES_N_OLD_PATTERNS = 20, FRAMES_N_BG_PATTERNS = 12 };
extern const char *const frame_patterns[FRAMES_N_PATTERNS];

// A printf naming pattern applied to a prefix and a frame number ("" for a null pattern).
std::string frames_format(const char *pattern, const char *prefix, int frame);

// ---- reading
// The file of source frame `frame`: the first readable name the patterns make of ras_prefix and
// the number, or "" when there is none. raster_filename_format is left holding its pattern.
std::string frames_find(int frame);
// Makes `ras` the source image of `frame`. 0: read; 1: no file or an undecodable one, the
// previous frame stays (after "cannot open %s%d\n" on stdout, or "ERROR: cannot read %s\n" on
// stderr); -1: the same failure with no frame read before, so the program must end.
int ras_read_frame(int frame);
// The background for the panel's current frame as a new 8-bit colour raster with the window of
// `ras` (the caller destroys it), or null after the message, warning and switch to Black.
RAS *ras_read_bg(void);
// Exchanges ras_prefix and alternate_prefix (when one is set) and asks for a re-read.
void ras_swap_alternate(void);
// Makes `placeholder` the frame raster (replacing any) without it counting as a frame read from
// a file: a later missing or undecodable first frame still ends the run. The frame files own it.
void frames_set_placeholder(RAS *placeholder);

#endif
