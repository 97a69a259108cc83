// Editing a document: the selection of points an edit acts on, and the edits themselves as
// operations on a document record, so that the image window, a script or a tracker make the same
// change the same way. Each takes the document it changes and touches nothing else: the caller
// decides what the pointer or the panel means, and records undo around the call.
//
//   1. helpers        a key's tracks, the keys of a path in document order
//   2. the selection
//   3. points         move, set a point or a handle, scale, rotate, append, insert, delete
//   4. keys and paths
//   5. the path's settings on every key
#include "doc_int.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// ---- 1. helpers

namespace
{

// The position and handle tracks by pairs: x, y, x-, y-, x+, y+ (even entries x, odd y).
const char *const xy_tracks[6] = {"x", "y", "x-", "y-", "x+", "y+"};

bool has_handles(const MP_path *p)
{
    return MP_get_track_index(p, "x-") >= 0;
}

// The key of the selection's path at `frame`, or null.
MP_path *selected_key(const ROTO_doc *doc, const DOC_selection *sel, int frame)
{
    return doc && sel ? doc_key_at(doc, sel->path.c_str(), frame) : nullptr;
}

// The path name of any record: before its first full stop, or the whole name.
std::string record_path(const MP_path *p)
{
    const char *name = MP_path_name(p);
    const char *dot = std::strchr(name, '.');
    return dot ? std::string(name, (size_t)(dot - name)) : std::string(name);
}

void add_xy(MP_path *k, int i, const char *tx, const char *ty, float dx, float dy)
{
    if (MP_get_track_index(k, tx) < 0)
        return;
    MP_value_write(k, i, tx, MP_value_read(k, i, tx) + dx);
    MP_value_write(k, i, ty, MP_value_read(k, i, ty) + dy);
}

// Runs f on each selected index that is a point of a key of n points, in increasing order.
template <typename F> void each_point(const DOC_selection *sel, int n, F f)
{
    for (int i : sel->points)
        if (i >= 0 && i < n)
            f(i);
}

// Runs `write` on every key of the path, counting a change for each key it says it wrote; -1
// without keys.
template <typename F> int each_key(ROTO_doc *doc, const char *path, F write)
{
    const std::vector<MP_path *> keys = doc_keys_in_order(doc, path);
    if (keys.empty())
        return -1;
    for (MP_path *k : keys)
        if (write(k))
            doc->changed++;
    return 0;
}

// An edit of every key that counts as one change of the path: `r` from each_key.
int counted_once(ROTO_doc *doc, int r)
{
    if (r == 0)
        doc->changed++;
    return r;
}

} // namespace

// Walked over the record list: the order edits have always visited keys in, which decides the
// point doc_insert_point reports when keys are out of step.
std::vector<MP_path *> doc_keys_in_order(const ROTO_doc *doc, const char *path)
{
    std::vector<MP_path *> keys;
    if (!doc || !doc->mp || !path)
        return keys;
    const size_t len = std::strlen(path);
    for (MP_path *p = doc->mp->first; p; p = p->next) {
        const char *name = MP_path_name(p);
        if (std::strncmp(name, path, len) == 0 && name[len] == '.')
            keys.push_back(p);
    }
    return keys;
}

// ---- 2. the selection

bool doc_in_interval(int begin, int end, int point)
{
    return begin <= end ? point >= begin && point <= end : point >= begin || point <= end;
}

bool doc_selected(const DOC_selection *sel, int point)
{
    return sel && std::binary_search(sel->points.begin(), sel->points.end(), point);
}

DOC_selection doc_select_point(const char *path, int point)
{
    DOC_selection sel{path ? path : "", {}};
    if (point >= 0)
        sel.points.push_back(point);
    return sel;
}

DOC_selection doc_select_interval(const ROTO_doc *doc, const char *path, int frame, int begin,
                                  int end)
{
    DOC_selection sel{path ? path : "", {}};
    const MP_path *key = path ? doc_key_at(doc, path, frame) : nullptr;
    for (int i = 0; key && i < MP_num_points(key); i++)
        if (doc_in_interval(begin, end, i))
            sel.points.push_back(i);
    return sel;
}

DOC_selection doc_select_all(const ROTO_doc *doc, const char *path, int frame)
{
    const MP_path *key = path ? doc_key_at(doc, path, frame) : nullptr;
    const int n = key ? MP_num_points(key) : 0;
    return doc_select_interval(doc, path, frame, 0, n - 1);
}

// ---- 3. points

