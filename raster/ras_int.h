// Internals of the raster library: the message helper, byte order, plane helpers and the entry
// points of the format readers that only the dispatch calls. Not to be included from other folders.
#ifndef ROTO_RASTER_RAS_INT_H
#define ROTO_RASTER_RAS_INT_H

#include "ras.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Writes one message line through the library's sink (standard error by default).
void ras_msg(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

// Reports and yields the neutral value in one statement: `return ras_fail(nullptr, "...", ...);`
#define ras_fail(neutral, ...) (ras_msg(__VA_ARGS__), (neutral))

// ---- Byte order (every file format of the system is big-endian) ----
inline uint16_t ras_get16(const uint8_t *p)
{
    return (uint16_t)((p[0] << 8) | p[1]);
}
inline uint32_t ras_get32(const uint8_t *p)
{
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}
inline void ras_put16(uint8_t *p, uint16_t v)
{
    p[0] = (uint8_t)(v >> 8);
    p[1] = (uint8_t)v;
}
inline void ras_put32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

// ---- Records and planes ----
// A zeroed record with no planes (the RLA header defaults are not filled in).
RAS *ras_alloc_record();
// Allocates the planes of `ncolour` (0, 1 or 3) colour and `nalpha` (0, 1 or 3) alpha channels at
// the record's depth and size, cleared, and sets the counts. 0 on success, -1 when out of memory
// (planes allocated so far stay in the record for RAS_destroy).
int ras_alloc_planes(RAS *ras, int ncolour, int nalpha);
// Sets window, active_window, width, height, npixels for the box; -1 (with nothing changed) when
// the box does not fit the record's 16-bit fields.
int ras_set_box(RAS *ras, long x0, long y0, long x1, long y1);
// Fills the RLA header defaults of a constructed raster at depth `bpp`.
void ras_header_defaults(RAS *ras, int bpp);
// Converts the numeric fields of an RLA header, as read from a file into the record, to host
// order (and back: the conversion is its own inverse).
void ras_rla_header_swap(RAS *ras);
// Copies the path into `name`: at most 127 characters and a terminating NUL.
void ras_set_name(RAS *ras, const char *path);
// The size of the file in bytes, or -1.
long ras_file_size(const char *path);
// The text from the last "." of the path, or "" when there is none.
const char *ras_suffix(const char *path);

// ---- Readers called only by the dispatch ----
// Whole-image SGI reader: fills `ras` (allocated by RAS_read) in place. 0 when `ras` is to be
// returned, -1 when RAS_read returns none (the caller frees `ras`).
int ras_read_sgi(RAS *ras, const char *path);
// Whole-image RLA reader: `ras` holds the header in host order; reads the rest of `fp` into it and
// closes `fp`. Returns `ras`, or none after freeing `ras`.
RAS *ras_read_rla(RAS *ras, FILE *fp);

#endif
