// Curve evaluation: the five cubic bases, segment and control-value selection, the monotone
// slope, the time mapping of a "t" track, and the curves through 2 to 5 equally spaced values.
// Nothing here allocates: MP_eval runs for every outline sample and every key at every frame.
#include "mp_int.h"

#include <cmath>
#include <cstring>

// ---- Bases

// Entries stored as 32-bit floats: 1/6 is the float nearest to it.
static const MX4F MP_BSPLINE_MX = {{
    {-1.0f / 6.0f, 3.0f / 6.0f, -3.0f / 6.0f, 1.0f / 6.0f},
    {3.0f / 6.0f, -6.0f / 6.0f, 3.0f / 6.0f, 0.0f},
    {-3.0f / 6.0f, 0.0f, 3.0f / 6.0f, 0.0f},
    {1.0f / 6.0f, 4.0f / 6.0f, 1.0f / 6.0f, 0.0f},
}};

static const MX4F MP_PBLEND_MX = {{
    {-0.5f, 1.5f, -1.5f, 0.5f},
    {1.0f, -2.5f, 2.0f, -0.5f},
    {-0.5f, 0.0f, 0.5f, 0.0f},
    {0.0f, 1.0f, 0.0f, 0.0f},
}};

static float matrix_basis(const V4F *xv, const MX4F *m, const V4F *p)
{
    V4F w;
    MX4F_xform4(xv, m, &w);
    return V4F_dot(&w, p);
}

float mp_bspline(float x, const V4F *p)
{
    V4F xv = {{x * x * x, x * x, x, 1.0f}};
    return matrix_basis(&xv, &MP_BSPLINE_MX, p);
}

float mp_pblend(float x, const V4F *p)
{
    V4F xv = {{x * x * x, x * x, x, 1.0f}};
    return matrix_basis(&xv, &MP_PBLEND_MX, p);
}

float mp_bezier(float x, const V4F *p)
{
    float ix = 1.0f - x;
    return ix * ix * ix * p->v[0] + 3.0f * x * ix * ix * p->v[1] + 3.0f * x * x * ix * p->v[2] +
           x * x * x * p->v[3];
}

float mp_linear(float x, const V4F *p)
{
    return p->v[1] + (p->v[2] - p->v[1]) * x;
}

float mp_slope(float a, float b, float c)
{
    float K = (float)(0.5 * (a - 2.0f * b + c));
    float m = (float)(0.5 * (c - a));
    float cc = c;
    if (m < 2.0f * K) {
        cc = 4.0f * b - 3.0f * a;
        m = (float)(0.5 * (cc - a));
    }
    if (2.0f * K + m < 0.0f)
        m = (float)(0.5 * (cc - (4.0f * b - 3.0f * cc)));
    return m;
}

// The cubic Hermite coefficients of the monotone curve: value ((A x + D) x + m1) x + p1.
static void mono_coeffs(const V4F *p, float *A, float *D, float *m1)
{
    *m1 = mp_slope(p->v[0], p->v[1], p->v[2]);
    float m2 = mp_slope(p->v[1], p->v[2], p->v[3]);
    *A = 2.0f * (p->v[1] - p->v[2]) + *m1 + m2;
    *D = 3.0f * (p->v[2] - p->v[1]) - 2.0f * *m1 - m2;
}

float mp_mono(float x, const V4F *p)
{
    float A, D, m1;
    mono_coeffs(p, &A, &D, &m1);
    return ((A * x + D) * x + m1) * x + p->v[1];
}

float mp_localtime(float a, float b, float t)
{
    return (t - a) / (b - a);
}

// ---- Segments of a path

// Index of the track named track followed by one suffix character, or -1. No allocation.
int mp_suffixed_track(const MP_path *path, const char *track, char suffix)
{
    if (!track)
        return -1;
    size_t len = std::strlen(track);
    for (int i = 0; i < path->n_tracks; i++) {
        const char *name = path->track_names[i];
        if (std::strncmp(name, track, len) == 0 && name[len] == suffix && name[len + 1] == '\0')
            return i;
    }
    return -1;
}

// The segment of a path at curve parameter u: its start point, local parameter, curve type
// and control values in track ti (handles hm, hp or -1).
struct Segment {
    int e;
    float x;
    int type;
    V4F p;
};

static inline float val(const MP_path *path, int i, int track)
{
    return path->points[i].values[track];
}

