// The interactive editor: the image window (its drawing and the editing of paths in it), the
// main panel's actions, the dialogs, the frame window, preview playback and the program's event
// loop. Everything here runs on the one main thread.
#ifndef ROTO_EDITOR_H
#define ROTO_EDITOR_H

#include "document.h"
#include "gl.h"
#include "hui.h"
#include "mp.h"
#include "undo.h"
#include "view2.h"

#include <functional>
#include <string>
#include <vector>

// ---- state owned by the editor
extern VIEW2 *view;             // the image window's view, null before init_view
extern int copy_frame;          // frame remembered by the copy key; -99999 for none
extern Int32 popup_menu;        // the image window's pop-up menu, 0 before it is made
extern int interval_flag;       // an interval of points restricts editing
extern int modified_last;       // a handle of the last point was dragged
extern int quit_after_save;     // the save ends the program (the quit confirmation's "Save")
extern int debug;               // diagnostic prints of point insertion (ROTO_DEBUG set)
extern float rotate_center_x;   // rotation centre, image coordinates
extern float rotate_center_y;   //
extern int rotate_center_valid; // the centre above is up to date
extern int original_vp[4];      // the frame's box when the sub-viewport dialog opened
// The dialogs, created on first use, then closed and reopened (their fields keep their values).
extern HUI *hui_source, *hui_write, *hui_are_you_sure, *hui_interval, *hui_resample, *hui_resrange,
    *hui_subv, *hui_generate, *hui_preview, *hui_preferences, *hui_motion_blur, *hui_background;
// Ends the program (std::exit; tests put their own in its place).
extern void (*editor_exit)(int status);
// Forgets the state above and the image window's redraw cache (tests, and a start over).
void editor_reset(void);

// Either of the modifier keys held (getbutton).
bool shift_held(void);
bool ctrl_held(void);
bool alt_held(void);

// ---- the image window (image_window.cpp)
void init_view(void);          // creates `view` for the frame raster and registers its handlers
void view_redraw(VIEW2 *view); // brings the frame raster up to date and draws the window
void set_line_color(void);     // loads the overlay colours from the preferences
// Redraws the overlay only: every listed path at the current frame, the scale box or rotation
// target, the sub-viewport rectangle. The argument is kept for the callers' sake; any value draws
// the same.
void mp_draw(int lines_only = 0);
void mp_draw_prefix(const char *path, int frame);               // one path, if valid at the frame
void mp_draw_path(const MP_path *shape, int frame, int colour); // one shape in an overlay colour
void scale_draw(void);
void rotate_draw(void);
// The box (x0, y0, x1, y1, image coordinates) of the points of `key` an edit concerns; false
// when there is nothing to box (no key, no points, a one-point interval).
bool concerned_box(const MP_path *key, float box[4]);
void image_window_reset(void);      // forgets the redraw cache
void image_window_invalidate(void); // the next redraw shows the picture again (no read)
// What the window shows: the render of the frame (Roto or Matte display, a frame being
// generated), or the frame raster `ras` as read.
RAS *image_window_picture(void);
void define_marker_font(void); // raster font 2: the point, handle and drag markers

// ---- the image window's events (image_edit.cpp)
int view_event(void *data, Int16 device, Int16 value); // the editing handler, after the view's
// A pointer position in screen pixels (origin bottom left).
struct Pointer {
    Int32 x, y;
};
// The pointer position tied to a button or key event: the MOUSEX and MOUSEY entries that follow
// it in the queue (the valuators' values when they are not there).
Pointer read_tied_pointer(void);
// A modal drag: follows the pointer from p until the next event of `button`, calling step with
// each new position after its MOUSEY (or its MOUSEX when only x is wanted) and the valuator.
void follow_pointer(Device button, Pointer p, bool want_x, bool want_y,
                    const std::function<void(Pointer, Device)> &step);
