// The shape of a path at any frame: a point-by-point blend of up to four neighbouring keys,
// weighted by a parabolic-blend curve through the key times. The weights come from a small
// "timing" record evaluated with the multipath curve code, so unevenly spaced keys still move
// smoothly.
#include "doc_int.h"

#include <cstring>

namespace
{

struct Key {
    MP_path *path = nullptr;
    float frame = 0.0f;
};

// The closest keys before t (p1, then p2) and at or after t (n1, then n2), in one pass.
struct Neighbours {
    Key p1, p2, n1, n2;
};

Neighbours find_neighbours(const char *name, float t)
{
    Neighbours nb;
    for (MP_path *p = MP_path_next(head, nullptr); p; p = MP_path_next(head, p)) {
        const char *rec = MP_path_name(p);
        if (!doc_is_key_of(rec, name))
            continue;
        Key k{p, (float)mp_frame_number(rec)};
        if (k.frame < t) {
            if (!nb.p1.path) {
                nb.p1 = k;
            } else if (k.frame > nb.p1.frame) {
                nb.p2 = nb.p1;
                nb.p1 = k;
            } else if (!nb.p2.path || k.frame > nb.p2.frame) {
                nb.p2 = k;
            }
        } else {
            if (!nb.n1.path) {
                nb.n1 = k;
            } else if (k.frame < nb.n1.frame) {
                nb.n2 = nb.n1;
                nb.n1 = k;
            } else if (!nb.n2.path || k.frame < nb.n2.frame) {
                nb.n2 = k;
            }
        }
    }
    return nb;
}

// The "tmp" record: P1's point count, closed flag, point types and breaks, and per-path
// settings; "valid" stays 0.
MP_path *new_tmp(const MP_path *p1)
{
    MP_path *tmp = MP_path_new("tmp", DOC_N_CONSTANTS, constants, DOC_N_TRACKS, tracks);
    if (!tmp)
        return nullptr;
    int n = MP_num_points(p1);
    if (n > 0)
        MP_append_points(tmp, n);
    MP_closed_write(tmp, MP_closed_read(p1));
    MP_type_write(tmp, 0, MP_type_read(p1, 0));
    MP_constant_write(tmp, "interior", (float)(int)doc_const_or(p1, "interior", 0.0f));
    MP_constant_write(tmp, "blur", doc_const_or(p1, "blur", 0.0f));
    MP_constant_write(tmp, "blur_flag", doc_const_or(p1, "blur_flag", 0.0f));
    for (int i = 0; i < n; i++)
        if (MP_brk_read(p1, i))
            MP_brk_write(tmp, i, 1);
    // Typing a break point types its whole run, so this rebuilds P1's runs.
    for (int i = 0; i < n; i++)
        if (MP_brk_read(p1, i))
            MP_type_write(tmp, i, MP_type_read(p1, i));
    return tmp;
}

// Weights of 3 or 4 keys at time t: the parabolic-blend basis over the key times, read off a
// "timing" curve whose "v" is 1 at one key and 0 at the others.
bool timing_weights(const Key *keys, int count, float t, float *w)
{
    MP_path *timing = MP_path_new("timing", 0, nullptr, 2, timing_tracks);
    if (!timing)
        return false;
    MP_append_points(timing, count);
    MP_type_write(timing, 0, MP_PBLEND);
    for (int k = 0; k < count; k++)
        MP_value_write(timing, k, "t", keys[k].frame);
    for (int k = 0; k < count; k++) {
        for (int j = 0; j < count; j++)
            MP_value_write(timing, j, "v", j == k ? 1.0f : 0.0f);
        w[k] = MP_eval(timing, t, "v");
    }
    MP_path_destroy(timing);
    return true;
}

} // namespace

MP_path *mp_interp_path(const char *name, float t)
{
    if (!head || !name)
        return nullptr;
    Neighbours nb = find_neighbours(name, t);
    if (!nb.p1.path)
        return nb.n1.path; // at or before the first key (null without keys)
    if (!nb.n1.path)
        return nb.p1.path; // after the last key

    Key keys[4];
    float w[4];
    int count;
    if (!nb.p2.path && !nb.n2.path) {
        keys[0] = nb.p1;
        keys[1] = nb.n1;
        count = 2;
        float u = (t - nb.p1.frame) / (nb.n1.frame - nb.p1.frame);
        w[0] = 1.0f - u;
        w[1] = u;
    } else {
        count = 0;
        if (nb.p2.path)
            keys[count++] = nb.p2;
        keys[count++] = nb.p1;
        keys[count++] = nb.n1;
        if (nb.n2.path)
            keys[count++] = nb.n2;
        if (!timing_weights(keys, count, t, w))
            return nullptr;
    }

    MP_path *tmp = new_tmp(nb.p1.path);
    if (!tmp)
        return nullptr;
    // Track slots looked up once per key rather than by name for every value; a track a key
    // lacks, or a point beyond its end, reads as 0 as MP_value_read gives it.
    int slot[4][DOC_N_TRACKS], out[DOC_N_TRACKS];
    for (int j = 0; j < DOC_N_TRACKS; j++) {
        out[j] = MP_get_track_index(tmp, tracks[j]);
        for (int k = 0; k < count; k++)
            slot[k][j] = MP_get_track_index(keys[k].path, tracks[j]);
    }
    int n = MP_num_points(tmp);
    for (int i = 0; i < n; i++) {
        float *dst = tmp->points[i].values;
        for (int j = 0; j < DOC_N_TRACKS; j++) {
            float v = 0.0f;
            for (int k = 0; k < count; k++) {
                const MP_path *key = keys[k].path;
                if (slot[k][j] >= 0 && i < key->n_points)
                    v += w[k] * key->points[i].values[slot[k][j]];
            }
            dst[out[j]] = v;
        }
    }
    return tmp;
}
