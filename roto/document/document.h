// The roto document: how the editor keeps the artist's paths, their key frames, the per-key
// constants and the preferences in one multipath (`head`), the shape of a path at any frame
// (`mp_interp_path`) and per-frame validity.
//
// An artist path has no record of its own: each key is an MP_path named "<path>.<frame>"
// ("path_3.12"), and path names never hold a full stop. Misuse prints one line on stderr and
// gives the neutral result; the document never throws and never ends the program itself.
#ifndef ROTO_DOCUMENT_H
#define ROTO_DOCUMENT_H

#include "ani.h"
#include "mp.h"
#include "msg.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// ---- name tables
enum {
    DOC_N_CONSTANTS = 4,    // constants of a key
    DOC_N_TRACKS = 6,       // tracks of a key
    DOC_N_PREFERENCES = 27, // constants of the "preferences" record
    DOC_NAME_SIZE = 512,    // room for a record or path name, terminator included
};
enum { DOC_VALID = 1, DOC_INVALID = 5 }; // mp_is_valid results; mp_set_valid modes

extern const char *const constants[DOC_N_CONSTANTS]; // "interior" "blur" "valid" "blur_flag"
extern const char *const tracks[DOC_N_TRACKS];       // "x" "y" "x-" "y-" "x+" "y+"
extern const char *const bezier_handle_tracks[4];    // "x-" "y-" "x+" "y+"
extern const char *const timing_tracks[2];           // "t" "v"
extern const char *const blur_add[1];                // "blur"
extern const char *const valid_add[1];               // "valid"
extern const char *const motion_blur_add[3]; // "Motion blur" "Exposure time" "Number of samples"
extern const char *const preference_constants[DOC_N_PREFERENCES];

// ---- the document record
// One key of a path: its frame and its record in the multipath.
struct DOC_key {
    int frame;
    MP_path *rec;
};
struct DOC_index; // the paths and their keys, kept beside the multipath (doc_index.cpp)

// A roto document: the multipath and what the program keeps with it. Every operation below that
// takes one reads and changes only it, so two documents never mix; none reads a panel.
struct ROTO_doc {
    MP_head *mp = nullptr;         // the paths' keys and the preferences record (owned)
    MP_path *prefs = nullptr;      // the "preferences" record, in mp; null whenever mp is
    char *file = nullptr;          // the .mp file name (owned, malloc'd), or null
    char *source_prefix = nullptr; // the source image prefix (owned, malloc'd), or null
    int changed = 0;               // unsaved modifications; a successful save sets it to 0
    // The frame range and viewport options (owned). The document reads the range from it and
    // writes the document's range back into it; a load makes one from the environment when
    // there is none.
    ANI *ani = nullptr;
    DOC_index *index = nullptr; // made on first use (owned)
};
// A document of its own (for a program or module that keeps several), and its end.
ROTO_doc *doc_new(void);
void doc_destroy(ROTO_doc *doc);
// Loads `file` into the document (a missing file starts an empty one; no panel is touched):
// what init_mp does for the program's document, for any document. 0, or -1 after the message
// with the document left as it was.
int doc_load(ROTO_doc *doc, const char *file);
// Writes the document to `file` (its own name when null) as one atomic save; 0 when written.
int doc_save(ROTO_doc *doc, const char *file);

// The program's document: the editor's and the batch run's.
extern ROTO_doc roto_doc;
// The names the program has always used for it, as forwards to its members.
extern MP_head *&head;        // the document; null before the first init_mp
extern MP_path *&preferences; // its "preferences" record; null whenever head is
extern char *&roto_file;      // the .mp file name (owned, malloc'd), or null
extern char *&ras_prefix;     // source image prefix (owned, malloc'd), or null
extern int &changed;          // unsaved modifications; a successful save sets it to 0
extern ANI *&ani;             // the frame range and viewport options of the program
// The editor's current path and point.
extern char *cur_prefix; // name of the current path (owned, malloc'd), or null
extern int cur_point;    // current point of the current path, -1 for none
// Forgets the program's document and every global above (the hooks' owners stay), with `ani`
// destroyed: tests, and a program that starts over.
void document_reset(void);
// Failures are one line each through this sink (standard error by default; null restores it).
void DOC_set_message_sink(MSG_sink sink);

