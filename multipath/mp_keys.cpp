// Keys and point fitting: default Bezier handles, shape-keeping point insertion, keys of a
// time-driven path, and the range of a track.
#include "mp_int.h"

#include <vector>

// Sets the "track-" and "track+" handle values of point to its "track" value minus and plus b/3,
// where b is the slope there. Example: an open path with values 0, 3, 9 at point 1 gives b = (9 -
// 0) / 2 = 4.5, so the handles become 1.5 and 4.5. It returns without a change when point is out
// of range or any of the three tracks is missing.
void MP_default_bezier_handles(MP_path *path, int point, const char *track)
{
    if (!path) {
        mp_msg("mp ERROR: MP_default_bezier_handles called on NULL path\n");
        return;
    }
    int n = path->n_points;
    int ti = mp_track_index(path, track);
    int hm = mp_suffixed_track(path, track, '-');
    int hp = mp_suffixed_track(path, track, '+');
    if (point < 0 || point >= n || ti < 0 || hm < 0 || hp < 0)
        return;
    auto v = [&](int i) { return path->points[i].values[ti]; };
    bool closed = path->closed != 0;
    float b;
    // With a single point there is no neighbour, so both handles equal the value. The ends of an
    // open path use a one-sided difference. A closed path wraps: point 0 of 4 points uses points 1
    // and 3, and adding n before the modulo keeps the index from going negative.
    if (n == 1)
        b = 0.0f;
    else if (!closed && point == 0)
        b = v(1) - v(0);
    else if (!closed && point == n - 1)
        b = v(n - 1) - v(n - 2);
    else
        b = (v((point + 1) % n) - v((point + n - 1) % n)) / 2.0f;
    float *vals = path->points[point].values;
    vals[hm] = vals[ti] - b / 3.0f;
    vals[hp] = vals[ti] + b / 3.0f;
}

// Returns the index of a point lying at parameter u of the x/y outline. An existing point is
// reused when u falls within 0.00001 of it; otherwise a point is inserted. On an open path with a
// "t" track, u is taken as a time and mapped to a parameter first.
int MP_insert_xy_t(MP_path *path, float u)
{
    if (!path)
        return mp_fail(0, "mp ERROR: MP_insert_xy_t called on NULL path\n");
    int n = path->n_points;
    bool closed = path->closed != 0;
    if (!closed && mp_track_index(path, "t") >= 0)
        u = MP_get_time(path, u);
    // The negated test sends a NaN u to the start as well; an empty path also answers 0.
    if (!((double)u > 0.00001) || n == 0) // not a number: the start, like u <= 0
        return 0;
    if ((double)u >= 0.99999)
        return n - 1;
    // u is now a curve parameter: evaluate the outline there without mapping it as a time again.
    float X = mp_eval_param(path, u, "x");
    float Y = mp_eval_param(path, u, "y");
    // Example: an open path of 5 points with u = 0.6 gives s = 2.4, e = 2 and f = 0.4, so the new
    // point goes between points 2 and 3.
    float s = closed ? (float)n * u : (float)(n - 1) * u;
    int e = (int)s;
    float f = s - (float)e;
    if (f < 0.00001f)
        return e;
    // On a closed path, a parameter just short of the last segment's end snaps to point 0.
    if (f > 0.99999f)
        return closed ? (e + 1) % n : e + 1;

    // The segment's values are read before the insertion, because inserting shifts every index
    // from at onward.
    int e1 = (e + 1) % n;
    float x0 = MP_value_read(path, e, "x"), x1 = MP_value_read(path, e1, "x");
    float y0 = MP_value_read(path, e, "y"), y1 = MP_value_read(path, e1, "y");
    // The presence of "x-" alone decides whether all four handle tracks are read and rewritten.
    bool handles = mp_track_index(path, "x-") >= 0;
    float c = 0, d = 0, g = 0, h = 0;
    if (handles) {
        c = MP_value_read(path, e, "x+");
        d = MP_value_read(path, e1, "x-");
        g = MP_value_read(path, e, "y+");
        h = MP_value_read(path, e1, "y-");
    }

    int at = e + 1;
    int before = path->n_points;
    MP_insert_point(path, at);
    // When the insertion fails, the caller gets the segment's start point instead of an error.
    if (path->n_points == before) // no memory for the point
        return e;
    MP_value_write(path, at, "x", X);
    MP_value_write(path, at, "y", Y);
    if (handles) {
        if (path->points[at].type == MP_BEZIER) {
            // de Casteljau at f: the first-level points become the old points' handles, the
            // second-level points the new point's handles.
            int next = (e + 2) % path->n_points;
            // After the insertion, the segment's old end point has moved to e + 2, or stays at 0
            // when a closed path wraps. Example: closed, 4 points, e = 3: at = 4 and next = 5 % 5
            // = 0.
            float fp = 1.0f - f;
            MP_value_write(path, e, "x+", x0 + (c - x0) * f);
            MP_value_write(path, at, "x-", x0 + 2.0f * f * (c - x0) + f * f * (x0 - 2.0f * c + d));
            MP_value_write(path, at, "x+",
                           x1 + 2.0f * fp * (d - x1) + fp * fp * (x1 - 2.0f * d + c));
            MP_value_write(path, next, "x-", x1 + (d - x1) * fp);
            MP_value_write(path, e, "y+", y0 + (g - y0) * f);
            MP_value_write(path, at, "y-", y0 + 2.0f * f * (g - y0) + f * f * (y0 - 2.0f * g + h));
            MP_value_write(path, at, "y+",
                           y1 + 2.0f * fp * (h - y1) + fp * fp * (y1 - 2.0f * h + g));
            MP_value_write(path, next, "y-", y1 + (h - y1) * fp);
        } else {
            // Other point types get handles from their neighbours' slope, and the neighbours now
            // include the new point.
            MP_default_bezier_handles(path, at, "x");
            MP_default_bezier_handles(path, at, "y");
        }
    }
    return at;
}

