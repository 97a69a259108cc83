// Undo: one level. Before each undoable change the handler records a step (undo_save): copies
// of the keys the change concerns, a name, a point type; when the change is done (undo_end) the
// same keys are copied again as they are after it. "Undo" puts the keys from before back and
// greys itself out.
//
// A change to the keys of a path (a path deleted, a key added or removed, points inserted,
// deleted or resampled, a point type or break changed on every key) keeps a copy of every key of
// the path: adding or removing a key also rewrites the validity codes of its neighbours, which an
// undo must give back as they were.
//
// A step holds as many key copies as the path has keys: it grows with the path, so a path of any
// number of keys is saved whole. Each copy goes back to the place in the document it was taken
// from, so that an undo gives back the very same document (the same file when saved); the step
// keeps its copies and puts copies of them back, so it can be played either way again.
//
// An undo that adds keys back tells so on standard output: "Adding back %d paths" and then
// "Adding back path %s" for each key it adds back. For a deleted path those are all its keys;
// for a removed key only that key, although the neighbours' copies go back too: they restore
// validity codes, not keys that were gone.
#include "editor.h"

#include "document.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{

UNDO_step step;
// An undo runs the panel's own actions (the point type, the break), which record steps of their
// own: those are not changes of the artist's and are not recorded.
bool undoing = false;

std::string record_name(const std::string &path, int frame)
{
    return path + "." + std::to_string(frame);
}

std::vector<UNDO_key> copies_of(const std::vector<MP_path *> &keys)
{
    std::vector<UNDO_key> copies;
    for (MP_path *k : keys)
        copies.push_back(UNDO_key{std::unique_ptr<MP_path, UNDO_free_key>(MP_path_copy(k)),
                                  MP_path_index(head, k)});
    return copies;
}

// The document's keys that a step of its kind concerns now: the edited key, or every key of the
// path.
std::vector<MP_path *> concerned_keys(const UNDO_step &s)
{
    if (s.kind != UNDO_EDIT)
        return doc_keys_in_order(&roto_doc, s.path.c_str());
    MP_path *k = MP_path_find(head, record_name(s.path, s.value).c_str());
    return k ? std::vector<MP_path *>{k} : std::vector<MP_path *>{};
}

void finish(UNDO_step &s)
{
    if (s.kind < 0 || s.finished || !head)
        return;
    s.after = copies_of(concerned_keys(s));
    s.finished = true;
}

// The lines that tell which keys an undo adds back: all copies from before the change, or only
// the copy of the record `only`.
void announce(const UNDO_step &s, const char *only)
{
    std::vector<const char *> names;
    for (const UNDO_key &k : s.before)
        if (!only || std::strcmp(MP_path_name(k.rec.get()), only) == 0)
            names.push_back(MP_path_name(k.rec.get()));
    std::printf("Adding back %d paths\n", (int)names.size());
    for (const char *n : names)
        std::printf("Adding back path %s\n", n);
    std::fflush(stdout);
}

} // namespace

void undo_reset(void)
{
    step = UNDO_step{};
    undoing = false;
}

const UNDO_step *undo_current(void)
{
    return &step;
}

void undo_save(const char *path, int value, int kind)
{
    if (!path || !head || undoing)
        return;
    // One level: the step before is finished and let go (a history would keep it).
    finish(step);
    step = UNDO_step{};
    step.kind = kind;
    step.path = path;
    step.value = value;
    switch (kind) {
    case UNDO_EDIT: {
        const std::string name = record_name(path, value);
        if (MP_path *k = MP_path_find(head, name.c_str()))
            step.before = copies_of({k});
        else
            std::fprintf(stderr, "Cannot find %s, should really be able to\n", name.c_str());
        step.center_x = rotate_center_x;
        step.center_y = rotate_center_y;
        step.center_valid = rotate_center_valid;
        break;
    }
    case UNDO_DELETE_PATH:
    case UNDO_KEY_ADDED:
    case UNDO_KEY_REMOVED:
    case UNDO_POINT_TYPE:
    case UNDO_BREAK:
    case UNDO_STRUCTURE:
        step.before = copies_of(doc_keys_in_order(&roto_doc, path));
        if (kind == UNDO_DELETE_PATH || kind == UNDO_STRUCTURE) {
            std::printf("Saved %d paths\n", (int)step.before.size());
            std::fflush(stdout);
        }
        break;
    case UNDO_NEW_PATH:
        finish(step); // recorded once the path is made; nothing of it was there before
        break;
    default:
        break;
    }
    HUI_set_active(hui, "Undo");
}

void undo_end(void)
{
    if (!undoing)
        finish(step);
}

void undo_replay(const UNDO_step *s, bool after)
{
    if (!s || s->kind < 0 || !head)
        return;
    const std::vector<UNDO_key> &keys = after ? s->after : s->before;
    if (s->kind == UNDO_EDIT && keys.empty())
        return; // the key was not there to copy: it is left as it is
    for (MP_path *k : concerned_keys(*s))
        doc_delete_record(&roto_doc, k, 1);
    // In the order they were taken (document order), each at its place.
    for (const UNDO_key &k : keys) {
        MP_path *p = MP_path_copy(k.rec.get());
        if (p && doc_insert_record(&roto_doc, p, k.place) < 0)
            MP_path_destroy(p);
    }
}

void undo(void)
{
    finish(step);
    // Taken back once: the store is empty afterwards (a history would keep the step for redo).
    const UNDO_step s = std::move(step);
    step = UNDO_step{};
    undoing = true;
    switch (s.kind) {
    case UNDO_DELETE_PATH:
    case UNDO_KEY_REMOVED:
    case UNDO_KEY_ADDED:
        if (s.kind == UNDO_DELETE_PATH)
            announce(s, nullptr);
        else if (s.kind == UNDO_KEY_REMOVED)
            announce(s, record_name(s.path, s.value).c_str());
        undo_replay(&s, false);
        if (s.kind == UNDO_DELETE_PATH)
            HUI_scrolling_list_sorted_add(hui, "Path names", s.path.c_str());
        hui_set_path();
        break;
    case UNDO_EDIT:
        undo_replay(&s, false);
        rotate_center_x = s.center_x;
        rotate_center_y = s.center_y;
        rotate_center_valid = s.center_valid;
        break;
    case UNDO_STRUCTURE:
        undo_replay(&s, false);
        break;
    case UNDO_NEW_PATH:
        if (MP_path_find(head, record_name(s.path, s.value).c_str())) {
            undo_replay(&s, false);
            HUI_scrolling_list_delete(hui, "Path names", s.path.c_str());
            if (cur_prefix && s.path == cur_prefix)
                set_cur_prefix(nullptr);
        }
        break;
    case UNDO_POINT_TYPE: {
        static const struct {
            int type, entry;
        } entries[] = {{MP_BSPLINE, 0}, {MP_PBLEND, 1}, {MP_LINEAR, 2}, {MP_BEZIER, 3}};
        for (const auto &e : entries)
            if (e.type == s.value)
                HUI_set_int(hui, "Point type", e.entry);
        type_callback(HUI_find_widget(hui, "Point type"), nullptr);
        break;
    }
    case UNDO_BREAK:
        if (HUI_widget *w = HUI_find_widget(hui, "break")) {
            HUI_set_widget_int(w, !HUI_get_widget_int(w));
            brk_callback(w, nullptr);
        }
        break;
    default:
        break;
    }
    undoing = false;
    if (view)
        view_redraw(view);
    frame_window_refresh();
    HUI_set_inactive(hui, "Undo");
}
