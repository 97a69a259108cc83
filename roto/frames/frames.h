// Frame files: a frame source (its prefix, the naming patterns its files are found by, its
// viewport) from which a frame's file is found and read into a raster its caller owns, and the
// background still or sequence of a document. The program's own source, and its current frame
// raster `ras`, are kept here too.
//
// Nothing here ends the program: where the program must stop (no frame at all) the operation
// answers -1 and the program start exits with status 255. Nothing here keeps state a read shares
// with another: two sources may be read on two threads at once.
#ifndef ROTO_FRAMES_H
#define ROTO_FRAMES_H

#include "document.h"
#include "msg.h"
#include "ras.h"

#include <string>

// The naming patterns of frame files, in the order they are tried: twenty of the older formats
// (SGI, RLA, Cineon, TIFF, JPEG), then EXR, DPX and PNG. A background sequence tries the first
// twelve, then the EXR, DPX and PNG ones.
enum { FRAMES_N_PATTERNS = 32, FRAMES_N_OLD_PATTERNS = 20, FRAMES_N_BG_PATTERNS = 12 };
extern const char *const frame_patterns[FRAMES_N_PATTERNS];

// A printf naming pattern applied to a prefix and a frame number ("" for a null pattern).
std::string frames_format(const char *pattern, const char *prefix, int frame);

// ---- a frame source
struct ROTO_source {
    std::string prefix;            // the source prefix
    const char *pattern = nullptr; // the naming pattern of the last file looked for, or null
    bool viewport_set = false;     // read only the box of `viewport` (x0, y0, x1, y1)
    int viewport[4] = {0, 0, 0, 0};
};
// The file of frame `frame`: the first readable name the patterns make of the prefix and the
// number, or "" when there is none. `pattern` is left holding its pattern.
std::string frames_find(ROTO_source *src, int frame);
// Reads frame `frame` into a new raster (the viewport's box when one is set; grey made colour)
// that the caller destroys: 0 read; 1 no file ("cannot open %s%d" on standard output) or one
// that does not decode whole ("ERROR: cannot read %s" on standard error), *out left null. With
// `name`, the file found ("" for none).
int frames_read(ROTO_source *src, int frame, RAS **out, std::string *name = nullptr);

// ---- the background of a document
// The background of frame `frame` for a composite over `window`: the document's still, or the
// frame of its background sequence (by "bg_min" and "bg_step" from the first frame of the
// range), as a new 8-bit colour raster over that window, the caller's. None when the document's
// background is not an image, or after "ERROR: Cannot open <name>" when it cannot be read: then
// the document's background becomes Black, and `failed` (when given) is set.
RAS *frames_read_background(ROTO_doc *doc, int frame, const RAS_window &window,
                            bool *failed = nullptr);

// ---- the program's source and its frame raster
extern RAS *ras;               // the current frame raster (the plate as read); null until a read
extern char *alternate_prefix; // "-alternate" source prefix (malloc'd), or null
// The naming pattern of the program source's last file found; null before.
extern const char *&raster_filename_format;
extern int force_reread; // the image window reads the frame again when set
// Told when a background cannot be read (after its message): the editor warns and shows Black.
extern void (*frames_background_failed)(const char *message);
// Forgets the frame raster and every global above (tests, and a program that starts over).
void frames_reset(void);
// Failures are one line each through this sink (standard error by default; null restores it).
void FRAMES_set_message_sink(MSG_sink sink);
// The program's source: ras_prefix and the viewport of `ani`, as they are now.
ROTO_source *frames_program_source(void);
// frames_find for the program's source.
std::string frames_find(int frame);
// Makes `ras` the source image of `frame`. 0: read; 1: no file or an undecodable one, the
// previous frame stays (after "cannot open %s%d\n" on stdout, or "ERROR: cannot read %s\n" on
// stderr); -1: the same failure with no frame read before, so the program must end.
int ras_read_frame(int frame);
// The background for the current frame of the program's document, fitted to `ras` (see
// frames_read_background), or null.
RAS *ras_read_bg(void);
// Exchanges ras_prefix and alternate_prefix (when one is set) and asks for a re-read.
void ras_swap_alternate(void);
// Makes `placeholder` the frame raster (replacing any) without it counting as a frame read from
// a file: a later missing or undecodable first frame still ends the run. The frame files own it.
void frames_set_placeholder(RAS *placeholder);

#endif