// ---- paths and keys
// The path names in list order (by character code, as the main panel's list keeps them).
std::vector<std::string> doc_path_names(const ROTO_doc *doc);
bool doc_has_path(const ROTO_doc *doc, const char *path);
// The keys of a path, sorted by frame (empty for a path without keys). Valid until the document
// changes.
const std::vector<DOC_key> &doc_keys(const ROTO_doc *doc, const char *path);
MP_path *doc_key_at(const ROTO_doc *doc, const char *path, int frame); // or null
// The key of the path that comes first in the document (the one whose path settings count).
MP_path *doc_first_key(const ROTO_doc *doc, const char *path);
// Adding, inserting (at list position `place`), deleting and renaming records of the document,
// with its index kept up to date. 0 / -1 as the multipath's own operations.
int doc_add_record(ROTO_doc *doc, MP_path *rec);
int doc_insert_record(ROTO_doc *doc, MP_path *rec, int place);
void doc_delete_record(ROTO_doc *doc, MP_path *rec, int destroy);
void doc_rename_record(ROTO_doc *doc, MP_path *rec, const char *name);
// A preference, or `fallback` when the document has none.
float doc_pref(const ROTO_doc *doc, const char *name, float fallback);

// ---- the shape of a path at a frame, validity
// mp_interp_path for any document.
MP_path *doc_shape(const ROTO_doc *doc, const char *path, float t);
// The shape at instant t of frame `frame`: the key at the frame when t is (within 0.001) the
// frame, else doc_shape. A result named "tmp" is the caller's.
MP_path *doc_shape_at(const ROTO_doc *doc, const char *path, int frame, float t);
int doc_is_valid(const ROTO_doc *doc, const char *path, int frame); // DOC_VALID or DOC_INVALID
int doc_interior(const ROTO_doc *doc, const char *path);            // of its first key
// The validity of the interval holding `frame` (mode DOC_VALID or not), as mp_set_valid.
void doc_set_valid(ROTO_doc *doc, const char *path, int frame, int mode, int *has_previous,
                   int *has_next);
// Toggles the validity of the interval of the path holding `frame` (nothing at a key).
void doc_toggle_valid(ROTO_doc *doc, const char *path, int frame);
// A key of the path at `frame` with the shape there and the validity rules of the key toggle
// (null when the path has no key or already has one there); removing one (0, -1 no key at
// `frame`, -2 the path's only key).
MP_path *doc_key_add(ROTO_doc *doc, const char *path, int frame);
int doc_key_remove(ROTO_doc *doc, const char *path, int frame);

// ---- hooks of the program's panels and windows
// The document refreshes parts of the editor (the main panel's path fields, the frame window,
// the overlay line colours, the source dialog, the preview font) only where the editor has built
// them, and the program's document learns the current frame, the display mode and the path list
// from the panel that holds them: the document itself links no panel. Every member is null until
// the editor (or the batch run's panel) fills it in while building the window or panel it
// belongs to. A call site runs a function only when it is set and, where a window is named beside
// it, only while that window is open (id >= 1).
struct DOC_hooks {
    // Main panel (set by init_hui), called only while the live panel says a panel is there.
    void (*hui_set_path)(void); // refresh "Path name", "key", "closed", "interior", blur fields
    // The editor's part of picking a line of "Path names" after the document made it current
    // ("Path name" field, path fields, rotation centre, redraw).
    void (*path_picked)(void);
    // Frame window (set by frame_window_init), called only while *frame_window >= 1.
    const int32_t *frame_window; // the frame window's identifier
    void (*frame_window_display)(void);
    void (*frame_window_set_frame_path)(int frame, int row);
    // Image window: reload the overlay line colours from the preferences, called only while
    // *image_window >= 1.
    const int32_t *image_window;
    void (*set_line_color)(void);
    // Source dialog ("Roto source"): when it is open, its "prefix", "min", "max" and "step"
    // fields set from the document after a load.
    void (*source_fill)(void);
    // Preview playback: define the raster font of preview frames (needs no window).
    void (*define_preview_font)(void);
    // Program start: print the usage text and end the program.
    void (*usage)(void);
    // Undo store: record the state before a change (path name, frame or value, kind).
    void (*undo_save)(const char *path, int value, int kind);

    // The live panel (set with the panel that holds them): the panel's "frame", "show", the
    // selected line of "Path names" and its lines. Unset: the first frame of the range, Roto,
    // 0, and the document's own path names.
    bool (*live_panel)(void); // the program has a panel now
    int (*live_frame)(void);
    int (*live_show)(void);
    int (*live_row)(void);
    std::vector<std::string> (*live_paths)(void);
    // The panel's path list: a path added (kept sorted, once), the list emptied.
    void (*list_add)(const char *path);
    void (*list_clear)(void);
    // The panel's "frame" set, when a document is loaded.
    void (*frame_set)(int frame);
    // A new path made: the panel's path fields set to a new path's ("closed" and "interior" off,
    // "Blur flag" Mid).
    void (*new_path_fields)(void);
    // Line `row` of the path list selected; its text, or "" when the list has no such line.
    // Unset: the current path is the one acted on.
    std::string (*pick_row)(int row);
};
extern DOC_hooks doc_hooks;

