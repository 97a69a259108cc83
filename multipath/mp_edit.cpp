// Path editing: linking, copying, tracks and constants, points, values, spans.
#include "mp_int.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// ---- Paths in a multipath

// The checks of adding `path` to `mp` (not in it, no other path of its name); on success the
// count of paths and the path after which position `index` lies (none for the first position).
static int check_new_path(MP_head *mp, MP_path *path, const char *who, int index, MP_path **before)
{
    // A null head or path returns 0 rather than -1, so callers must test the arguments again
    // before linking.
    if (!mp)
        return mp_fail(0, "mp ERROR: %s called on NULL MP_head\n", who);
    if (!path)
        return mp_fail(0, "mp ERROR: %s called with NULL path\n", who);
    // Check before touching path->next: a path already in this list must keep its link.
    int count = 0;
    *before = nullptr;
    // One pass refuses the path itself or any path of its name, counts the list, and finds the
    // insertion point.
    for (MP_path *p = mp->first; p; p = p->next) {
        if (p == path)
            return mp_fail(-1, "MP_path_add ERROR: path %s already exists in this mp\n", p->name);
        if (std::strcmp(p->name, path->name) == 0)
            return mp_fail(-1, "MP_path_add ERROR: path with name %s already exists in this mp\n",
                           p->name);
        // before ends at the path in position index - 1. With list A, B, C and index 2, it becomes
        // A and then B, so the new path goes between B and C. An index of 0 or below leaves it
        // null, meaning the front.
        if (count < index)
            *before = p;
        count++;
    }
    return count;
}

static int link_after(MP_head *mp, MP_path *path, MP_path *before, int count)
{
    // owner is what lets MP_path_rename later renew this multipath's revision.
    path->owner = mp;
    mp_touch(mp);
    if (!before) {
        path->next = mp->first;
        mp->first = path;
    } else {
        path->next = before->next;
        before->next = path;
    }
    // Returns the former count, except 1 for an empty list, so a success is always positive and
    // differs from the 0 of a null argument. Adding to a list of 3 gives 3; adding to an empty
    // list gives 1.
    return count ? count : 1;
}

int MP_path_add(MP_head *mp, MP_path *path)
{
    MP_path *before;
    // INT_MAX leaves before at the last path, which makes this an append.
    int count = check_new_path(mp, path, "MP_path_add", INT_MAX, &before);
    // The null test keeps a 0 returned for a null argument from reaching link_after.
    if (count < 0 || !mp || !path)
        return count;
    return link_after(mp, path, before, count);
}

int MP_path_insert(MP_head *mp, MP_path *path, int index)
{
    MP_path *before;
    int count = check_new_path(mp, path, "MP_path_insert", index, &before);
    if (count < 0 || !mp || !path)
        return count;
    return link_after(mp, path, before, count);
}

void MP_path_delete(MP_head *mp, MP_path *path, int destroy)
{
    if (!mp) {
        mp_msg("mp ERROR: MP_path_delete called on NULL MP_head\n");
        return;
    }
    if (!path) {
        mp_msg("mp ERROR: MP_path_delete called with NULL path\n");
        return;
    }
    // Walking the address of each link unlinks the first path and a later path with the same code.
    for (MP_path **link = &mp->first; *link; link = &(*link)->next) {
        if (*link == path) {
            *link = path->next;
            // next and owner are cleared so the path can be added to a list again and a rename no
            // longer touches this multipath.
            path->next = nullptr;
            path->owner = nullptr;
            mp_touch(mp);
            if (destroy)
                MP_path_destroy(path);
            return;
        }
    }
    // If the path is not in the list it is neither unlinked nor destroyed, even when destroy is
    // set.
    mp_msg("MP_path_delete ERROR: cannot find path %s to delete\n", path->name);
}

