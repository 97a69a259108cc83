// The multipath model: records, creation and destruction, lookups, and the message sink.
#include "mp_int.h"
#include "msg.h"

#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

MSG_DEFINE(mp_msg, MP_set_message_sink)

char *mp_strdup(const char *s)
{
    // A null string is copied as the text "NULL", so a name made by this function is never a null
    // pointer; only a failed allocation returns null.
    if (!s)
        s = "NULL";
    size_t n = std::strlen(s);
    // n + 1 bytes hold the terminator as well, and memcpy copies it along with the text.
    char *d = (char *)std::malloc(n + 1);
    if (d)
        std::memcpy(d, s, n + 1);
    return d;
}

int mp_round(float v)
{
    // Rounds halves upward: 2.5 gives 3 and -2.5 gives -2. The sum is formed in double so that the
    // added half is not rounded away, as it would be in float arithmetic for values above 2^23.
    double r = std::floor((double)v + 0.5);
    // NaN gives 0, and values outside 32 bits saturate: 3e9 gives INT32_MAX. The cast below
    // therefore always receives a value in range.
    if (std::isnan(r))
        return 0;
    if (r < (double)INT32_MIN)
        return INT32_MIN;
    if (r > (double)INT32_MAX)
        return INT32_MAX;
    return (int)r;
}

int mp_grow(MP_path *path, int k)
{
    // Asking for no slots, or a negative number of them, needs nothing and counts as success.
    if (k <= 0)
        return 1;
    // The sum is formed in long long, so n_points + k cannot overflow int before it is compared.
    long long need = (long long)path->n_points + k;
    if (need <= path->capacity)
        return 1;
    // Twice the need plus 20 keeps single appends from reallocating each time: a need of 1 gives
    // 22 slots, and a need of 23 gives 66.
    long long cap = 2 * need + 20;
    // capacity is an int32_t, so a larger count is refused with 0 and the path stays as it was.
    if (cap > INT32_MAX)
        return 0;
    MP_point *pts = (MP_point *)std::realloc(path->points, (size_t)cap * sizeof(MP_point));
    if (!pts)
        return 0;
    // New slots are zeroed so that their values pointers are null, because MP_path_destroy frees
    // values in every slot up to capacity, not only up to n_points.
    std::memset(pts + path->capacity, 0, (size_t)(cap - path->capacity) * sizeof(MP_point));
    // The path is updated only after realloc succeeded; on failure the old array and capacity are
    // still valid.
    path->points = pts;
    path->capacity = (int32_t)cap;
    return 1;
}

int mp_track_index(const MP_path *path, const char *name)
{
    if (!name)
        return -1;
    // A linear search by exact strcmp that returns the first match, so with duplicate names the
    // lowest index wins.
    for (int i = 0; i < path->n_tracks; i++)
        if (std::strcmp(path->track_names[i], name) == 0)
            return i;
    return -1;
}

int mp_constant_index(const MP_path *path, const char *name)
{
    if (!name)
        return -1;
    for (int i = 0; i < path->n_constants; i++)
        if (std::strcmp(path->constant_names[i], name) == 0)
            return i;
    return -1;
}

// ---- Multipath

void mp_touch(MP_head *mp)
{
    // One counter is shared by every multipath of the process, and fetch_add is atomic, so no two
    // revisions are equal even across threads. The + 1 makes the first revision 1, never 0.
    static std::atomic<uint64_t> last{0};
    mp->revision = last.fetch_add(1, std::memory_order_relaxed) + 1;
}

MP_head *MP_new(void)
{
    // calloc leaves first null, which is an empty list.
    MP_head *mp = (MP_head *)std::calloc(1, sizeof(MP_head));
    if (mp) {
        mp->magic = MP_MAGIC;
        mp_touch(mp);
    }
    return mp;
}

void MP_destroy(MP_head *mp)
{
    // A null head is reported and nothing is freed.
    if (!mp) {
        mp_msg("mp ERROR: MP_destroy called on NULL MP_head\n");
        return;
    }
    // Last path first: the list is reversed once and released from its new head, which keeps
    // this linear in the number of paths.
    MP_path *reversed = nullptr;
    while (MP_path *p = mp->first) {
        mp->first = p->next;
        p->next = reversed;
        reversed = p;
    }
    // Each path is cut from the chain before it is destroyed, so the path being freed points into
    // no list.
    while (MP_path *p = reversed) {
        reversed = p->next;
        p->next = nullptr;
        MP_path_destroy(p);
    }
    // The head is freed only after every path, since the walk above reads mp->first.
    std::free(mp);
}

int MP_num_paths(const MP_head *mp)
{
    if (!mp)
        return mp_fail(0, "mp ERROR: MP_num_paths called on NULL MP_head\n");
    int n = 0;
    // The count comes from walking the list on each call, so it costs time linear in the number of
    // paths.
    for (const MP_path *p = mp->first; p; p = p->next)
        n++;
    return n;
}

MP_path *MP_path_find(const MP_head *mp, const char *name)
{
    if (!mp)
        return mp_fail(nullptr, "mp ERROR: MP_path_find called on NULL MP_head\n");
    if (!name)
        return mp_fail(nullptr, "mp ERROR: MP_path_find called on NULL pathname\n");
    // Returns the first path in list order whose name equals the given one exactly.
    for (MP_path *p = mp->first; p; p = p->next)
        if (std::strcmp(p->name, name) == 0)
            return p;
    return nullptr;
}

MP_path *MP_path_next(const MP_head *mp, const MP_path *path)
{
    if (!mp)
        return mp_fail(nullptr, "mp ERROR: MP_path_next called on NULL MP_head\n");
    // Passing none starts an iteration; the last path's null next ends it.
    return path ? path->next : mp->first;
}

