// The shape of a path at any frame: a point-by-point blend of up to four neighbouring keys,
// weighted by a parabolic-blend curve through the key times. The weights come from a small
// "timing" record evaluated with the multipath curve code, so unevenly spaced keys still move
// smoothly.
#include "doc_int.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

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

// From the keys sorted by frame: the two largest frames below t and the two smallest at or
// above it (of keys at one frame, the first).
Neighbours find_neighbours(const std::vector<DOC_key> &keys, float t)
{
    Neighbours nb;
    auto key = [](const DOC_key &k) { return Key{k.rec, (float)k.frame}; };
    // The first key at or after t.
    auto at = std::lower_bound(keys.begin(), keys.end(), t,
                               [](const DOC_key &k, float v) { return (float)k.frame < v; });
    // Below t: the first key of the run at the largest frame, then the next one down (the
    // second key of that run when there is one, as a walk over the document finds it).
    if (at != keys.begin()) {
        auto p1 = at - 1;
        while (p1 != keys.begin() && (p1 - 1)->frame == p1->frame)
            --p1;
        nb.p1 = key(*p1);
        if (p1 + 1 != at)
            nb.p2 = key(*(p1 + 1));
        else if (p1 != keys.begin()) {
            auto p2 = p1 - 1;
            while (p2 != keys.begin() && (p2 - 1)->frame == p2->frame)
                --p2;
            nb.p2 = key(*p2);
        }
    }
    if (at != keys.end()) {
        nb.n1 = key(*at);
        if (at + 1 != keys.end())
            nb.n2 = key(*(at + 1));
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

MP_path *doc_shape(const ROTO_doc *doc, const char *name, float t)
{
    if (!doc || !doc->mp || !name)
        return nullptr;
    Neighbours nb = find_neighbours(doc_keys(doc, name), t);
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
    // Besides the six tracks of every key, each further track that all the blended keys have
    // (per-point data of a later kind) travels between them too, in P1's order.
    std::vector<const char *> shared;
    for (int j = 0; j < MP_num_tracks(nb.p1.path); j++) {
        const char *name_j = MP_get_track_name(nb.p1.path, j);
        if (MP_get_track_index(tmp, name_j) >= 0)
            continue;
        bool all = true;
        for (int k = 0; k < count && all; k++)
            all = MP_get_track_index(keys[k].path, name_j) >= 0;
        if (all)
            shared.push_back(name_j);
    }
    if (!shared.empty())
        MP_track_add(tmp, (int)shared.size(), shared.data());
    // Track slots looked up once per key rather than by name for every value; a track a key
    // lacks, or a point beyond its end, reads as 0 as MP_value_read gives it.
    const int ntracks = MP_num_tracks(tmp);
    std::vector<int> slot((size_t)(4 * ntracks));
    for (int j = 0; j < ntracks; j++)
        for (int k = 0; k < count; k++)
            slot[(size_t)(k * ntracks + j)] =
                MP_get_track_index(keys[k].path, MP_get_track_name(tmp, j));
    int n = MP_num_points(tmp);
    for (int i = 0; i < n; i++) {
        float *dst = tmp->points[i].values;
        for (int j = 0; j < ntracks; j++) {
            float v = 0.0f;
            for (int k = 0; k < count; k++) {
                const MP_path *key = keys[k].path;
                const int sl = slot[(size_t)(k * ntracks + j)];
                if (sl >= 0 && i < key->n_points)
                    v += w[k] * key->points[i].values[sl];
            }
            dst[j] = v;
        }
    }
    return tmp;
}

MP_path *mp_interp_path(const char *name, float t)
{
    return doc_shape(&roto_doc, name, t);
}

MP_path *doc_shape_at(const ROTO_doc *doc, const char *path, int frame, float t)
{
    MP_path *shape = nullptr;
    if (std::fabs(t - (float)frame) < 0.001f)
        shape = doc_key_at(doc, path, frame);
    return shape ? shape : doc_shape(doc, path, t);
}