void MP_path_rename(MP_path *path, const char *name)
{
    if (!path) {
        mp_msg("mp ERROR: MP_path_rename called on NULL MP_path\n");
        return;
    }
    // The new name is copied before the old one is freed, so a failed allocation keeps the old
    // name. A null name becomes "NULL".
    char *copy = mp_strdup(name);
    if (!copy)
        return;
    std::free(path->name);
    path->name = copy;
    // Only a linked path changes a multipath's revision.
    if (path->owner)
        mp_touch(path->owner);
}

MP_path *MP_path_copy(const MP_path *path)
{
    if (!path)
        return mp_fail(nullptr, "mp ERROR: MP_path_copy called on NULL MP_path\n");
    // MP_path_new copies the names and counts; the copy has no next and no owner.
    MP_path *c = MP_path_new(path->name, path->n_constants, path->constant_names, path->n_tracks,
                             path->track_names);
    if (!c)
        return nullptr;
    c->closed = path->closed;
    c->spare = path->spare;
    c->pad[0] = path->pad[0];
    c->pad[1] = path->pad[1];
    if (path->n_constants)
        std::memcpy(c->constant_values, path->constant_values,
                    (size_t)path->n_constants * sizeof(float));
    // The copy gets the same capacity. calloc zeroes every slot, so slots past n_points hold null
    // values, as MP_path_destroy expects.
    if (path->capacity > 0) {
        c->points = (MP_point *)std::calloc((size_t)path->capacity, sizeof(MP_point));
        if (!c->points) {
            MP_path_destroy(c);
            return nullptr;
        }
        c->capacity = path->capacity;
    }
    for (int i = 0; i < path->n_points; i++) {
        const MP_point *src = &path->points[i];
        MP_point *dst = &c->points[i];
        dst->brk = src->brk;
        dst->type = src->type;
        dst->pad[0] = src->pad[0];
        dst->pad[1] = src->pad[1];
        // With no tracks, a point's values stay null, as in the source path.
        if (path->n_tracks) {
            dst->values = (float *)std::malloc((size_t)path->n_tracks * sizeof(float));
            if (!dst->values) {
                MP_path_destroy(c);
                return nullptr;
            }
            std::memcpy(dst->values, src->values, (size_t)path->n_tracks * sizeof(float));
        }
        // n_points grows point by point. If a later allocation fails, MP_path_destroy frees what
        // was copied, and the slots not reached are still zero.
        c->n_points = i + 1;
    }
    return c;
}

static int copy_args_ok(const MP_path *to, const MP_path *from)
{
    if (!to)
        return mp_fail(0, "mp ERROR: MP_path_copy called on NULL MP_path to\n");
    if (!from)
        return mp_fail(0, "mp ERROR: MP_path_copy called on NULL MP_path from\n");
    return 1;
}

void MP_copy_data(MP_path *to, const MP_path *from)
{
    if (!copy_args_ok(to, from))
        return;
    // Points must match in count. Constants and tracks are matched by name: if to has x, y, z and
    // from has y, x, then x and y are read from from's indices 1 and 0, and z keeps its values.
    if (to->n_points != from->n_points) {
        mp_msg("number of points different in MP_copy_data\n");
        return;
    }
    for (int i = 0; i < to->n_constants; i++) {
        int k = mp_constant_index(from, to->constant_names[i]);
        if (k >= 0)
            to->constant_values[i] = from->constant_values[k];
    }
    for (int t = 0; t < to->n_tracks; t++) {
        int k = mp_track_index(from, to->track_names[t]);
        if (k < 0)
            continue;
        for (int i = 0; i < to->n_points; i++)
            to->points[i].values[t] = from->points[i].values[k];
    }
    // brk and type are copied for every point whatever the track names, while closed is left as it
    // was, unlike in MP_copy_data_rambo.
    for (int i = 0; i < to->n_points; i++) {
        to->points[i].brk = from->points[i].brk;
        to->points[i].type = from->points[i].type;
    }
}