// u must already be inside [0, 1) for an open path (callers answer the ends themselves).
static void find_segment(const MP_path *path, float u, int ti, int hm, int hp, Segment *sg)
{
    int n = path->n_points;
    bool closed = path->closed != 0;
    float s;
    if (closed) {
        if (u < 0.0f || u >= 1.0f)
            u = (float)((double)u - std::floor((double)u));
        s = (float)n * u;
    } else {
        s = (float)(n - 1) * u;
    }
    // A parameter that is not a number (or an infinity wrapped around) picks the first segment.
    if (!(s >= 0.0f))
        s = 0.0f;
    if (s > (float)n)
        s = (float)n;
    int e = (int)std::floor(s);
    float x = s - (float)e;
    if (closed) {
        e %= n;
        if (e < 0)
            e += n;
    } else if (e > n - 2) {
        // u just below 1 can round s up to n - 1: stay on the last segment, at its end.
        e = n - 2;
        x = 1.0f;
    } else if (e < 0) {
        e = 0;
        x = 0.0f;
    }
    int e1 = closed ? (e + 1) % n : e + 1;

    int a = path->points[e].type;
    int type = a;
    if (a == MP_BEZIER) {
        int b = path->points[e1].type;
        if (b != MP_BEZIER)
            type = b;
        else
            type = (hm >= 0 && hp >= 0) ? MP_BEZIER : MP_PBLEND;
    }

    float *p = sg->p.v;
    p[1] = val(path, e, ti);
    p[2] = val(path, e1, ti);
    if (type == MP_BEZIER) {
        p[0] = p[1];
        p[1] = val(path, e, hp);
        p[2] = val(path, e1, hm);
        p[3] = val(path, e1, ti);
    } else {
        // A break or an open end: a phantom value continuing the segment straight, so that no
        // curve looks across a corner.
        if (path->points[e].brk || (!closed && e == 0))
            p[0] = p[1] - (p[2] - p[1]);
        else
            p[0] = val(path, closed ? (e + n - 1) % n : e - 1, ti);
        if (path->points[e1].brk || (!closed && e + 2 == n))
            p[3] = p[2] + (p[2] - p[1]);
        else
            p[3] = val(path, closed ? (e + 2) % n : e + 2, ti);
    }
    sg->e = e;
    sg->x = x;
    sg->type = type;
}

static float basis(int type, float x, const V4F *p)
{
    switch (type) {
    case MP_BSPLINE:
        return mp_bspline(x, p);
    case MP_PBLEND:
        return mp_pblend(x, p);
    case MP_MONO:
        return mp_mono(x, p);
    case MP_BEZIER:
        return mp_bezier(x, p);
    default:
        // MP_LINEAR, and codes no curve is defined for (only from files written elsewhere):
        // the straight line between the two points.
        return mp_linear(x, p);
    }
}

// The checks shared by the evaluators: the track index, or -1 after the message.
static int eval_track(const MP_path *path, const char *track)
{
    if (!path)
        return mp_fail(-1, "mp ERROR: MP_eval of NULL path\n");
    int ti = mp_track_index(path, track);
    if (ti < 0)
        return mp_fail(-1, "mp ERROR: no track '%s' in '%s'\n", track ? track : "NULL", path->name);
    if (path->n_points <= 0)
        return mp_fail(-1, "mp ERROR: no points in path '%s'\n", path->name);
    return ti;
}

// ---- Time mapping

float mp_time_map(const MP_path *path, int tr, float time)
{
    int n = path->n_points;
    if (n <= 1)
        return 0.0f;
    const float T = time;
    if (T <= val(path, 0, tr))
        return 0.0f;
    if (T >= val(path, n - 1, tr))
        return 1.0f;
    int lo = 0, hi = n - 1;
    while (lo + 1 < hi) {
        int mid = (lo + hi) / 2;
        if (T < val(path, mid, tr))
            hi = mid;
        else
            lo = mid;
    }
    float p1 = val(path, lo, tr), p2 = val(path, lo + 1, tr);
    float g;
    if (path->points[lo].type == MP_LINEAR) {
        g = (T - p1) / (p2 - p1);
    } else {
        V4F p;
        p.v[1] = p1;
        p.v[2] = p2;
        p.v[0] = (lo == 0 || path->points[lo].brk) ? p1 - (p2 - p1) : val(path, lo - 1, tr);
        p.v[3] = (lo + 2 == n || path->points[lo + 1].brk) ? p2 + (p2 - p1) : val(path, lo + 2, tr);
        if (T < p1)
            g = 0.0f;
        else if (T > p2)
            g = 1.0f;
        else if ((double)T - p1 < 0.00001)
            g = 0.0f;
        else if ((double)p2 - T < 0.00001)
            g = 1.0f;
        else {
            float Af, Df, m1f;
            mono_coeffs(&p, &Af, &Df, &m1f);
            const double A = Af, D = Df, m1 = m1f, d = (double)p1 - T;
            auto h = [&](double x) { return ((A * x + D) * x + m1) * x + d; };
            auto dh = [&](double x) { return (3.0 * A * x + 2.0 * D) * x + m1; };
            if (std::fabs(A) < 0.0000001 && std::fabs(D) < 0.0000001) {
                g = (float)(-d / m1);
            } else {
                float blo = 0.0f, bhi = 1.0f;
                for (int i = 0; i < 4; i++) {
                    float mid = (float)((blo + bhi) * 0.5);
                    if (h(mid) > 0)
                        bhi = mid;
                    else
                        blo = mid;
                }
                float x = (float)((blo + bhi) * 0.5);
                for (int i = 0; i < 4; i++)
                    x = (float)(x - h(x) / dh(x));
                g = x;
            }
        }
    }
    return ((float)lo + g) / (float)(n - 1);
}