void overlay_unless_moving(void); // the overlay redrawn unless more motion is queued
// Moves the point or handle under the pointer (or, with shift, the whole shape) until the button
// is released. False when nothing was hit (the left button then does its mode's action).
bool move_point(Pointer p, Device button);
// The distance from p to the segment a-b.
float seg_dist(const float p[2], const float a[2], const float b[2]);
// The points an edit concerns: every point of `key`, or the interval when interval_flag is set.
// A one-point interval (begin = end) concerns that point alone.
void concerned_points(const MP_path *key, int *begin, int *end);
bool point_concerned(const MP_path *key, int i);
// The same points as the selection of the current path at the current frame that the edit
// operations take.
DOC_selection concerned_selection(void);
// An edit of many steps (a drag's moves, a break on every key) counted as the one change the
// editor counts it as: `changed` becomes what it was before the edit, plus one.
void count_one_change(int before);
// The centroid of the concerned points of the current key becomes the rotation centre; nothing
// without points or for a one-point interval.
void set_rotate_center(void);

// ---- drags (drags.cpp)
void setup_scale(void);
void setup_rotate(void);
void setup_pick(void);
int event_scale(Pointer p); // 0 when no handle was hit
void event_rotate(Pointer p);
void event_subviewport(Pointer p);

// ---- whole-path operations (resample.cpp)
void mp_resample(int count); // the path (or interval) to `count` segments on every key
void mp_copy(void);          // the shape at copy_frame pasted into the current key

// ---- the editing dialogs (edit_dialogs.cpp)
void open_interval_dialog(void);
void open_resample_dialog(void);
void open_subviewport_dialog(void);
void open_save_dialog(int then_quit);
void open_quit_confirmation(void);
// The range dialog's "ok" for the frames `first` and `last`: the keys of the current path
// between the bounding keys become blends of them.
void resrange_ok_apply(int first, int last);

// ---- the main panel (main_panel.cpp)
void init_hui(void);
void setframe(int frame);
void up_frame_callback(HUI_widget *w, void *data);
void down_frame_callback(HUI_widget *w, void *data);
void up_step_callback(HUI_widget *w, void *data);
void down_step_callback(HUI_widget *w, void *data);
void prev_key_callback(HUI_widget *w, void *data);
void next_key_callback(HUI_widget *w, void *data);
void key_callback(HUI_widget *w, void *data);
void type_callback(HUI_widget *w, void *data);
void brk_callback(HUI_widget *w, void *data);
void leftmouse_callback(HUI_widget *w, void *data);
void path_names_callback(HUI_widget *w, void *data);
void hui_set_path(void);
void write_write_callback(HUI_widget *w, void *data);
void quit_procedure(void);    // the "quit" button: confirmation when changed, then the end
void leave_new_mode(void);    // "Left button mode" New becomes Pick
void tell_frame_window(void); // the frame window learns the frame and the selected path
// ---- undo (undo.h), and what an undo refreshes
void frame_window_refresh(void); // the frame window redrawn, when it is open

// The source dialog's "prefix", "min", "max" and "step" from the document just loaded, while
// the dialog is open (the document's source_fill hook, set when the dialog is made).
void source_dialog_fill(void);

// ---- output and settings dialogs (output_dialogs.cpp)
// The main panel's "generate", "background", "Preferences" and "Motion blur": each opens its
// dialog, made on first use ("Roto generate", "Roto background", "Roto preferences",
// "Roto motion blur"), then reopened.
void open_generate_dialog(HUI_widget *w, void *data);
void open_background_dialog(HUI_widget *w, void *data);
void open_preferences_dialog(HUI_widget *w, void *data);
void open_motion_blur_dialog(HUI_widget *w, void *data);
// The generate dialog's "generate": its settings stored, then every frame of its range shown in
// the image window and written (the writers, names and checks of batch.h), serving pending input
// between frames. Frames without a readable source or not written are reported on standard
// error and in the dialog's error box. The dialog closes after the last frame; stopped early
// (abort, or an output that would overwrite its source) it stays open.
void doit(void);
// A background that could not be read: the warning, the bell, and the background dialog's
// choice switched to Black (the document's already is).
void background_failed(const char *message);
void generate_abort(void); // the run stops before its next frame
// The sequence prefix of a background file name, as the "bg" choice Sequence makes it: bg. of
// bg.0001.rgb and of bg.0001; only the file's own name is cut, never a folder's.
std::string bg_sequence_prefix(const std::string &name);