void MP_copy_data_rambo(MP_path *to, const MP_path *from)
{
    if (!copy_args_ok(to, from))
        return;
    // Copying by position needs all three counts equal; names are ignored.
    if (to->n_constants != from->n_constants || to->n_tracks != from->n_tracks ||
        to->n_points != from->n_points) {
        mp_msg("morphology wrong\n");
        return;
    }
    if (to->n_constants)
        std::memcpy(to->constant_values, from->constant_values,
                    (size_t)to->n_constants * sizeof(float));
    for (int i = 0; i < to->n_points; i++) {
        if (to->n_tracks)
            std::memcpy(to->points[i].values, from->points[i].values,
                        (size_t)to->n_tracks * sizeof(float));
        to->points[i].brk = from->points[i].brk;
        to->points[i].type = from->points[i].type;
    }
    to->closed = from->closed;
}

// ---- Tracks and constants

// Appends count copies of names to a name array of n entries; 0 when memory ran out.
static int append_names(char ***arr, int n, int count, const char *const *names)
{
    // *arr takes the new pointer at once, because after a successful realloc the old pointer may
    // no longer be valid.
    char **a = (char **)std::realloc(*arr, (size_t)(n + count) * sizeof(char *));
    if (!a)
        return 0;
    *arr = a;
    for (int i = 0; i < count; i++) {
        a[n + i] = mp_strdup(names ? names[i] : nullptr);
        // On failure only the strings added by this call are freed. The array stays enlarged, but
        // the caller keeps the old count.
        if (!a[n + i]) {
            for (int j = 0; j < i; j++)
                std::free(a[n + j]);
            return 0;
        }
    }
    return 1;
}

void MP_track_add(MP_path *path, int count, const char *const *names)
{
    if (!path) {
        mp_msg("mp ERROR: MP_track_add called on NULL MP_path\n");
        return;
    }
    if (count <= 0)
        return;
    // nt is the track count once the new tracks are in, and each point's value array is resized to
    // it.
    int nt = path->n_tracks + count;
    // Widen every point's values first, so that a failure leaves the path as it was apart
    // from larger (unused) value arrays.
    for (int i = 0; i < path->n_points; i++) {
        float *v = (float *)std::realloc(path->points[i].values, (size_t)nt * sizeof(float));
        if (!v)
            return;
        // The new tracks read 0 in every point.
        for (int k = path->n_tracks; k < nt; k++)
            v[k] = 0.0f;
        path->points[i].values = v;
    }
    if (!append_names(&path->track_names, path->n_tracks, count, names))
        return;
    // n_tracks is raised only after both the values and the names are in place.
    path->n_tracks = nt;
}

void MP_track_delete(MP_path *path, const char *name)
{
    if (!path) {
        mp_msg("mp ERROR: MP_track_delete called on NULL MP_path\n");
        return;
    }
    int t = mp_track_index(path, name);
    if (t < 0) {
        mp_msg("MP_track_delete ERROR: no track named %s\n", name ? name : "NULL");
        return;
    }
    // The entries after t move down one place; with 4 tracks and t = 1, after is 2. The arrays
    // keep their size, and the last entry drops outside the count when n_tracks goes down.
    int after = path->n_tracks - t - 1;
    std::free(path->track_names[t]);
    std::memmove(path->track_names + t, path->track_names + t + 1, (size_t)after * sizeof(char *));
    // Each point's values shift the same way, so every value stays at the index of its track's
    // name.
    for (int i = 0; i < path->n_points; i++) {
        float *v = path->points[i].values;
        std::memmove(v + t, v + t + 1, (size_t)after * sizeof(float));
    }
    path->n_tracks--;
}

void MP_set_track_name(MP_path *path, int index, const char *name)
{
    if (!path) {
        mp_msg("mp ERROR: MP_set_track_name called on NULL MP_path\n");
        return;
    }
    // An index out of range is ignored silently and sends no message.
    if (index < 0 || index >= path->n_tracks)
        return;
    // The copy is made before the old name is freed, so a failed allocation changes nothing.
    char *copy = mp_strdup(name);
    if (!copy)
        return;
    std::free(path->track_names[index]);
    path->track_names[index] = copy;
}