float MP_get_time(const MP_path *path, float time)
{
    if (!path)
        return mp_fail(0.0f, "mp ERROR MP_get_time called on NULL path\n");
    int tr = mp_track_index(path, "t");
    // Without a "t" track the argument already is the curve parameter, as MP_eval takes it.
    if (tr < 0)
        return time;
    return mp_time_map(path, tr, time);
}

// ---- Evaluation

// MP_eval after the time mapping: u is the curve parameter; hm and hp are the track's handles.
static float eval_param(const MP_path *path, float u, int ti, int hm, int hp)
{
    int n = path->n_points;
    if (n == 1)
        return val(path, 0, ti);
    if (!path->closed) {
        if (u <= 0.0f)
            return val(path, 0, ti);
        if (u >= 1.0f)
            return val(path, n - 1, ti);
    }
    Segment sg;
    find_segment(path, u, ti, hm, hp, &sg);
    return basis(sg.type, sg.x, &sg.p);
}

float mp_eval_param(const MP_path *path, float u, const char *track)
{
    int ti = eval_track(path, track);
    if (ti < 0)
        return 0.0f;
    return eval_param(path, u, ti, mp_suffixed_track(path, track, '-'),
                      mp_suffixed_track(path, track, '+'));
}

int MP_eval_prepare(const MP_path *path, const char *track, MP_track_eval *out)
{
    out->path = path;
    out->ti = eval_track(path, track);
    if (out->ti < 0)
        return -1;
    out->hm = mp_suffixed_track(path, track, '-');
    out->hp = mp_suffixed_track(path, track, '+');
    out->tr = path->n_points > 1 ? mp_track_index(path, "t") : -1;
    return 0;
}

float MP_eval_track(const MP_track_eval *e, float u)
{
    if (e->ti < 0)
        return 0.0f;
    if (e->tr >= 0)
        u = mp_time_map(e->path, e->tr, u);
    return eval_param(e->path, u, e->ti, e->hm, e->hp);
}

float MP_eval(const MP_path *path, float u, const char *track)
{
    MP_track_eval e;
    if (MP_eval_prepare(path, track, &e) < 0)
        return 0.0f;
    return MP_eval_track(&e, u);
}

int MP_eval_int(const MP_path *path, float u, const char *track)
{
    return mp_round(MP_eval(path, u, track));
}

float MP_eval_extrapolate(const MP_path *path, float u, const char *track)
{
    int ti = eval_track(path, track);
    if (ti < 0)
        return 0.0f;
    int n = path->n_points;
    if (n < 2)
        return MP_eval(path, u, track);
    float v0 = val(path, 0, ti), v1 = val(path, 1, ti);
    float vl = val(path, n - 1, ti), vk = val(path, n - 2, ti);
    int tr = mp_track_index(path, "t");
    if (tr >= 0) {
        float t0 = val(path, 0, tr), t1 = val(path, 1, tr);
        float tl = val(path, n - 1, tr), tk = val(path, n - 2, tr);
        if (u < t0)
            return v0 + (u - t0) * (v1 - v0) / (t1 - t0);
        if (u > tl)
            return vl + (u - tl) * (vl - vk) / (tl - tk);
        return MP_eval(path, u, track);
    }
    float h = (float)(1.0 / (n - 1));
    if (u < 0.0f)
        return v0 + u * (v1 - v0) / h;
    if (u > 1.0f)
        return vl + (u - 1.0f) * (vl - vk) / h;
    return MP_eval(path, u, track);
}