int doc_move_points(ROTO_doc *doc, const DOC_selection *sel, int frame, float dx, float dy)
{
    MP_path *key = selected_key(doc, sel, frame);
    if (!key)
        return -1;
    each_point(sel, MP_num_points(key), [&](int i) {
        for (int t = 0; t < 6; t += 2)
            add_xy(key, i, xy_tracks[t], xy_tracks[t + 1], dx, dy);
    });
    doc->changed++;
    return 0;
}

int doc_set_point(ROTO_doc *doc, const char *path, int frame, int point, float x, float y)
{
    MP_path *key = doc && path ? doc_key_at(doc, path, frame) : nullptr;
    if (!key || point < 0 || point >= MP_num_points(key))
        return -1;
    const float dx = x - MP_value_read(key, point, "x");
    const float dy = y - MP_value_read(key, point, "y");
    MP_value_write(key, point, "x", x);
    MP_value_write(key, point, "y", y);
    add_xy(key, point, "x-", "y-", dx, dy);
    add_xy(key, point, "x+", "y+", dx, dy);
    doc->changed++;
    return 0;
}

int doc_set_handle(ROTO_doc *doc, const char *path, int frame, int point, int side, float x,
                   float y)
{
    MP_path *key = doc && path ? doc_key_at(doc, path, frame) : nullptr;
    if (!key || point < 0 || point >= MP_num_points(key) || !has_handles(key))
        return -1;
    const bool in = side == DOC_HANDLE_IN;
    MP_value_write(key, point, in ? "x-" : "x+", x);
    MP_value_write(key, point, in ? "y-" : "y+", y);
    if (!MP_brk_read(key, point)) {
        MP_value_write(key, point, in ? "x+" : "x-", 2 * MP_value_read(key, point, "x") - x);
        MP_value_write(key, point, in ? "y+" : "y-", 2 * MP_value_read(key, point, "y") - y);
    }
    doc->changed++;
    return 0;
}

namespace
{

// The points of `sel` that both the key and the source of a transform hold, and the number of
// tracks to transform: 6 with handles in both, else 2.
struct Transform {
    MP_path *key = nullptr;
    const MP_path *src = nullptr;
    int n = 0;
    int tracks = 2;
};

Transform transform_of(const ROTO_doc *doc, const DOC_selection *sel, int frame,
                       const MP_path *from)
{
    Transform t;
    t.key = selected_key(doc, sel, frame);
    if (!t.key)
        return t;
    t.src = from ? from : t.key;
    t.n = std::min(MP_num_points(t.key), MP_num_points(t.src));
    t.tracks = has_handles(t.key) && has_handles(t.src) ? 6 : 2;
    return t;
}

} // namespace

int doc_scale_points(ROTO_doc *doc, const DOC_selection *sel, int frame, const MP_path *from,
                     int axes, float cx, float cy, float sx, float sy)
{
    const Transform tr = transform_of(doc, sel, frame, from);
    if (!tr.key)
        return -1;
    each_point(sel, tr.n, [&](int i) {
        for (int axis = 0; axis < 2; axis++) {
            if (!(axes & (axis == 0 ? DOC_AXIS_X : DOC_AXIS_Y)))
                continue;
            const float centre = axis == 0 ? cx : cy, f = axis == 0 ? sx : sy;
            for (int t = axis; t < tr.tracks; t += 2)
                MP_value_write(tr.key, i, xy_tracks[t],
                               centre + (MP_value_read(tr.src, i, xy_tracks[t]) - centre) * f);
        }
    });
    doc->changed++;
    return 0;
}

int doc_rotate_points(ROTO_doc *doc, const DOC_selection *sel, int frame, const MP_path *from,
                      float cx, float cy, double angle)
{
    const Transform tr = transform_of(doc, sel, frame, from);
    if (!tr.key)
        return -1;
    const float s = (float)std::sin(angle), co = (float)std::cos(angle);
    each_point(sel, tr.n, [&](int i) {
        for (int t = 0; t < tr.tracks; t += 2) {
            const float dx = MP_value_read(tr.src, i, xy_tracks[t]) - cx;
            const float dy = MP_value_read(tr.src, i, xy_tracks[t + 1]) - cy;
            MP_value_write(tr.key, i, xy_tracks[t], cx + co * dx + s * dy);
            MP_value_write(tr.key, i, xy_tracks[t + 1], cy - s * dx + co * dy);
        }
    });
    doc->changed++;
    return 0;
}

int doc_append_point(ROTO_doc *doc, const char *path, int frame, float x, float y,
                     bool keep_previous, int first_type)
{
    MP_path *key = doc && path ? doc_key_at(doc, path, frame) : nullptr;
    if (!key)
        return -1;
    const int i = MP_append_point(key) - 1;
    MP_value_write(key, i, "x", x);
    MP_value_write(key, i, "y", y);
    if (i > 0 && !keep_previous)
        for (const char *t : {"x", "y"})
            MP_default_bezier_handles(key, i - 1, t);
    for (const char *t : {"x", "y"})
        MP_default_bezier_handles(key, i, t);
    if (i == 0)
        MP_type_write(key, 0, first_type);
    doc->changed++;
    return i;
}

