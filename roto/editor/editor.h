// The interactive editor: the image window (its drawing and the editing of paths in it), the
// main panel's actions, the dialogs, the frame window, preview playback and the program's event
// loop. Everything here runs on the one main thread.
#ifndef ROTO_EDITOR_H
#define ROTO_EDITOR_H

#include "gl.h"
#include "hui.h"
#include "mp.h"
#include "view2.h"

#include <functional>

// ---- state owned by the editor
extern VIEW2 *view;            // the image window's view, null before init_view
extern int copy_frame;         // frame remembered by the copy key; -99999 for none
extern Int32 popup_menu;       // the image window's pop-up menu, 0 before it is made
extern int interval_flag;      // an interval of points restricts editing
extern int modified_last;      // a handle of the last point was dragged
extern int quit_after_save;    // the save ends the program (the quit confirmation's "Save")
extern int debug;              // diagnostic prints of point insertion (ROTO_DEBUG set)
extern float rotate_center_x;  // rotation centre, image coordinates
extern float rotate_center_y;  //
extern int rotate_center_valid; // the centre above is up to date
extern int original_vp[4];     // the frame's box when the sub-viewport dialog opened
// The dialogs, created on first use, then closed and reopened (their fields keep their values).
extern HUI *hui_source, *hui_write, *hui_are_you_sure, *hui_interval, *hui_resample,
    *hui_resrange, *hui_subv, *hui_generate, *hui_preview, *hui_preferences, *hui_motion_blur;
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
void mp_draw_prefix(const char *path, int frame);         // one path, if valid at the frame
void mp_draw_path(const MP_path *shape, int frame, int colour); // one shape in an overlay colour
void scale_draw(void);
void rotate_draw(void);
// The box (x0, y0, x1, y1, image coordinates) of the points of `key` an edit concerns; false
// when there is nothing to box (no key, no points, a one-point interval).
bool concerned_box(const MP_path *key, float box[4]);
void image_window_reset(void); // forgets the redraw cache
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
void quit_procedure(void);   // the "quit" button: confirmation when changed, then the end
void leave_new_mode(void);   // "Left button mode" New becomes Pick
void tell_frame_window(void); // the frame window learns the frame and the selected path
// ---- undo (undo.cpp): one level; kinds 0 new path, 1 key edited, 3 path deleted, 4 key added,
// 5 key removed, 6 point type, 7 break, 8 points inserted, deleted or resampled.
void undo_save(const char *path, int value, int kind); // makes "Undo" active
void undo(void);                                       // "Undo"; greys it out
void undo_reset(void);
void frame_window_refresh(void); // the frame window redrawn, when it is open
// The dialogs that come with later parts of the editor answer with the bell until then.
void not_yet_available(HUI_widget *w, void *data);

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