// Scans "t" in point order and returns the first point whose value rounds to frame (11.5 rounds to
// 12). A path without "t" gives -1 silently.
int MP_get_key_index(const MP_path *path, int frame)
{
    if (!path)
        return mp_fail(-1, "mp ERROR: MP_get_key_index called with NULL path\n");
    int tr = mp_track_index(path, "t");
    if (tr < 0)
        return -1;
    for (int i = 0; i < path->n_points; i++)
        if (mp_round(path->points[i].values[tr]) == frame)
            return i;
    return -1;
}

namespace
{

// KEY_EMPTY leaves every track of the new key at zero except "t".
enum KeyValues { KEY_EMPTY, KEY_INTERPOLATED, KEY_LINEAR };

// The values every track of a new key at frame takes, computed before inserting it at i
// (i == n_points appends); false when the new key keeps zeros.
bool key_values(const MP_path *path, int i, int frame, KeyValues how, int tr,
                std::vector<float> &vals)
{
    int n = path->n_points, nt = path->n_tracks;
    vals.assign((size_t)nt, 0.0f);
    if (how == KEY_INTERPOLATED) {
        if (i == n) // after the last key: only "t"
            return false;
        // MP_eval is given the frame, so a "t" track maps it to the curve parameter first. This
        // also runs before the first key (i == 0).
        for (int k = 0; k < nt; k++)
            vals[k] = MP_eval(path, (float)frame, path->track_names[k]);
        return true;
    }
    if (how == KEY_LINEAR) {
        if (n == 0)
            return false;
        if (n == 1) { // one key: nothing to draw a line through, the key's values hold
            for (int k = 0; k < nt; k++)
                vals[k] = path->points[0].values[k];
            return true;
        }
        // Uses the two keys around i; before the first or after the last key it extrapolates from
        // the nearest two. Example: keys at t 10 (x 0) and t 20 (x 4) with frame 25 appended give
        // l = 1.5 and x = 6.
        int r1 = i - 1, r2 = i;
        if (i == 0) {
            r1 = 0;
            r2 = 1;
        } else if (i == n) {
            r1 = n - 2;
            r2 = n - 1;
        }
        const float *v1 = path->points[r1].values, *v2 = path->points[r2].values;
        float span = v2[tr] - v1[tr];
        // Two keys with the same time give l = 0, so the first key's values are copied.
        float l = span != 0.0f ? ((float)frame - v1[tr]) / span : 0.0f;
        for (int k = 0; k < nt; k++)
            vals[k] = v2[k] * l + (1.0f - l) * v1[k];
        return true;
    }
    return false;
}

// Expects keys in ascending rounded time. It stops at the first key at or after frame, and returns
// an existing key unchanged when one already rounds to frame.
int insert_key(MP_path *path, int frame, KeyValues how)
{
    int tr = mp_track_index(path, "t");
    if (tr < 0)
        return -1;
    int n = path->n_points;
    int i = 0;
    for (; i < n; i++) {
        int kf = mp_round(path->points[i].values[tr]);
        if (kf == frame)
            return i;
        if (frame < kf)
            break;
    }
    std::vector<float> vals;
    // The values are computed before MP_insert_point, because key_values reads the keys by their
    // old indices.
    bool fill = key_values(path, i, frame, how, tr, vals);
    MP_insert_point(path, i);
    if (path->n_points == n) // no memory for the point
        return -1;
    float *dst = path->points[i].values;
    if (fill)
        for (int k = 0; k < path->n_tracks; k++)
            dst[k] = vals[(size_t)k];
    // "t" is set to exactly frame in every mode, overriding any interpolated or extrapolated time.
    dst[tr] = (float)frame;
    return i;
}

} // namespace

int MP_insert_key(MP_path *path, int frame)
{
    if (!path)
        return mp_fail(-1, "mp ERROR: MP_insert_key called with NULL path\n");
    return insert_key(path, frame, KEY_EMPTY);
}

int MP_insert_interpolated_key(MP_path *path, int frame)
{
    if (!path)
        return mp_fail(-1, "mp ERROR: MP_insert_interpolated key called with NULL path\n");
    return insert_key(path, frame, KEY_INTERPOLATED);
}

int MP_insert_linear_key(MP_path *path, int frame)
{
    if (!path)
        return mp_fail(-1, "mp ERROR: MP_insert_linear key called with NULL path\n");
    return insert_key(path, frame, KEY_LINEAR);
}

// Both results are 0 for a null path, a missing track or a path without points. A null min or max
// is simply skipped.
void MP_get_min_max(const MP_path *path, const char *track, float *min, float *max)
{
    float lo = 0.0f, hi = 0.0f;
    if (!path) {
        mp_msg("mp ERROR: MP_get_min_max called with NULL path\n");
    } else {
        int ti = mp_track_index(path, track);
        if (ti >= 0 && path->n_points > 0) {
            lo = hi = path->points[0].values[ti];
            for (int i = 1; i < path->n_points; i++) {
                float v = path->points[i].values[ti];
                if (v < lo)
                    lo = v;
                if (v > hi)
                    hi = v;
            }
        }
    }
    if (min)
        *min = lo;
    if (max)
        *max = hi;
}
