// Per-frame validity, interior and keys. Each key's "valid" code says whether the frame interval
// just before it and just after it are valid (1 both, 2 before invalid, 3 after invalid, 4
// neither); the interval between two keys is invalid when both keys say so.
#include "doc_int.h"

#include <algorithm>
#include <cstring>
#include <string>

DOC_around doc_around(const ROTO_doc *doc, const char *path, int frame)
{
    DOC_around a = {nullptr, nullptr, nullptr};
    const std::vector<DOC_key> &keys = doc_keys(doc, path);
    auto at = std::lower_bound(keys.begin(), keys.end(), frame,
                               [](const DOC_key &k, int f) { return k.frame < f; });
    if (at != keys.begin()) {
        // The first of the keys at the largest frame below.
        auto prev = at - 1;
        while (prev != keys.begin() && (prev - 1)->frame == prev->frame)
            --prev;
        a.prev = prev->rec;
    }
    auto after = at;
    if (at != keys.end() && at->frame == frame) {
        a.at = at->rec;
        while (after != keys.end() && after->frame == frame)
            ++after;
    }
    if (after != keys.end())
        a.next = after->rec;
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

static void write_code(ROTO_doc *doc, MP_path *key, int code)
{
    if (!doc_has_const(key, "valid"))
        MP_constant_add(key, 1, valid_add);
    MP_constant_write(key, "valid", (float)code);
    doc->changed++;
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

int doc_is_valid(const ROTO_doc *doc, const char *path, int frame)
{
    DOC_around a = doc_around(doc, path, frame);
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

int mp_is_valid(const char *path, int frame)
{
    return doc_is_valid(&roto_doc, path, frame);
}

void doc_toggle_valid(ROTO_doc *doc, const char *path, int frame)
{
    DOC_around a = doc_around(doc, path, frame);
    if (a.at)
        return;
    if (a.prev) {
        int c = valid_code(a.prev);
        write_code(doc, a.prev, with_after(c, !after_invalid(c)));
    }
    if (a.next) {
        int c = valid_code(a.next);
        write_code(doc, a.next, with_before(c, !before_invalid(c)));
    }
}

void mp_toggle_valid(int row, int frame, int x)
{
    (void)x;
    // The row of the panel's list picked, as a pick in the list does; without the panel the
    // current path is the one acted on.
    if (doc_hooks.pick_row) {
        const std::string line = doc_hooks.pick_row(row);
        if (line.empty())
            return;
        set_cur_prefix(line.c_str());
        if (doc_hooks.path_picked)
            doc_hooks.path_picked();
    } else if (!cur_prefix) {
        return;
    }
    doc_toggle_valid(&roto_doc, cur_prefix, frame);
}

void doc_set_valid(ROTO_doc *doc, const char *path, int frame, int mode, int *has_previous,
                   int *has_next)
{
    DOC_around a = doc_around(doc, path, frame);
    if (a.at)
        return;
    bool invalid = mode != DOC_VALID;
    if (a.prev)
        write_code(doc, a.prev, with_after(valid_code(a.prev), invalid));
    if (a.next)
        write_code(doc, a.next, with_before(valid_code(a.next), invalid));
    if (has_previous)
        *has_previous = a.prev != nullptr;
    if (has_next)
        *has_next = a.next != nullptr;
}

void mp_set_valid(int frame, int mode, int *has_previous, int *has_next)
{
    doc_set_valid(&roto_doc, cur_prefix, frame, mode, has_previous, has_next);
}

int doc_interior(const ROTO_doc *doc, const char *path)
{
    if (MP_path *k = doc_first_key(doc, path))
        return (int)doc_const_or(k, "interior", 0.0f);
    return doc_fail(0, "Can't find path with prefix %s\n", path ? path : "(null)");
}

int mp_interior(const char *path)
{
    return doc_interior(&roto_doc, path);
}

MP_path *doc_key_add(ROTO_doc *doc, const char *path, int frame)
{
    if (!doc || !doc->mp || !path)
        return nullptr;
    const std::string name = std::string(path) + "." + std::to_string(frame);
    if (MP_path_find(doc->mp, name.c_str()))
        return nullptr;
    bool was_valid = doc_is_valid(doc, path, frame) == DOC_VALID;
    MP_path *shape = doc_shape(doc, path, (float)frame);
    if (!shape)
        return nullptr;
    MP_path *key = std::strcmp(MP_path_name(shape), "tmp") == 0 ? shape : MP_path_copy(shape);
    if (!key)
        return nullptr;
    int has_prev = 0, has_next = 0;
    doc_set_valid(doc, path, frame, DOC_VALID, &has_prev, &has_next);
    // Where the path was invalid, the new key keeps the outer sides invalid.
    static const int codes[2][2] = {{4, 2}, {3, 1}}; // [has_prev][has_next]
    int code = was_valid ? 1 : codes[has_prev][has_next];
    if (!doc_has_const(key, "valid"))
        MP_constant_add(key, 1, valid_add);
    MP_constant_write(key, "valid", (float)code);
    MP_path_rename(key, name.c_str());
    if (doc_add_record(doc, key) < 0) {
        MP_path_destroy(key);
        return nullptr;
    }
    return key;
}

MP_path *mp_key_add(int frame)
{
    return cur_prefix ? doc_key_add(&roto_doc, cur_prefix, frame) : nullptr;
}

int doc_key_remove(ROTO_doc *doc, const char *path, int frame)
{
    if (!doc || !doc->mp || !path)
        return -1;
    if (doc_keys(doc, path).size() < 2)
        return -2;
    MP_path *key = doc_around(doc, path, frame).at;
    if (!key)
        return -1;
    int code = valid_code(key);
    // The undo store keeps its own copy of a removed key, so the document's record is freed.
    doc_delete_record(doc, key, 1);
    doc_set_valid(doc, path, frame, code == 1 ? DOC_VALID : DOC_INVALID, nullptr, nullptr);
    return 0;
}

int mp_key_remove(int frame)
{
    return cur_prefix ? doc_key_remove(&roto_doc, cur_prefix, frame) : -1;
}