void MP_constant_add(MP_path *path, int count, const char *const *names)
{
    if (!path) {
        mp_msg("mp ERROR: MP_constant_add called on NULL MP_path\n");
        return;
    }
    if (count <= 0)
        return;
    int nc = path->n_constants + count;
    // The values array is grown before the names, and the path keeps it even if the names fail.
    float *v = (float *)std::realloc(path->constant_values, (size_t)nc * sizeof(float));
    if (!v)
        return;
    path->constant_values = v;
    if (!append_names(&path->constant_names, path->n_constants, count, names))
        return;
    // New constants start at 0. Each added name is printed on standard output with printf, not
    // through the message sink.
    for (int k = path->n_constants; k < nc; k++) {
        v[k] = 0.0f;
        std::printf("Adding constant %s\n", path->constant_names[k]);
    }
    path->n_constants = nc;
}

void MP_constant_delete(MP_path *path, const char *name)
{
    if (!path) {
        mp_msg("mp ERROR: MP_constant_delete called on NULL MP_path\n");
        return;
    }
    int c = mp_constant_index(path, name);
    if (c < 0) {
        mp_msg("MP_constant_delete ERROR: no constant named %s\n", name ? name : "NULL");
        return;
    }
    // With 5 constants and c = 1, the last 3 names and values move down one place.
    int after = path->n_constants - c - 1;
    std::free(path->constant_names[c]);
    std::memmove(path->constant_names + c, path->constant_names + c + 1,
                 (size_t)after * sizeof(char *));
    std::memmove(path->constant_values + c, path->constant_values + c + 1,
                 (size_t)after * sizeof(float));
    path->n_constants--;
}

void MP_set_constant_name(MP_path *path, int index, const char *name)
{
    if (!path) {
        mp_msg("mp ERROR: MP_set_constant_name called on NULL MP_path\n");
        return;
    }
    if (index < 0 || index >= path->n_constants)
        return;
    char *copy = mp_strdup(name);
    if (!copy)
        return;
    std::free(path->constant_names[index]);
    path->constant_names[index] = copy;
}

int MP_constant_write(MP_path *path, const char *name, float value)
{
    if (!path)
        return mp_fail(0, "mp ERROR: MP_constant_write called on NULL MP_path\n");
    int c = mp_constant_index(path, name);
    if (c < 0)
        return mp_fail(-1, "MP_constant_write ERROR: no constant named %s\n", name ? name : "NULL");
    path->constant_values[c] = value;
    return c;
}

float MP_constant_read(const MP_path *path, const char *name)
{
    if (!path)
        return mp_fail(0.0f, "mp ERROR: MP_constant_read called on NULL MP_path\n");
    int c = mp_constant_index(path, name);
    if (c < 0)
        return mp_fail(0.0f, "MP_constant_read ERROR: no constant named %s\n",
                       name ? name : "NULL");
    return path->constant_values[c];
}

int MP_constant_read_int(const MP_path *path, const char *name)
{
    if (!path)
        return mp_fail(0, "mp ERROR: MP_constant_read_int called on NULL MP_path\n");
    int c = mp_constant_index(path, name);
    if (c < 0)
        return mp_fail(0, "MP_constant_read ERROR: no constant named %s\n", name ? name : "NULL");
    // Rounds with mp_round: halves go upward, NaN gives 0, and values beyond 32 bits saturate.
    return mp_round(path->constant_values[c]);
}

// ---- Points

