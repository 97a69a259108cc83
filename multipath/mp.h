// The multipath library: an ordered list of named paths (float tracks, float constants, typed
// points), the .mp file, path editing, curve evaluation, keys and point fitting.
//
// Misuse (a NULL record) writes one "mp ERROR: ..." line through the message sink (stderr by
// default) and gives the neutral result (0, -1, none); lookups by name that find nothing give none
// or -1 silently. Strings handed in are copied; strings handed out stay owned by the library until
// renamed or destroyed.
#ifndef ROTO_MP_H
#define ROTO_MP_H

#include "mp_vec.h"

#include <cstdint>

enum {
    MP_MAGIC = 47871, // 0xBAFF, the first word of every .mp file
};

// Curve type codes of a point (the segment that starts there).
enum {
    MP_UNKNOWN = 0,
    MP_BSPLINE = 1,
    MP_LINEAR = 2,
    MP_PBLEND = 3,
    MP_MONO = 4,
    MP_BEZIER = 5,
};

struct MP_point {
    uint8_t brk;    // nonzero: a corner where a new span starts
    uint8_t type;   // curve type code
    uint8_t pad[2]; // no content; kept from the file, 0 in new points
    float *values;  // n_tracks values in track order, owned by the point
};

struct MP_head;

struct MP_path {
    char *name;
    uint8_t closed; // 0 open, anything else closed
    uint8_t spare;  // no meaning to the library; kept by reading, writing and copying
    uint8_t pad[2]; // no content; kept from the file, 0 in new paths
    MP_path *next;  // none for the last path and for a path outside any multipath
    int32_t n_constants;
    int32_t n_tracks;
    int32_t n_points;
    int32_t capacity; // point slots held, at least n_points
    char **constant_names;
    char **track_names;
    MP_point *points; // capacity slots, or none
    float *constant_values;
    MP_head *owner; // the multipath the path is linked in, or none (kept by the library)
};

struct MP_head {
    uint32_t magic; // MP_MAGIC
    MP_path *first;
    // Changes with every change of the list (a path added, inserted, deleted, or renamed while
    // linked) to a number no multipath of the process has had: an index kept beside the
    // multipath knows from it whether it is still up to date.
    uint64_t revision;
};

// ---- Messages
// Every message of the library goes through one sink, standard error by default; none restores it.
typedef void (*MP_message_sink)(const char *line);
void MP_set_message_sink(MP_message_sink sink);

// ---- Multipath: creation, file, lookup
MP_head *MP_new(void);
MP_head *MP_new_from_file(const char *filename); // none: not a regular file, foreign or damaged
int MP_write(const MP_head *mp, const char *filename); // 0 written, 1 failed (old file untouched)
void MP_destroy(MP_head *mp);                          // destroys every path, then the multipath
int MP_num_paths(const MP_head *mp);
MP_path *MP_path_find(const MP_head *mp, const char *name);
MP_path *MP_path_next(const MP_head *mp, const MP_path *path); // none gives the first path
MP_path *MP_path_find_by_index(const MP_head *mp, int index);
int MP_path_index(const MP_head *mp, const MP_path *path); // -1 when not in the list

// ---- Paths
MP_path *MP_path_new(const char *name, int n_constants, const char *const *constant_names,
                     int n_tracks, const char *const *track_names); // caller owns the path
void MP_path_destroy(MP_path *path); // the path must not be linked any more
const char *MP_path_name(const MP_path *path);
int MP_num_points(const MP_path *path);
int MP_num_constants(const MP_path *path);
int MP_num_tracks(const MP_path *path);
int MP_closed_read(const MP_path *path);
void MP_closed_write(MP_path *path, int flag); // keeps the low 8 bits
int MP_get_track_index(const MP_path *path, const char *name);
int MP_get_constant_index(const MP_path *path, const char *name);
const char *MP_get_track_name(const MP_path *path, int index);
const char *MP_get_constant_name(const MP_path *path, int index);

// ---- Editing paths in a multipath
int MP_path_add(MP_head *mp, MP_path *path); // -1 refused; else the former path count (1 if empty)
// As MP_path_add, at position `index` of the list (0 first; past the end it is appended).
int MP_path_insert(MP_head *mp, MP_path *path, int index);
void MP_path_delete(MP_head *mp, MP_path *path, int destroy);
void MP_path_rename(MP_path *path, const char *name);
MP_path *MP_path_copy(const MP_path *path);                // a new path outside any multipath
void MP_copy_data(MP_path *to, const MP_path *from);       // by name; equal n_points
void MP_copy_data_rambo(MP_path *to, const MP_path *from); // by position; equal counts

