// Undo: one level. Before each undoable change the operation records what it is about to change
// (copies of whole keys, a name, a point type); "Undo" puts it back and greys itself out.
//
// A change to the keys of a path (a path deleted, a key added or removed, points inserted,
// deleted or resampled) keeps a copy of every key of the path: adding or removing a key also
// rewrites the validity codes of its neighbours, which an undo must give back as they were.
//
// The store holds as many key copies as the path has keys: it grows with the path, so a path of
// any number of keys is saved whole, and no copy is ever written past its end. Each copy goes
// back to the place in the document it was taken from, so that an undo gives back the very same
// document (the same file when saved).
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

enum {
    UNDO_NEW_PATH = 0,
    UNDO_EDIT = 1,
    UNDO_DELETE_PATH = 3,
    UNDO_KEY_ADDED = 4,
    UNDO_KEY_REMOVED = 5,
    UNDO_POINT_TYPE = 6,
    UNDO_BREAK = 7,
    UNDO_STRUCTURE = 8,
};

struct UndoStore {
    int kind = -1;
    std::vector<MP_path *> copies; // owned until restored
    std::vector<int> places;       // each copy's position in the document when it was taken
    std::string name;              // a record name "%s.%d", or a path name
    std::string removed;           // the record name of a removed key
    int type = 0;                  // a saved point type
    float center_x = 0, center_y = 0;
    int center_valid = 0;
};
UndoStore store;

void drop_copies(void)
{
    for (MP_path *p : store.copies)
        MP_path_destroy(p);
    store.copies.clear();
    store.places.clear();
}

void keep_copy(MP_path *key)
{
    store.copies.push_back(MP_path_copy(key));
    store.places.push_back(MP_path_index(head, key));
}

std::string record_name(const char *path, int frame)
{
    return std::string(path) + "." + std::to_string(frame);
}

// The keys of `path` in document order.
std::vector<MP_path *> keys_of(const char *path)
{
    std::vector<MP_path *> keys;
    for (MP_path *p = MP_path_next(head, nullptr); p; p = MP_path_next(head, p)) {
        char name[DOC_NAME_SIZE];
        mp_prefix(MP_path_name(p), name);
        if (std::strcmp(name, "preferences") != 0 && std::strcmp(name, path) == 0)
            keys.push_back(p);
    }
    return keys;
}

// The lines that tell which keys an undo adds back: all saved copies, or only the copy of the
// record `only`.
void announce(const char *only)
{
    std::vector<const char *> names;
    for (MP_path *p : store.copies)
        if (!only || std::strcmp(MP_path_name(p), only) == 0)
            names.push_back(MP_path_name(p));
    std::printf("Adding back %d paths\n", (int)names.size());
    for (const char *n : names)
        std::printf("Adding back path %s\n", n);
    std::fflush(stdout);
}

// Takes the saved copies back into the document at their places (in the order they were taken,
// which is document order); the store gives them up.
void add_back(void)
{
    for (size_t i = 0; i < store.copies.size(); i++) {
        MP_path *p = store.copies[i];
        if (MP_path_insert(head, p, store.places[i]) < 0)
            MP_path_destroy(p);
    }
    store.copies.clear();
    store.places.clear();
}

} // namespace

void undo_reset(void)
{
    drop_copies();
    store = UndoStore{};
}

void undo_save(const char *path, int value, int kind)
{
    if (!path || !head)
        return;
    store.kind = kind;
    switch (kind) {
    case UNDO_KEY_ADDED:
    case UNDO_KEY_REMOVED:
    case UNDO_DELETE_PATH:
    case UNDO_STRUCTURE: {
        drop_copies();
        for (MP_path *k : keys_of(path))
            keep_copy(k);
        if (kind == UNDO_DELETE_PATH || kind == UNDO_STRUCTURE) {
            std::printf("Saved %d paths\n", (int)store.copies.size());
            std::fflush(stdout);
        }
        store.name = path;
        store.removed = kind == UNDO_KEY_REMOVED ? record_name(path, value) : std::string();
        break;
    }
    case UNDO_NEW_PATH:
        store.name = record_name(path, value);
        break;
    case UNDO_EDIT: {
        drop_copies();
        const std::string name = record_name(path, value);
        if (MP_path *k = MP_path_find(head, name.c_str()))
            keep_copy(k);
        else
            std::fprintf(stderr, "Cannot find %s, should really be able to\n", name.c_str());
        store.center_x = rotate_center_x;
        store.center_y = rotate_center_y;
        store.center_valid = rotate_center_valid;
        break;
    }
    case UNDO_POINT_TYPE:
        store.type = value;
        break;
    default:
        break;
    }
    HUI_set_active(hui, "Undo");
}

void undo(void)
{
    const int kind = store.kind;
    store.kind = -1;
    switch (kind) {
    case UNDO_DELETE_PATH:
    case UNDO_KEY_REMOVED:
    case UNDO_KEY_ADDED:
        if (kind == UNDO_DELETE_PATH)
            announce(nullptr);
        else if (kind == UNDO_KEY_REMOVED)
            announce(store.removed.c_str());
        for (MP_path *k : keys_of(store.name.c_str()))
            MP_path_delete(head, k, 1);
        add_back();
        if (kind == UNDO_DELETE_PATH)
            HUI_scrolling_list_sorted_add(hui, "Path names", store.name.c_str());
        hui_set_path();
        break;
    case UNDO_EDIT:
        // Without a saved copy (the key was not found when saving) the key is left as it is.
        if (cur_prefix && !store.copies.empty()) {
            const std::string name = record_name(cur_prefix, mp_current_frame());
            if (MP_path *k = MP_path_find(head, name.c_str()))
                MP_path_delete(head, k, 1);
        }
        add_back();
        rotate_center_x = store.center_x;
        rotate_center_y = store.center_y;
        rotate_center_valid = store.center_valid;
        break;
    case UNDO_STRUCTURE:
        for (MP_path *k : keys_of(store.name.c_str()))
            MP_path_delete(head, k, 1);
        add_back();
        break;
    case UNDO_NEW_PATH:
        if (MP_path *k = MP_path_find(head, store.name.c_str())) {
            char path[DOC_NAME_SIZE];
            mp_prefix(store.name.c_str(), path);
            MP_path_delete(head, k, 1);
            HUI_scrolling_list_delete(hui, "Path names", path);
            if (cur_prefix && std::strcmp(cur_prefix, path) == 0)
                set_cur_prefix(nullptr);
        }
        break;
    case UNDO_POINT_TYPE: {
        static const struct {
            int type, entry;
        } entries[] = {{MP_BSPLINE, 0}, {MP_PBLEND, 1}, {MP_LINEAR, 2}, {MP_BEZIER, 3}};
        for (const auto &e : entries)
            if (e.type == store.type)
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
    if (view)
        view_redraw(view);
    frame_window_refresh();
    HUI_set_inactive(hui, "Undo");
}