// Opens k zeroed points at position i (0 <= i <= n_points); 0 when memory ran out.
static int open_points(MP_path *path, int i, int k)
{
    if (k <= 0)
        return 1;
    // mp_grow makes room for k more slots first, so the shift below stays inside the array.
    if (!mp_grow(path, k))
        return 0;
    int n = path->n_points;
    // Value arrays first, so a failure leaves the points untouched.
    float **vals = (float **)std::calloc((size_t)k, sizeof(float *));
    if (!vals)
        return 0;
    // With no tracks, the new points get null values.
    if (path->n_tracks) {
        for (int j = 0; j < k; j++) {
            vals[j] = (float *)std::calloc((size_t)path->n_tracks, sizeof(float));
            if (!vals[j]) {
                for (int m = 0; m < j; m++)
                    std::free(vals[m]);
                std::free(vals);
                return 0;
            }
        }
    }
    // A new point takes the type of the point before it. At the front it takes the type of the
    // current first point.
    uint8_t type;
    if (i > 0)
        type = path->points[i - 1].type;
    else if (n > 0)
        type = path->points[0].type;
    else
        type = MP_BSPLINE; // a path's first point starts as a B-spline
    // The tail moves up k slots: with n = 5, i = 2 and k = 3, points 2..4 go to 5..7.
    std::memmove(path->points + i + k, path->points + i, (size_t)(n - i) * sizeof(MP_point));
    for (int j = 0; j < k; j++) {
        MP_point *pt = &path->points[i + j];
        // Clearing the slot drops only a values pointer that the move has already copied higher
        // up, so nothing leaks; brk and pad become 0.
        std::memset(pt, 0, sizeof *pt);
        pt->type = type;
        pt->values = vals[j];
    }
    // Only the temporary pointer array is freed; the value arrays now belong to the points.
    std::free(vals);
    path->n_points = n + k;
    return 1;
}

int MP_append_points(MP_path *path, int count)
{
    if (!path)
        return mp_fail(0, "mp ERROR: MP_append_points called with NULL path\n");
    // The count must fit within INT32_MAX together with n_points. A refused count or a failed
    // allocation leaves n_points as it was, so callers compare the result with the former count.
    if (count > 0 && count <= INT32_MAX - path->n_points)
        open_points(path, path->n_points, count);
    return path->n_points;
}

int MP_append_point(MP_path *path)
{
    if (!path)
        return mp_fail(0, "mp ERROR: MP_append_point called with NULL path\n");
    return MP_append_points(path, 1);
}

static void insert_points(MP_path *path, int position, int count)
{
    // position == n_points is allowed and appends after the last point.
    if (position > path->n_points) {
        mp_msg("mp ERROR: trying to insert after the last element\n");
        return;
    }
    if (position < 0) {
        mp_msg("mp ERROR: trying to insert before the first element\n");
        return;
    }
    if (count > 0 && count <= INT32_MAX - path->n_points)
        open_points(path, position, count);
}

void MP_insert_points(MP_path *path, int position, int count)
{
    if (!path) {
        mp_msg("mp ERROR: MP_insert_points called with NULL path\n");
        return;
    }
    insert_points(path, position, count);
}

void MP_insert_point(MP_path *path, int position)
{
    if (!path) {
        mp_msg("mp ERROR: MP_insert_point called with NULL path\n");
        return;
    }
    insert_points(path, position, 1);
}

static void delete_points(MP_path *path, int position, int count)
{
    if (position < 0) {
        mp_msg("mp ERROR: trying to delete before the first element\n");
        return;
    }
    if (position >= path->n_points) {
        mp_msg("mp ERROR: trying to delete after the last element\n");
        return;
    }
    // The sum is formed in long long so it cannot overflow. With 5 points, position 3 and count 3
    // gives 6, which is refused.
    if ((long long)position + count > path->n_points) {
        mp_msg("mp ERROR: trying to delete more elements than there are left\n");
        return;
    }
    // A zero or negative count gets through the range checks above and ends here without a change.
    if (count <= 0)
        return;
    // The values of the deleted points are freed before the move overwrites their slots.
    for (int j = position; j < position + count; j++)
        std::free(path->points[j].values);
    int n = path->n_points;
    std::memmove(path->points + position, path->points + position + count,
                 (size_t)(n - position - count) * sizeof(MP_point));
    // Vacated slots hold no values: they are zero like slots that were never used.
    std::memset(path->points + n - count, 0, (size_t)count * sizeof(MP_point));
    path->n_points = n - count;
}