float MP_eval_deriv(const MP_path *path, float u, const char *track)
{
    int ti = eval_track(path, track);
    if (ti < 0)
        return 0.0f;
    int n = path->n_points;
    if (n == 1)
        return 0.0f;
    int tr = mp_track_index(path, "t");
    if (tr >= 0)
        u = mp_time_map(path, tr, u);
    if (!path->closed) {
        if (u <= 0.0f)
            u = 0.000001f;
        else if (u >= 1.0f)
            u = 0.999999f;
    }
    Segment sg;
    find_segment(path, u, ti, mp_suffixed_track(path, track, '-'),
                 mp_suffixed_track(path, track, '+'), &sg);
    const float x = sg.x;
    const float *p = sg.p.v;
    switch (sg.type) {
    case MP_BSPLINE:
    case MP_PBLEND: {
        V4F xv = {{3.0f * x * x, 2.0f * x, 1.0f, 0.0f}};
        return matrix_basis(&xv, sg.type == MP_BSPLINE ? &MP_BSPLINE_MX : &MP_PBLEND_MX, &sg.p);
    }
    case MP_MONO: {
        float A, D, m1;
        mono_coeffs(&sg.p, &A, &D, &m1);
        return 3.0f * A * x * x + 2.0f * D * x + m1;
    }
    case MP_BEZIER: {
        float ix = 1.0f - x;
        return -3.0f * ix * ix * p[0] + 3.0f * ix * (1.0f - 3.0f * x) * p[1] +
               (6.0f * x - 9.0f * x * x) * p[2] + 3.0f * x * x * p[3];
    }
    default:
        return p[2] - p[1];
    }
}

// ---- Curves through equally spaced values

// Fills p with the control values of the piece of vals (k values, k - 1 pieces split at
// splits[]) that holds t, and answers the local parameter there; 0 below the curve, 1 above.
static float fill_pieces(V4F *p, const float *vals, int k, const float *splits, float t)
{
    int j = 0;
    while (j < k - 2 && t >= splits[j])
        j++;
    float p1 = vals[j], p2 = vals[j + 1];
    p->v[0] = j > 0 ? vals[j - 1] : p1 - (p2 - p1);
    p->v[1] = p1;
    p->v[2] = p2;
    p->v[3] = j + 2 < k ? vals[j + 2] : p2 + (p2 - p1);
    if (t < 0.0f)
        return 0.0f;
    if (t > 1.0f)
        return 1.0f;
    float t0 = j > 0 ? splits[j - 1] : 0.0f;
    float t1 = j < k - 2 ? splits[j] : 1.0f;
    return mp_localtime(t0, t1, t);
}

float fill_v3(V4F *p, float a, float b, float c, float t)
{
    static const float splits[] = {0.5f};
    const float vals[] = {a, b, c};
    return fill_pieces(p, vals, 3, splits, t);
}

float fill_v4(V4F *p, float a, float b, float c, float d, float t)
{
    static const float splits[] = {0.333333f, 0.666667f};
    const float vals[] = {a, b, c, d};
    return fill_pieces(p, vals, 4, splits, t);
}

float fill_v5(V4F *p, float a, float b, float c, float d, float e, float t)
{
    static const float splits[] = {0.25f, 0.5f, 0.75f};
    const float vals[] = {a, b, c, d, e};
    return fill_pieces(p, vals, 5, splits, t);
}

float linear2(float a, float b, float t)
{
    if (t < 0.0f)
        return a;
    if (t > 1.0f)
        return b;
    return a + (b - a) * t;
}

float bspline2(float a, float b, float t)
{
    return linear2(a, b, t);
}
float pblend2(float a, float b, float t)
{
    return linear2(a, b, t);
}

float bspline3(float a, float b, float c, float t)
{
    V4F p;
    float x = fill_v3(&p, a, b, c, t);
    return mp_bspline(x, &p);
}

float bspline4(float a, float b, float c, float d, float t)
{
    V4F p;
    float x = fill_v4(&p, a, b, c, d, t);
    return mp_bspline(x, &p);
}

float bspline5(float a, float b, float c, float d, float e, float t)
{
    V4F p;
    float x = fill_v5(&p, a, b, c, d, e, t);
    return mp_bspline(x, &p);
}

float pblend3(float a, float b, float c, float t)
{
    V4F p;
    float x = fill_v3(&p, a, b, c, t);
    return mp_pblend(x, &p);
}

float pblend4(float a, float b, float c, float d, float t)
{
    V4F p;
    float x = fill_v4(&p, a, b, c, d, t);
    return mp_pblend(x, &p);
}

float pblend5(float a, float b, float c, float d, float e, float t)
{
    V4F p;
    float x = fill_v5(&p, a, b, c, d, e, t);
    return mp_pblend(x, &p);
}

float linear3(float a, float b, float c, float t)
{
    V4F p;
    float x = fill_v3(&p, a, b, c, t);
    return mp_linear(x, &p);
}

float linear4(float a, float b, float c, float d, float t)
{
    V4F p;
    float x = fill_v4(&p, a, b, c, d, t);
    return mp_linear(x, &p);
}

float linear5(float a, float b, float c, float d, float e, float t)
{
    V4F p;
    float x = fill_v5(&p, a, b, c, d, e, t);
    return mp_linear(x, &p);
}

float bspline5_extrapolate(float a, float b, float c, float d, float e, float t)
{
    if (t < 1.0f)
        return bspline5(a, b, c, d, e, t);
    return e + 4.0f * (t - 1.0f) * (e - d);
}
