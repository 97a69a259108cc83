// The editor's undo store: the last undoable change as one step, with the keys of its path as
// they were before the change and as they are once it is finished, each with its place in the
// document, so that the change can be taken back and played again.
//
// Only the last step is kept: "Undo" takes it back and greys itself out. A step holds whole
// copies of keys, two of each key at the most (before and after): with 100 points a key is about
// 4 KB (2.4 KB of values, 1.6 KB of point records), so a step on a path keyed on 2000 frames
// holds about 16 MB.
#ifndef ROTO_UNDO_H
#define ROTO_UNDO_H

#include "mp.h"

#include <memory>
#include <string>
#include <vector>

// What a step undoes; the values are those the document's hook passes (a new path is 0).
enum UNDO_kind {
    UNDO_NEW_PATH = 0,    // a path made: its first key
    UNDO_EDIT = 1,        // one key edited (move, scale, rotate, paste), and the rotation centre
    UNDO_DELETE_PATH = 3, // a path deleted: all its keys
    UNDO_KEY_ADDED = 4,   // a key set (the neighbours' validity changes with it)
    UNDO_KEY_REMOVED = 5, // a key removed (likewise)
    UNDO_POINT_TYPE = 6,  // the current point's type changed
    UNDO_BREAK = 7,       // the current point's break toggled
    UNDO_STRUCTURE = 8,   // points inserted, deleted or resampled on every key
};

struct UNDO_free_key {
    void operator()(MP_path *p) const { MP_path_destroy(p); }
};
// A copy of a key outside the document, and its place (index in the record list) when taken.
struct UNDO_key {
    std::unique_ptr<MP_path, UNDO_free_key> rec;
    int place;
};
// One change. `before` holds the keys it concerns as they were: the edited key for UNDO_EDIT,
// none for UNDO_NEW_PATH, every key of the path otherwise; `after` the same keys once the change
// is finished (none when the path was deleted).
struct UNDO_step {
    int kind = -1; // UNDO_*, -1 for none
    std::string path;
    int value = 0; // the frame (kinds 0, 1, 4, 5) or the old point type (6), as undo_save had it
    std::vector<UNDO_key> before, after;
    bool finished = false;            // `after` taken
    float center_x = 0, center_y = 0; // the rotation centre before an UNDO_EDIT
    int center_valid = 0;
};

// Records the state before a change of `path` (`value`: the frame for kinds 0, 1, 4 and 5, the
// old point type for 6, else 0) as the new step; the step before is finished and let go. Makes
// "Undo" active. A new path's step (the document calls it once the path is made) is finished at
// once.
void undo_save(const char *path, int value, int kind);
// The change recorded by the last undo_save is done: its keys after it are taken now. The
// handlers call it when an edit ends; a step not ended is finished at the next undo_save or undo.
void undo_end(void);
void undo(void); // "Undo": finishes the step, takes it back, greys "Undo" out
void undo_reset(void);
// The step the store holds (kind -1 when none); valid until the next call of this module.
const UNDO_step *undo_current(void);
// Puts the keys the step kept (before the change, or after it) back into the program's document
// in place of the path's keys now: the edited key alone for UNDO_EDIT, every key of the path
// otherwise. Nothing else (panel, rotation centre) is touched; the step keeps its copies.
void undo_replay(const UNDO_step *step, bool after);

#endif