int doc_insert_point(ROTO_doc *doc, const char *path, float u)
{
    int index = -1;
    for (MP_path *k : doc_keys_in_order(doc, path))
        index = MP_insert_xy_t(k, u);
    if (index >= 0)
        doc->changed++;
    return index;
}

int doc_delete_points(ROTO_doc *doc, const DOC_selection *sel)
{
    // From the last index down, so that the indexes still to delete keep naming their points.
    const int r = each_key(doc, sel ? sel->path.c_str() : nullptr, [&](MP_path *k) {
        std::vector<int> held;
        each_point(sel, MP_num_points(k), [&](int i) { held.push_back(i); });
        for (auto i = held.rbegin(); i != held.rend(); ++i)
            MP_delete_point(k, *i);
        return false;
    });
    return counted_once(doc, r);
}

// ---- 4. keys and paths

MP_path *doc_set_key(ROTO_doc *doc, const char *path, int frame)
{
    MP_path *key = doc_key_add(doc, path, frame);
    if (key)
        doc->changed++;
    return key;
}

int doc_remove_key(ROTO_doc *doc, const char *path, int frame)
{
    const int r = doc_key_remove(doc, path, frame);
    if (r == 0)
        doc->changed++;
    return r;
}

int doc_delete_path(ROTO_doc *doc, const char *path)
{
    const int r = each_key(doc, path, [&](MP_path *k) {
        doc_delete_record(doc, k, 1);
        return false;
    });
    return counted_once(doc, r);
}

int doc_rename_path(ROTO_doc *doc, const char *path, const char *name)
{
    if (!doc || !doc->mp || !path || !name)
        return -1;
    if (std::strchr(name, '.'))
        return -2;
    if (std::strcmp(name, path) == 0)
        return 0;
    // Any record counts, the preferences too: a path may not take its name.
    for (const MP_path *p = doc->mp->first; p; p = p->next)
        if (record_path(p) == name)
            return -3;
    return each_key(doc, path, [&](MP_path *k) {
        const std::string to =
            std::string(name) + "." + std::to_string(doc_frame_of(MP_path_name(k)));
        doc_rename_record(doc, k, to.c_str());
        return true;
    });
}

// ---- 5. the path's settings on every key

int doc_set_interior(ROTO_doc *doc, const char *path, int interior)
{
    const int r = each_key(doc, path, [&](MP_path *k) {
        MP_constant_write(k, "interior", (float)interior);
        return false;
    });
    return counted_once(doc, r);
}

int doc_set_closed(ROTO_doc *doc, const char *path, int closed)
{
    return each_key(doc, path, [&](MP_path *k) {
        MP_closed_write(k, closed);
        const int n = MP_num_points(k);
        if (n > 0)
            for (const char *t : {"x", "y"}) {
                MP_default_bezier_handles(k, 0, t);
                MP_default_bezier_handles(k, n - 1, t);
            }
        return true;
    });
}

int doc_set_blur(ROTO_doc *doc, const char *path, float blur)
{
    return each_key(doc, path, [&](MP_path *k) {
        MP_constant_write(k, "blur", blur);
        return true;
    });
}

int doc_set_blur_flag(ROTO_doc *doc, const char *path, int flag)
{
    return each_key(doc, path, [&](MP_path *k) {
        MP_constant_write(k, "blur_flag", (float)flag);
        return true;
    });
}

namespace
{

// `write` run on each selected point of every key that holds it; a change a key written.
template <typename F> int each_selected(ROTO_doc *doc, const DOC_selection *sel, F write)
{
    if (!sel)
        return -1;
    return each_key(doc, sel->path.c_str(), [&](MP_path *k) {
        bool wrote = false;
        each_point(sel, MP_num_points(k), [&](int i) {
            write(k, i);
            wrote = true;
        });
        return wrote;
    });
}

} // namespace

int doc_set_point_type(ROTO_doc *doc, const DOC_selection *sel, int type)
{
    return each_selected(doc, sel, [&](MP_path *k, int i) {
        MP_type_write(k, i, type);
        if (type == MP_BEZIER)
            mp_check_bezier_handles(k);
    });
}

int doc_set_break(ROTO_doc *doc, const DOC_selection *sel, int flag)
{
    return each_selected(doc, sel, [&](MP_path *k, int i) { MP_brk_write(k, i, flag); });
}