MP_path *MP_path_find_by_index(const MP_head *mp, int index)
{
    if (!mp)
        return mp_fail(nullptr, "mp ERROR: MP_find_by_index called on NULL MP_head\n");
    // A negative index gives none silently. An index past the end also gives none, because the
    // loop stops when it reaches the null link.
    if (index < 0)
        return nullptr;
    MP_path *p = mp->first;
    for (int i = 0; p && i < index; i++)
        p = p->next;
    return p;
}

int MP_path_index(const MP_head *mp, const MP_path *path)
{
    if (!mp)
        return mp_fail(0, "mp ERROR: MP_path_index called on NULL MP_head\n");
    if (!path)
        return mp_fail(0, "mp ERROR: MP_path_index called on NULL MP_path\n");
    int i = 0;
    // Paths are compared by address, not by name, so a different path with the same name is not
    // found.
    for (const MP_path *p = mp->first; p; p = p->next, i++)
        if (p == path)
            return i;
    return -1;
}

// ---- Paths

static char **new_names(int n, const char *const *names)
{
    if (n <= 0)
        return nullptr;
    char **a = (char **)std::calloc((size_t)n, sizeof(char *));
    if (!a)
        return nullptr;
    for (int i = 0; i < n; i++) {
        a[i] = mp_strdup(names ? names[i] : nullptr);
        if (!a[i]) {
            for (int j = 0; j < i; j++)
                std::free(a[j]);
            std::free(a);
            return nullptr;
        }
    }
    return a;
}

MP_path *MP_path_new(const char *name, int n_constants, const char *const *constant_names,
                     int n_tracks, const char *const *track_names)
{
    // A negative count would make arrays of negative size: such a path simply has none.
    if (n_constants < 0)
        n_constants = 0;
    if (n_tracks < 0)
        n_tracks = 0;
    MP_path *p = (MP_path *)std::calloc(1, sizeof(MP_path));
    if (!p)
        return nullptr;
    p->name = mp_strdup(name);
    p->constant_names = new_names(n_constants, constant_names);
    p->track_names = new_names(n_tracks, track_names);
    if (n_constants)
        p->constant_values = (float *)std::calloc((size_t)n_constants, sizeof(float));
    p->n_constants = n_constants;
    p->n_tracks = n_tracks;
    if (!p->name || (n_constants && (!p->constant_names || !p->constant_values)) ||
        (n_tracks && !p->track_names)) {
        if (!p->constant_names)
            p->n_constants = 0;
        if (!p->track_names)
            p->n_tracks = 0;
        MP_path_destroy(p);
        return nullptr;
    }
    return p;
}

void MP_path_destroy(MP_path *path)
{
    if (!path) {
        mp_msg("mp ERROR: MP_path_destroy called on NULL MP_path\n");
        return;
    }
    std::free(path->name);
    if (path->constant_names)
        for (int i = 0; i < path->n_constants; i++)
            std::free(path->constant_names[i]);
    std::free(path->constant_names);
    if (path->track_names)
        for (int i = 0; i < path->n_tracks; i++)
            std::free(path->track_names[i]);
    std::free(path->track_names);
    std::free(path->constant_values);
    for (int i = 0; i < path->capacity; i++)
        std::free(path->points[i].values);
    std::free(path->points);
    std::free(path);
}

const char *MP_path_name(const MP_path *path)
{
    if (!path)
        return mp_fail(nullptr, "mp ERROR: MP_path_name called on NULL MP_path\n");
    return path->name;
}

int MP_num_points(const MP_path *path)
{
    if (!path)
        return mp_fail(0, "mp ERROR: MP_num_points called on NULL MP_path\n");
    return path->n_points;
}

int MP_num_constants(const MP_path *path)
{
    if (!path)
        return mp_fail(0, "mp ERROR: MP_num_constants called on NULL MP_path\n");
    return path->n_constants;
}

int MP_num_tracks(const MP_path *path)
{
    if (!path)
        return mp_fail(0, "mp ERROR: MP_num_tracks called on NULL MP_path\n");
    return path->n_tracks;
}

int MP_closed_read(const MP_path *path)
{
    if (!path)
        return mp_fail(0, "mp ERROR: MP_closed_read called on NULL MP_path\n");
    return path->closed;
}

void MP_closed_write(MP_path *path, int flag)
{
    if (!path) {
        mp_msg("mp ERROR: MP_closed_write called on NULL MP_path\n");
        return;
    }
    path->closed = (uint8_t)(flag & 0xff);
}

int MP_get_track_index(const MP_path *path, const char *name)
{
    if (!path)
        return mp_fail(-1, "mp ERROR: MP_get_track_index called on NULL MP_path\n");
    return mp_track_index(path, name);
}

int MP_get_constant_index(const MP_path *path, const char *name)
{
    if (!path)
        return mp_fail(-1, "mp ERROR: MP_get_constant_index called on NULL MP_path\n");
    return mp_constant_index(path, name);
}

const char *MP_get_track_name(const MP_path *path, int index)
{
    if (!path)
        return mp_fail(nullptr, "mp ERROR: MP_get_track_name called on NULL MP_path\n");
    if (index < 0 || index >= path->n_tracks)
        return nullptr;
    return path->track_names[index];
}

const char *MP_get_constant_name(const MP_path *path, int index)
{
    if (!path)
        return mp_fail(nullptr, "mp ERROR: MP_get_constant_name called on NULL MP_path\n");
    if (index < 0 || index >= path->n_constants)
        return nullptr;
    return path->constant_names[index];
}