// ---- frame window (frame_window.cpp)
// "Frames": a row per path and a column per frame of the range, with the keys, the invalid
// stretches (hatched), the current frame and path; its place is remembered as "Validity".
extern Int32 frame_win;       // the window, 0 before frame_window_init
extern int fw_first_frame;    // the first visible frame (on the range's grid)
extern int fw_first_row;      // the first visible path row
void frame_window_init(void); // opens it and installs the document's frame window hooks
void frame_window_display(void);
// Scrolls so that the frame's column and the path row (negative: 0) are visible, then displays.
void frame_window_set_frame_path(int frame, int row);
int frame_window_event(void *data, Int16 device, Int16 value); // its handler ("Frame window")
void frame_window_reset(void); // forgets the window and its scroll state

// ---- preview (preview.cpp)
// Preview playback: the paths of a range of frames drawn into the image window (outlines or
// mattes), each captured as one-bit dithered tiles of 192 x 192 pixels, then played back from
// those tiles at a chosen rate. A frame's tiles are the glyphs a raster font of the frame would
// have (rows bottom first, padded to 16 bits); they are kept here and drawn with one lrectwrite,
// which plays a 2048 x 1556 frame several times faster than the graphics layer draws glyphs.
enum { PREVIEW_TILE = 192 };
struct RF_record {
    Int32 columns, rows; // tiles across and up, the last column narrower, the last row lower
    Int32 width, height; // the frame in pixels
    std::vector<Fontchar> tiles; // row by row from the bottom: size and offset into `bits`
    std::vector<uint16_t> bits;  // the tiles' rows, bottom first, most significant bit leftmost
};
extern int pb_min, pb_max, pb_step; // the previewed range (cut back when generation stops early)
extern int pb_n_frame;              // frames of the preview: (pb_max - pb_min) / pb_step + 1
extern int pb_width, pb_height;     // the image window's size when generated
extern int pb_generated, pb_generating, pb_playing;
extern std::vector<RF_record> rf_table; // one record per preview frame, in frame order
// Called after each frame generated or shown (null by default); tests act at a chosen frame.
extern void (*preview_frame_hook)(int frame);
void preview_callback(HUI_widget *w, void *data); // the main panel's "preview": the dialog
void preview_generate(void);
void preview_play(void); // loops until "stop"
void preview_stop(void); // ends generating or playing
void preview_down_frame(void);
void preview_up_frame(void);
void preview_slider(void);
// Preview frame `frame` drawn in the image window (black around it) and the buffers swapped.
void preview_show_frame(int frame);
// The dithered bits of the tile of w x h pixels at (x0, y0) of `pixels` (packed, bottom row
// first, `stride` pixels a row), appended bottom row first, each row padded to 16 bits.
void rasfont_fill(const uint32_t *pixels, int stride, int x0, int y0, int w, int h,
                  std::vector<uint16_t> &bits);
// The window image of w x h pixels kept as preview frame `record`. 0, or -1 after a message for
// an image without pixels.
int rasfont_image(int record, const uint32_t *pixels, int w, int h);
// Preview frame `record` at the window's origin: set bits white, the others black.
void rasfont_display(int record);
// The speeds of the "fps" arrows: one step up (dir 1) or down (-1) the ladder 1 .. 72; a speed
// not on the ladder stays.
int preview_fps_step(int fps, int dir);
int preview_swap_interval(int fps); // display refreshes at 72 Hz per frame, at least 1
void define_preview_font(void);     // the document's setup: a new document forgets the preview
void preview_reset(void);           // forgets the preview

// ---- the program (main.cpp, editor.cpp, source.cpp)
// The pop-up menu, the devices the program reads (buttons and keys, the pointer tied to the
// buttons, DELKEY and BKEY), and the backup timer.
void editor_queue_devices(void);
void hui_read_source(void);
void find_frame_prefix(char *name);
void find_frame_range(const char *prefix, int *min, int *max, int *step);
// Writes the whole document to "backup.mp" (the backup timer); nothing without a document.
void write_backup(void);
// One pass of the event loop: reads one event, writes the backup on its timer, dispatches.
void editor_event_step(void);

#endif