void MP_delete_points(MP_path *path, int position, int count)
{
    if (!path) {
        mp_msg("mp ERROR: MP_delete_points called with NULL path\n");
        return;
    }
    delete_points(path, position, count);
}

void MP_delete_point(MP_path *path, int position)
{
    if (!path) {
        mp_msg("mp ERROR: MP_delete_point called with NULL path\n");
        return;
    }
    delete_points(path, position, 1);
}

// The value slot of a point in a track, or none (silently) when either is missing.
static float *value_slot(const MP_path *path, int point, const char *track)
{
    // A point out of range, or a track that is unknown or null, gives none without a message.
    if (point < 0 || point >= path->n_points)
        return nullptr;
    int t = mp_track_index(path, track);
    if (t < 0)
        return nullptr;
    return &path->points[point].values[t];
}

int MP_value_write(MP_path *path, int point, const char *track, float value)
{
    if (!path)
        return mp_fail(0, "mp ERROR: MP_value_write called with NULL path\n");
    float *v = value_slot(path, point, track);
    if (!v)
        return -1;
    *v = value;
    // The distance from the start of the point's values is the track's index.
    return (int)(v - path->points[point].values);
}

float MP_value_read(const MP_path *path, int point, const char *track)
{
    if (!path)
        return mp_fail(0.0f, "mp ERROR: MP_value_read called with NULL path\n");
    const float *v = value_slot(path, point, track);
    // A missing point or track reads as 0.0, the same as a stored 0.
    return v ? *v : 0.0f;
}

int MP_value_read_int(const MP_path *path, int point, const char *track)
{
    if (!path)
        return mp_fail(0, "mp ERROR: MP_value_read_int called with NULL path\n");
    const float *v = value_slot(path, point, track);
    return v ? mp_round(*v) : 0;
}

void MP_type_write(MP_path *path, int point, int type)
{
    if (!path) {
        mp_msg("mp ERROR: MP_type_write called with NULL path\n");
        return;
    }
    if (point < 0 || point >= path->n_points)
        return;
    // The span runs back to the nearest point with brk set, or to point 0, and forward up to the
    // next point with brk set. With breaks at 0 and 4 among 7 points, point 2 retypes points 0..3
    // and point 5 retypes points 4..6.
    int s = point;
    while (s > 0 && !path->points[s].brk)
        s--;
    int e = point + 1;
    while (e < path->n_points && !path->points[e].brk)
        e++;
    for (int i = s; i < e; i++)
        path->points[i].type = (uint8_t)type;
}

int MP_type_read(const MP_path *path, int point)
{
    if (!path)
        return mp_fail(0, "mp ERROR: MP_type_read called with NULL path\n");
    if (point < 0 || point >= path->n_points)
        return 0;
    return path->points[point].type;
}

void MP_brk_write(MP_path *path, int point, int flag)
{
    if (!path) {
        mp_msg("mp ERROR: MP_brk_write called with NULL path\n");
        return;
    }
    if (point < 0 || point >= path->n_points)
        return;
    // Only the low 8 bits are kept, so a flag of 256 clears the break.
    path->points[point].brk = (uint8_t)(flag & 0xff);
    // Setting a break, or changing point 0, leaves every type as it is.
    if (point == 0 || path->points[point].brk)
        return;
    // The break was cleared: the point's span joins the span before it.
    uint8_t t = path->points[point - 1].type;
    int e = point + 1;
    while (e < path->n_points && !path->points[e].brk)
        e++;
    for (int i = point; i < e; i++)
        path->points[i].type = t;
}

int MP_brk_read(const MP_path *path, int point)
{
    if (!path)
        return mp_fail(0, "mp ERROR: MP_brk_read called with NULL path\n");
    if (point < 0 || point >= path->n_points)
        return 0;
    return path->points[point].brk;
}
