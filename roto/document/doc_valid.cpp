// Per-frame validity, interior and keys. Each key's "valid" code says whether the frame interval
// just before it and just after it are valid (1 both, 2 before invalid, 3 after invalid, 4
// neither); the interval between two keys is invalid when both keys say so.
#include "doc_int.h"

#include <cstring>
#include <string>

DOC_around doc_around(const char *path, int frame)
{
    DOC_around a = {nullptr, nullptr, nullptr};
    if (!head || !path)
        return a;
    int fprev = 0, fnext = 0;
    for (MP_path *p = MP_path_next(head, nullptr); p; p = MP_path_next(head, p)) {
        const char *rec = MP_path_name(p);
        if (!doc_is_key_of(rec, path))
            continue;
        int f = mp_frame_number(rec);
        if (f == frame) {
            if (!a.at)
                a.at = p;
        } else if (f < frame) {
            if (!a.prev || f > fprev) {
                a.prev = p;
                fprev = f;
            }
        } else if (!a.next || f < fnext) {
            a.next = p;
            fnext = f;
        }
    }
    return a;
}

// A key's code; one without the constant, or with a value outside 1..4, counts as 1.
static int valid_code(const MP_path *key)
{
    if (!doc_has_const(key, "valid"))
        return 1;
    int v = MP_constant_read_int(key, "valid");
    return v >= 1 && v <= 4 ? v : 1;
}

static void write_code(MP_path *key, int code)
{
    if (!doc_has_const(key, "valid"))
        MP_constant_add(key, 1, valid_add);
    MP_constant_write(key, "valid", (float)code);
    changed++;
}

static bool after_invalid(int code)
{
    return code == 3 || code == 4;
}

static bool before_invalid(int code)
{
    return code == 2 || code == 4;
}

// The code with its after side (or before side) set to the wanted state, the other kept.
static int with_after(int code, bool invalid)
{
    return (before_invalid(code) ? 2 : 1) + (invalid ? 2 : 0);
}

static int with_before(int code, bool invalid)
{
    return (after_invalid(code) ? 3 : 1) + (invalid ? 1 : 0);
}

int mp_is_valid(const char *path, int frame)
{
    DOC_around a = doc_around(path, frame);
    if (a.at)
        return DOC_VALID;
    int p = a.prev ? (after_invalid(valid_code(a.prev)) ? DOC_INVALID : DOC_VALID) : 0;
    int n = a.next ? (before_invalid(valid_code(a.next)) ? DOC_INVALID : DOC_VALID) : 0;
    if (p && n) {
        if (p == n)
            return p;
        return doc_fail(DOC_VALID, "ERROR: min_valid != max_valid, frame %d, path %s\n", frame,
                        path);
    }
    if (n)
        return n;
    if (p)
        return p;
    return DOC_VALID;
}

// Makes row `row` of "Path names" the selected and current path, as a pick in the list does.
// False when the list has no such row.
static bool pick_row(int row)
{
    HUI_widget *list = HUI_find_widget(hui, "Path names");
    if (!list)
        return cur_prefix != nullptr; // no panel: the current path stays the one acted on
    int n = HUI_scrolling_list_length(hui, "Path names");
    if (row < 0 || row >= n)
        return false;
    HUI_set_widget_int(list, row);
    char line[HUI_ONE_STRING];
    HUI_get_one_string(hui, "Path names", line);
    if (!line[0])
        return false;
    set_cur_prefix(line);
    if (doc_hooks.path_picked)
        doc_hooks.path_picked();
    return true;
}

void mp_toggle_valid(int row, int frame, int x)
{
    (void)x;
    if (!pick_row(row))
        return;
    DOC_around a = doc_around(cur_prefix, frame);
    if (a.at)
        return;
    if (a.prev) {
        int c = valid_code(a.prev);
        write_code(a.prev, with_after(c, !after_invalid(c)));
    }
    if (a.next) {
        int c = valid_code(a.next);
        write_code(a.next, with_before(c, !before_invalid(c)));
    }
}

void mp_set_valid(int frame, int mode, int *has_previous, int *has_next)
{
    DOC_around a = doc_around(cur_prefix, frame);
    if (a.at)
        return;
    bool invalid = mode != DOC_VALID;
    if (a.prev)
        write_code(a.prev, with_after(valid_code(a.prev), invalid));
    if (a.next)
        write_code(a.next, with_before(valid_code(a.next), invalid));
    if (has_previous)
        *has_previous = a.prev != nullptr;
    if (has_next)
        *has_next = a.next != nullptr;
}

int mp_interior(const char *path)
{
    if (head && path)
        for (MP_path *p = MP_path_next(head, nullptr); p; p = MP_path_next(head, p))
            if (doc_is_key_of(MP_path_name(p), path))
                return (int)doc_const_or(p, "interior", 0.0f);
    return doc_fail(0, "Can't find path with prefix %s\n", path ? path : "(null)");
}

MP_path *mp_key_add(int frame)
{
    if (!head || !cur_prefix)
        return nullptr;
    std::string name = std::string(cur_prefix) + "." + std::to_string(frame);
    if (MP_path_find(head, name.c_str()))
        return nullptr;
    bool was_valid = mp_is_valid(cur_prefix, frame) == DOC_VALID;
    MP_path *shape = mp_interp_path(cur_prefix, (float)frame);
    if (!shape)
        return nullptr;
    MP_path *key = std::strcmp(MP_path_name(shape), "tmp") == 0 ? shape : MP_path_copy(shape);
    if (!key)
        return nullptr;
    int has_prev = 0, has_next = 0;
    mp_set_valid(frame, DOC_VALID, &has_prev, &has_next);
    // Where the path was invalid, the new key keeps the outer sides invalid.
    static const int codes[2][2] = {{4, 2}, {3, 1}}; // [has_prev][has_next]
    int code = was_valid ? 1 : codes[has_prev][has_next];
    if (!doc_has_const(key, "valid"))
        MP_constant_add(key, 1, valid_add);
    MP_constant_write(key, "valid", (float)code);
    MP_path_rename(key, name.c_str());
    if (MP_path_add(head, key) < 0) {
        MP_path_destroy(key);
        return nullptr;
    }
    return key;
}

int mp_key_remove(int frame)
{
    if (!head || !cur_prefix)
        return -1;
    int keys = 0;
    for (MP_path *p = MP_path_next(head, nullptr); p; p = MP_path_next(head, p))
        if (doc_is_key_of(MP_path_name(p), cur_prefix))
            keys++;
    if (keys < 2)
        return -2;
    MP_path *key = doc_around(cur_prefix, frame).at;
    if (!key)
        return -1;
    int code = valid_code(key);
    // The undo store keeps its own copy of a removed key, so the document's record is freed.
    MP_path_delete(head, key, 1);
    mp_set_valid(frame, code == 1 ? DOC_VALID : DOC_INVALID, nullptr, nullptr);
    return 0;
}