// ---- Tracks and constants
void MP_track_add(MP_path *path, int count, const char *const *names);
void MP_track_delete(MP_path *path, const char *name);
void MP_set_track_name(MP_path *path, int index, const char *name);
void MP_constant_add(MP_path *path, int count, const char *const *names);
void MP_constant_delete(MP_path *path, const char *name);
void MP_set_constant_name(MP_path *path, int index, const char *name);
int MP_constant_write(MP_path *path, const char *name, float value); // index, or -1
float MP_constant_read(const MP_path *path, const char *name);
int MP_constant_read_int(const MP_path *path, const char *name); // floor(v + 0.5)

// ---- Points
int MP_append_points(MP_path *path, int count); // the new n_points
int MP_append_point(MP_path *path);
void MP_insert_points(MP_path *path, int position, int count);
void MP_insert_point(MP_path *path, int position);
void MP_delete_points(MP_path *path, int position, int count);
void MP_delete_point(MP_path *path, int position);
int MP_value_write(MP_path *path, int point, const char *track, float value); // index, or -1
float MP_value_read(const MP_path *path, int point, const char *track);
int MP_value_read_int(const MP_path *path, int point, const char *track); // floor(v + 0.5)
void MP_type_write(MP_path *path, int point, int type); // types the whole span of the point
int MP_type_read(const MP_path *path, int point);
void MP_brk_write(MP_path *path, int point, int flag); // clearing a break merges the spans
int MP_brk_read(const MP_path *path, int point);

// ---- Curve evaluation (allocates nothing)
float MP_eval(const MP_path *path, float u, const char *track); // u is a time with a "t" track
int MP_eval_int(const MP_path *path, float u, const char *track);
float MP_eval_extrapolate(const MP_path *path, float u, const char *track);
float MP_eval_deriv(const MP_path *path, float u, const char *track);
float MP_get_time(const MP_path *path, float time); // curve parameter where "t" reaches time

// A track of a path looked up once for many evaluations (a shape's outline samples it hundreds
// of times): MP_eval_track gives exactly MP_eval's value. The path must not change meanwhile.
typedef struct {
    const MP_path *path;
    int ti, hm, hp, tr; // the track, its "-" and "+" handles and the "t" track; -1: none
} MP_track_eval;
// 0 when the track can be evaluated; -1, with MP_eval's message, when not (MP_eval then
// answers 0).
int MP_eval_prepare(const MP_path *path, const char *track, MP_track_eval *out);
float MP_eval_track(const MP_track_eval *e, float u);

// One segment at local parameter x in [0, 1) over the control values p0..p3.
float mp_bspline(float x, const V4F *p);
float mp_pblend(float x, const V4F *p);
float mp_bezier(float x, const V4F *p);
float mp_linear(float x, const V4F *p);
float mp_mono(float x, const V4F *p);
float mp_localtime(float a, float b, float t);

// Curves through 2 to 5 equally spaced values, t in [0, 1].
float bspline2(float a, float b, float t);
float bspline3(float a, float b, float c, float t);
float bspline4(float a, float b, float c, float d, float t);
float bspline5(float a, float b, float c, float d, float e, float t);
float pblend2(float a, float b, float t);
float pblend3(float a, float b, float c, float t);
float pblend4(float a, float b, float c, float d, float t);
float pblend5(float a, float b, float c, float d, float e, float t);
float linear2(float a, float b, float t);
float linear3(float a, float b, float c, float t);
float linear4(float a, float b, float c, float d, float t);
float linear5(float a, float b, float c, float d, float e, float t);
float bspline5_extrapolate(float a, float b, float c, float d, float e, float t);
// Fill p with the control values of the piece holding t; answer the local parameter there.
float fill_v3(V4F *p, float a, float b, float c, float t);
float fill_v4(V4F *p, float a, float b, float c, float d, float t);
float fill_v5(V4F *p, float a, float b, float c, float d, float e, float t);

// ---- Keys and point fitting
void MP_default_bezier_handles(MP_path *path, int point, const char *track);
int MP_insert_xy_t(MP_path *path, float u); // index of the point at u; the outline keeps its shape
int MP_get_key_index(const MP_path *path, int frame);
int MP_insert_key(MP_path *path, int frame);
int MP_insert_interpolated_key(MP_path *path, int frame);
int MP_insert_linear_key(MP_path *path, int frame);
void MP_get_min_max(const MP_path *path, const char *track, float *min, float *max);

#endif