// ---- setup and naming
// Creates or loads the document from `file` (a missing file starts an empty one) and makes sure
// the preferences record exists. 0 on success; -1 when no file name is given (after the message
// and the usage hook) or when the file exists but cannot be both read and written, or cannot be
// loaded: then the current document is left as it was, and the program start ends with status
// 255 while the source dialog keeps the artist's work.
int init_mp(const char *file);
// Gives a key without handle tracks the four of bezier_handle_tracks, every point with default
// Bezier handles for "x" and "y"; nothing when it has an "x-" track.
void mp_check_bezier_handles(MP_path *path);
void mp_new(void); // a new path "path_<N+1>" with one key at the current frame, made current
// The path name of a record name (before the first full stop) into `out` of `size` bytes,
// cut to fit. "preferences" is copied whole; a name without a full stop is copied whole after
// "ERROR: cannot find prefix for %s\n".
void mp_prefix(const char *record_name, char *out, size_t size = DOC_NAME_SIZE);
int mp_frame_number(const char *record_name); // after the last full stop; 0 and a message if none
// A constant's value, or `fallback` (silently) when the record lacks it.
float doc_const_or(const MP_path *p, const char *name, float fallback);
MP_path *mp_get_cur_path(void); // key of the current path at the panel's "frame", or null
MP_path *mp_get_a_path(void);   // first key of the current path in document order, or null
void mp_set_preferences(void);  // stores ras_prefix as the name of preferences constant 0
// Makes `name` the current path (a record name "path.12" is cut at the last full stop); null
// clears it. Tells the frame window the current frame and list selection.
void set_cur_prefix(const char *name);

// ---- the live panel's state
// The current frame, the display mode and the path list live in widgets of the program's panel
// ("frame", "show", "Path names"); the document reads them through the live hooks above.
enum { DOC_SHOW_ROTO = 0, DOC_SHOW_MATTE = 1, DOC_SHOW_IMAGE = 2 }; // the "show" choices
// The frame the program's document works at: the panel's "frame", or the first frame of the
// range when there is no such widget.
int mp_current_frame(void);
int doc_show_mode(void); // "show", or Roto when there is no such widget
int doc_path_row(void);  // the selected line of "Path names", 0 without the list
// The path list in list order: the lines of "Path names"; without that list, the document's path
// names sorted as the list keeps them.
std::vector<std::string> doc_path_list(void);

// ---- the shape of a path at a frame
// The key of `name` at t when t is at or before the first key (the first key) or after the
// last (the last key); otherwise a new record named "tmp", blended from up to four neighbouring
// keys, that the caller destroys with MP_path_destroy. A result not named "tmp" belongs to the
// document: neither destroy nor rename it. Null when the path has no keys.
MP_path *mp_interp_path(const char *name, float t);

// ---- validity, interior and blur
int mp_is_valid(const char *path, int frame); // DOC_VALID (1) or DOC_INVALID (5)
// From the frame window: makes row `row` of "Path names" the selected and current path, then
// toggles the validity of the interval holding `frame`. `x` (the click position) is unused.
void mp_toggle_valid(int row, int frame, int x);
// For the current path, makes the interval holding `frame` valid (mode 1) or invalid (other
// modes). Reports whether a previous and a next key exist; nothing is written or reported when
// `frame` is a key. Either report pointer may be null.
void mp_set_valid(int frame, int mode, int *has_previous, int *has_next);
int mp_interior(const char *path); // "interior" of its first key; 0 after a message if no key
// Setting and removing the current path's key at `frame` with the validity rules of the key
// toggle. mp_key_add gives the new key (added to the document), or null when the path has no
// key or already has one at `frame`. mp_key_remove gives 0 when removed, -1 when there is no
// key at `frame`, -2 when it is the path's only key (kept). Neither prints, records undo or
// counts the change itself beyond mp_set_valid's writes: the key toggle does that.
MP_path *mp_key_add(int frame);
int mp_key_remove(int frame);

// ---- editing: the selection and the edit operations (doc_edit.cpp)
// The points of a path an edit acts on: indexes sorted and once each. A selection names points by
// index, so it holds on every key of the path (its keys have the same points).
struct DOC_selection {
    std::string path;
    std::vector<int> points;
};
// Every point of the path's key at `frame` (none without a key).
DOC_selection doc_select_all(const ROTO_doc *doc, const char *path, int frame);
DOC_selection doc_select_point(const char *path, int point); // none for a negative index
// The interval from `begin` to `end` of the path's key at `frame`: the points between them in
// index order, or, when end is before begin, from begin past the last point round to end (on an
// open path too). Indexes that are no point of the key are left out.
DOC_selection doc_select_interval(const ROTO_doc *doc, const char *path, int frame, int begin,
                                  int end);
