// Internals of the multipath library, shared by its source files and its tests only.
#ifndef ROTO_MP_INT_H
#define ROTO_MP_INT_H

#include "mp.h"

#include <cstddef>

// Writes one message line through the library's sink (standard error by default).
void mp_msg(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// Reports and yields the neutral value in one statement: `return mp_fail(nullptr, "...", ...);`
#define mp_fail(neutral, ...) (mp_msg(__VA_ARGS__), (neutral))

// Marks a change of the list of `mp`: its revision becomes a number no multipath of this process
// has had before, so an index made for another multipath (even one at the same address) never
// takes it for its own.
void mp_touch(MP_head *mp);

// Copy of a string (a missing one copied as "NULL"); never null.
char *mp_strdup(const char *s);

// Grows the point slots of path for k more points by the grow rule; 0 when memory ran out.
int mp_grow(MP_path *path, int k);

// The first track or constant named name, or -1; no message.
int mp_track_index(const MP_path *path, const char *name);
int mp_constant_index(const MP_path *path, const char *name);

// floor(v + 0.5) in double precision, saturated to the int range.
int mp_round(float v);

// Monotone slope at b of three consecutive values.
float mp_slope(float a, float b, float c);

// The curve parameter at which the track `tr` of path reaches time (the time mapping).
float mp_time_map(const MP_path *path, int tr, float time);

// Index of the track named track followed by the suffix character ("x" '-' finds "x-"), or -1.
int mp_suffixed_track(const MP_path *path, const char *track, char suffix);

// MP_eval at a curve parameter, without the time mapping of a "t" track.
float mp_eval_param(const MP_path *path, float u, const char *track);

// Test seam of MP_write: when set, called before each step of writing the temporary file
// (0 data, 1 flush to disk, 2 close); a nonzero answer makes that step fail as an I/O error.
typedef int (*mp_write_fault_fn)(int step);
extern mp_write_fault_fn mp_write_fault;

#endif