bool doc_in_interval(int begin, int end, int point); // the rule above for one index
bool doc_selected(const DOC_selection *sel, int point);
// The keys of the path in document order (doc_keys has them by frame); records without a full
// stop are no key of any path.
std::vector<MP_path *> doc_keys_in_order(const ROTO_doc *doc, const char *path);

// The edit operations. Each acts on the document passed alone (no panel, window or global),
// counts what it changes in doc->changed, and gives 0 when done, -1 (silently) when there is
// nothing to act on: no document, no key of the path at the frame, no such point. Selected
// indexes that are no point of a key are passed over. A point's handles are its "x-" "y-"
// (incoming) and "x+" "y+" (outgoing) tracks, written only where the key has them.
enum { DOC_HANDLE_IN = 0, DOC_HANDLE_OUT = 1 };
enum { DOC_AXIS_X = 1, DOC_AXIS_Y = 2 };
// The selected points of the key at `frame` and their handles moved by (dx, dy). One change.
int doc_move_points(ROTO_doc *doc, const DOC_selection *sel, int frame, float dx, float dy);
// Point `point` of the key at `frame` to (x, y), its handles moved with it. One change.
int doc_set_point(ROTO_doc *doc, const char *path, int frame, int point, float x, float y);
// A handle of the point to (x, y); unless the point has a break the other handle becomes its
// mirror image through the point. -1 also for a key without handle tracks. One change.
int doc_set_handle(ROTO_doc *doc, const char *path, int frame, int point, int side, float x,
                   float y);
// The selected points of the key at `frame`, and their handles, scaled about (cx, cy): an x
// becomes cx + (x0 - cx) * sx, a y cy + (y0 - cy) * sy, on the axes named in `axes` only (the
// other axis is not written). x0 and y0 are the values in `from` (a copy of the key taken when a
// drag began, so that factors count from there and do not add up), or in the key itself when
// `from` is null. One change.
int doc_scale_points(ROTO_doc *doc, const DOC_selection *sel, int frame, const MP_path *from,
                     int axes, float cx, float cy, float sx, float sy);
// The same points turned clockwise (y up) by `angle` radians about (cx, cy), from `from` or the
// key itself as above. One change.
int doc_rotate_points(ROTO_doc *doc, const DOC_selection *sel, int frame, const MP_path *from,
                      float cx, float cy, double angle);
// A point appended to the key at `frame` at (x, y), with default handles; the point before it
// gets default handles again unless `keep_previous` (its handles were placed by hand), and a
// first point takes the curve type `first_type`. Its index. One change.
int doc_append_point(ROTO_doc *doc, const char *path, int frame, float x, float y,
                     bool keep_previous, int first_type);
// A point inserted at curve parameter u (0..1) of every key of the path, each keeping its shape
// (MP_insert_xy_t). The new point's index (of the path's last key in document order; keys in
// step agree), or -1 without a key. One change.
int doc_insert_point(ROTO_doc *doc, const char *path, float u);
// The selected points deleted from every key of the path. One change.
int doc_delete_points(ROTO_doc *doc, const DOC_selection *sel);
// The key toggle: a key of the path at `frame` set (doc_key_add: the shape there, the
// neighbours' validity) or removed (doc_key_remove's results). One change besides the validity
// codes written.
MP_path *doc_set_key(ROTO_doc *doc, const char *path, int frame);
int doc_remove_key(ROTO_doc *doc, const char *path, int frame);
// Every key of the path deleted (one change), or renamed to `name` keeping its frame (a change a
// key; its own name changes nothing). Renaming gives -2 for a name with a full stop, -3 for a
// name the document already uses (a path's, or a record's such as "preferences").
int doc_delete_path(ROTO_doc *doc, const char *path);
int doc_rename_path(ROTO_doc *doc, const char *path, const char *name);
// The path's settings on every key: "interior" (one change), the closed flag (the first and
// last points get default handles again), "blur" (the decay coefficient) and "blur_flag" (a
// change a key each).
int doc_set_interior(ROTO_doc *doc, const char *path, int interior);
int doc_set_closed(ROTO_doc *doc, const char *path, int closed);
int doc_set_blur(ROTO_doc *doc, const char *path, float blur);
int doc_set_blur_flag(ROTO_doc *doc, const char *path, int flag);
// The curve type (MP_BSPLINE ...; MP_type_write types the point's whole span) or the break flag
// of the selected points on every key; a Bezier type gives keys without handle tracks their
// handles. A change a key written.
int doc_set_point_type(ROTO_doc *doc, const DOC_selection *sel, int type);
int doc_set_break(ROTO_doc *doc, const DOC_selection *sel, int flag);

#endif
